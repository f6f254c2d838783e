/*
 * Looks up a battle setting in the script tags by trying candidate names in order, both sides
 * reduced by NormalizeName. One lookup scans the tags; the other reads a map keyed once
 * beforehand, which spares normalizing every tag again.
 */
#include "lobby/session/battle_options.h"

#include "lobby/session/battle_info.h"
#include "lobby/session/name_keys.h"

namespace palvestrine {

std::string FindBattleOption(const BattleInfo& battle, const std::vector<const char*>& candidates) {
  if (battle.scriptTags.empty()) return {};
  // An earlier candidate wins even when a later one matches an earlier tag.
  for (const char* candidate : candidates) {
    if (!candidate) continue;
    const std::string wanted = NormalizeName(candidate);
    for (const auto& [key, value] : battle.scriptTags) {
      if (NormalizeName(key) == wanted) return value;
    }
  }
  return {};
}

KeyedBattleOptions KeyBattleOptions(const BattleInfo& battle) {
  KeyedBattleOptions options;
  options.reserve(battle.scriptTags.size());
  // emplace leaves an existing entry alone, so the first of several tags with one name key stays.
  for (const auto& [key, value] : battle.scriptTags) options.emplace(NormalizeName(key), value);
  return options;
}

std::string FindBattleOption(const KeyedBattleOptions& options, const std::vector<const char*>& candidates) {
  if (options.empty()) return {};
  for (const char* candidate : candidates) {
    if (!candidate) continue;
    const auto found = options.find(NormalizeName(candidate));
    if (found != options.end()) return found->second;
  }
  return {};
}

}  // namespace palvestrine
