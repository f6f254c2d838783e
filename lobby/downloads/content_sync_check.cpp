/*
 * Decides whether a battle's engine, map and game are on this machine and, for what is missing,
 * sets the sync state, a reason where one is known, and download hints. Names are compared by keys
 * of lower-cased ASCII letters and digits; KeyBytes walks these in place, so testing a record's
 * text builds no string. Engines and games are found by scanning the records, while maps are
 * looked up in mapIndex_, which KeyLocalMaps must have filled from the same list before
 * FindLocalMap runs. CheckBattle keeps that order, and ManualDownloadHints reads the flags it
 * sets.
 */
#include "lobby/downloads/content_sync_check.h"

#include <bit>
#include <cstddef>
#include <string_view>

#include "lobby/content/engine_files.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/sync_state.h"

namespace palvestrine {
namespace {

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes of a text's name key, one at a time, without building the key.
// With `dropVersionV`, a 'v' whose next key byte is a digit is skipped.
class KeyBytes {
 public:
  // Advances at once so that pos_ rests on a key byte or at the end; Current() relies on this and
  // may be called only while Done() is false.
  KeyBytes(std::string_view text, bool dropVersionV) : text_(text), dropV_(dropVersionV) { Advance(); }
  bool Done() const { return pos_ >= text_.size(); }
  char Current() const { return Lower(text_[pos_]); }
  void Next() {
    ++pos_;
    Advance();
  }

