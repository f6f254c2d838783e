#pragma once
// Battle options read from a battle's script tags.

#include <string>
#include <unordered_map>
#include <vector>

namespace palvestrine {

struct BattleInfo;

// The value of the first candidate found among the battle's script tags, keys
// compared by name key; empty when none matches.
std::string FindBattleOption(const BattleInfo& battle, const std::vector<const char*>& candidates);

// The script tags by name key (the first tag of each key in the battle's
// order), for pages that look up many options per frame.
using KeyedBattleOptions = std::unordered_map<std::string, std::string>;
KeyedBattleOptions KeyBattleOptions(const BattleInfo& battle);
// The same answer as FindBattleOption, from the keyed tags.
std::string FindBattleOption(const KeyedBattleOptions& options, const std::vector<const char*>& candidates);

}  // namespace palvestrine