 private:
  void SkipOther() {
    while (pos_ < text_.size() && !IsAlnum(text_[pos_])) ++pos_;
  }
  void Advance() {
    SkipOther();
    while (dropV_ && pos_ < text_.size() && Lower(text_[pos_]) == 'v') {
      std::size_t next = pos_ + 1;
      while (next < text_.size() && !IsAlnum(text_[next])) ++next;
      // The 'v' stays when a letter or the end follows. In "V 1.2" the space is passed over and
      // the walk goes on at '1', giving "12"; in "vv1" the first 'v' is kept and the second
      // dropped, giving "v1".
      if (next >= text_.size() || !IsDigit(text_[next])) break;
      pos_ = next;
    }
  }
  std::string_view text_;
  std::size_t pos_ = 0;
  bool dropV_;
};

// `key` must already be in key form, since its bytes are compared as they stand. The final Done()
// rejects a text that merely begins with the key: "redrock" does not equal "Red Rock 2".
bool KeyEquals(std::string_view key, std::string_view text, bool dropVersionV) {
  KeyBytes bytes(text, dropVersionV);
  for (const char k : key) {
    if (bytes.Done() || bytes.Current() != k) return false;
    bytes.Next();
  }
  return bytes.Done();
}

// Only `text` is folded; `lower` must come lower-cased, or its capitals never match.
bool LowerEquals(std::string_view lower, std::string_view text) {
  if (lower.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (Lower(text[i]) != lower[i]) return false;
  return true;
}

bool EngineIsLocal(const std::string& version, const LocalContentDatabase& db) {
  if (version.empty()) return false;
  const std::string lower = AsciiLower(version);
  const std::string key = NormalizeContentName(version);
  for (const EngineRecord& engine : db.engines) {
    if (!EnginePlatformFitsBuild(engine.platform)) continue;
    // A record fits by its version, with or without punctuation, or by the key of its whole
    // executable path, which lets a battle name the engine by that path.
    if (LowerEquals(lower, engine.version) || KeyEquals(key, engine.version, false) ||
        KeyEquals(key, engine.executable.native(), false))
      return true;
  }
  return false;
}

// Why the engine does not read the local archive at `path`.
std::string IgnoredArchiveReason(const std::filesystem::path& path, const std::string& readInstead) {
  return "the engine ignores the local " + path.string() + ": it reads " + readInstead +
         " instead (one archive for each file name, compared without case)";
}

// Whether a local game archive the engine reads is the game; `ignoredReason`
// says why when only archives it ignores are.
bool GameIsLocal(const std::string& gameName, const LocalContentDatabase& db, std::string& ignoredReason) {
  ignoredReason.clear();
  if (gameName.empty()) return false;
  const std::string lower = AsciiLower(gameName);
  const std::string key = NormalizeContentName(gameName);
  const std::string versioned = NormalizeVersionedName(gameName);
  for (const GameRecord& game : db.games) {
    bool matches = false;
    // Four fields are tried because the battle's name may match a game by its name, archive or
    // tag, display name or checksum.
    for (const std::string* text : {&game.name, &game.archive_or_tag, &game.display_name, &game.checksum})
      matches = matches || GameNameMatches(lower, key, versioned, *text);
    if (!matches) continue;
    // An archive the engine ignores for another of its name is no game.
    if (game.ignored_for.empty()) {
      ignoredReason.clear();
      return true;
    }
    // The scan goes on after an ignored archive, as a later record may hold the same game in one
    // the engine reads. The first reason is kept until then, and a usable match clears it.
    if (ignoredReason.empty()) ignoredReason = IgnoredArchiveReason(game.path, game.ignored_for);
  }
  return false;
}

// Why a local archive of the map is no map for a battle.
std::string UnusedMapReason(const MapRecord& map) {
  if (!map.refusal.empty()) return "the program refuses the local " + map.file_name + ": " + map.refusal;
  return IgnoredArchiveReason(map.path, map.ignored_for);
}

}  // namespace

std::string NormalizeContentName(const std::string& name) { return NormalizeName(name); }

bool NormalizedNameEquals(const std::string& key, const std::string& candidate) {
  return KeyEquals(key, candidate, false);
}

std::string NormalizeVersionedName(const std::string& name) {
  std::string key;
  for (KeyBytes bytes(name, true); !bytes.Done(); bytes.Next()) key.push_back(bytes.Current());
  return key;
}

bool GameNameMatches(const std::string& lower, const std::string& key, const std::string& versioned,
                     const std::string& candidate) {
  // The tests loosen from left to right. "Some Game V1.2" against "some game 1.2" fails the first
  // two, as "somegamev12" is not "somegame12", and passes the third, where both sides lose the
  // 'v'.
  return LowerEquals(lower, candidate) || KeyEquals(key, candidate, false) || KeyEquals(versioned, candidate, true);
}

void ContentSyncChecker::KeyLocalMaps(const std::vector<MapRecord>& maps) const {
  // The same maps as last time: compared field by field, far cheaper than
  // keying them again.
  constexpr size_t kFields = 5;
  // `source` holds five strings for each map in a row, so map 2 starts at index 10. The size is
  // compared first to keep the reads below in range. A changed order also forces a rebuild, which
  // the tables need because they store positions in `maps`.
  bool same = mapIndex_.source.size() == kFields * maps.size();
  for (size_t i = 0; same && i < maps.size(); ++i) {
    const std::string* held = &mapIndex_.source[kFields * i];
    same = held[0] == maps[i].name && held[1] == maps[i].file_name && held[2] == maps[i].map_name &&
           held[3] == maps[i].refusal && held[4] == maps[i].ignored_for;
  }
  if (same) return;
  mapIndex_.source.clear();
  mapIndex_.keys.clear();
  mapIndex_.refusedKeys.clear();
  for (size_t i = 0; i < maps.size(); ++i) {
    const MapRecord& map = maps[i];
    mapIndex_.source.insert(mapIndex_.source.end(),
                            {map.name, map.file_name, map.map_name, map.refusal, map.ignored_for});
    // An archive the program refuses, or the engine ignores, is no map for
    // any battle; it is kept apart to say why.
    auto& table = map.refusal.empty() && map.ignored_for.empty() ? mapIndex_.keys : mapIndex_.refusedKeys;
    const MapNameKeys keys(map);
    for (const MapNameKeys::Key& key : keys.Keys()) {
      KeyHolders& holders = table[key.key];
      holders.kinds |= key.kind;
      // Turns a kind with a single bit set into its slot: 4 (binary 100) gives 2. `first` has six
      // slots, so a kind beyond the sixth bit would write outside it.
      const int bit = std::countr_zero(static_cast<unsigned>(key.kind));
      // Maps are visited in ascending order, so keeping the first entry leaves the lowest index
      // for this key and kind.
      if (holders.first[static_cast<size_t>(bit)] < 0) holders.first[static_cast<size_t>(bit)] = static_cast<int>(i);
    }
  }
}

// Returns a position in the list last given to KeyLocalMaps, valid only for that same list.
int ContentSyncChecker::FindLocalMap(const std::string& name, MapNameUse use, bool refused) const {
  const auto& table = refused ? mapIndex_.refusedKeys : mapIndex_.keys;
  if (name.empty() || table.empty()) return -1;
  int best = -1;
  int bestScore = 0;
  for (const WantedMapKey& want : WantedMapKeys(name, use)) {
    // A later wanted key must score strictly higher to replace the best one, so on equal scores
    // the earlier key wins. As bestScore starts at 0, keys scoring 0 or less are never looked up.
    if (want.score <= bestScore) continue;
    const auto found = table.find(want.key);
    if (found == table.end() || (found->second.kinds & want.kinds) == 0) continue;
    for (size_t bit = 0; bit < found->second.first.size(); ++bit) {
      const int map = found->second.first[bit];
      // Within one wanted key the score is equal for every kind, so the lowest map index wins:
      // slots holding 7 and 3 give 3. A key with a higher score replaces the best whatever its
      // index.
      if ((want.kinds & (1u << bit)) && map >= 0 && (best < 0 || want.score > bestScore || map < best)) {
        best = map;
        bestScore = want.score;
      }
    }
  }
  return best;
}

BattleInfo ContentSyncChecker::CheckBattle(BattleInfo battle, const LocalContentDatabase& database) const {
  battle.engineLocal = EngineIsLocal(battle.engineVersion, database);
  // Has to come before the lookups below, whose results index database.maps.
  KeyLocalMaps(database.maps);
  battle.mapLocal = FindLocalMap(battle.mapName, MapNameUse::Battle) >= 0;
  // The battle comes in with the fields of an earlier check, perhaps; a stale reason must not
  // survive once the map is found.
  battle.mapMissingReason.clear();
  if (!battle.mapLocal) {
    // The map is here only in archives the program refuses: the engine
    // would fail on it too.
    const int refused = FindLocalMap(battle.mapName, MapNameUse::Battle, true);
    // A map the engine will not take for it, though a file goes by its name.
    const int like = refused >= 0 ? -1 : FindLocalMap(battle.mapName, MapNameUse::File);
    if (refused >= 0) {
      battle.mapMissingReason = UnusedMapReason(database.maps[static_cast<size_t>(refused)]);
    } else if (like >= 0) {
      const MapRecord& map = database.maps[static_cast<size_t>(like)];
      battle.mapMissingReason = "the local " + map.file_name + " is the map \"" + map.map_name +
                                "\"; the engine loads a map only by its exact name";
    }
  }
  battle.gameLocal = GameIsLocal(battle.gameName, database, battle.gameMissingReason);
  battle.missingContent.clear();
  if (!battle.engineLocal) battle.missingContent.push_back("engine: " + battle.engineVersion);
  if (!battle.mapLocal) battle.missingContent.push_back("map: " + battle.mapName);
  if (!battle.gameLocal) battle.missingContent.push_back("game/mod: " + battle.gameName);
  // More than one missing item gives the partial state whatever the items are: engine and map
  // missing make 2, while a missing map alone makes 1 and falls through to the map state.
  const int missing = static_cast<int>(battle.missingContent.size());
  if (missing == 0)
    battle.syncState = SyncStateReady;
  else if (missing > 1)
    battle.syncState = SyncStatePartial;
  else if (!battle.engineLocal)
    battle.syncState = SyncStateMissingEngine;
  else if (!battle.mapLocal)
    battle.syncState = SyncStateMissingMap;
  else
    battle.syncState = SyncStateMissingGame;
  return battle;
}

// Goes by the local flags, not by missingContent, so the battle should have been through
// CheckBattle. An item with an empty name gets no hint, as there is nothing to put in the command.
std::vector<std::string> ContentSyncChecker::ManualDownloadHints(const BattleInfo& battle) const {
  std::vector<std::string> hints;
  if (!battle.engineLocal && !battle.engineVersion.empty())
    hints.push_back("engine: pr-downloader --download-engine \"" + battle.engineVersion + "\"");
  if (!battle.mapLocal && !battle.mapName.empty())
    hints.push_back("map: pr-downloader --download-map \"" + battle.mapName + "\" or mirror " + battle.mapName +
                    ".sd7/.sdz");
  if (!battle.gameLocal && !battle.gameName.empty())
    hints.push_back("game/mod: pr-downloader --download-game \"" + battle.gameName + "\"");
  if (hints.empty()) hints.push_back("All required content appears local.");
  return hints;
}

}  // namespace palvestrine
