#pragma once
// Whether a battle's engine, map and game are among the local content.

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/session/battle_info.h"

namespace palvestrine {

// The ASCII letters and digits of a name, lower-cased ("Red_Rock V2" ->
// "redrockv2"): the key under which content names are compared.
std::string NormalizeContentName(const std::string& name);

// True when NormalizeContentName(candidate) equals `key`.
bool NormalizedNameEquals(const std::string& key, const std::string& candidate);

// NormalizeContentName without a 'v' that stands right before a digit
// ("Some Game V1.2" -> "somegame12").
std::string NormalizeVersionedName(const std::string& name);

// Whether `candidate` names the game whose lower-cased name is `lower`, name
// key `key` and versioned key `versioned`.
bool GameNameMatches(const std::string& lower, const std::string& key, const std::string& versioned,
                     const std::string& candidate);

// The client's local content keeps one and runs it for every battle (one
// thread at a time): it keeps the local maps' name keys between calls, built
// again when the maps change.
class ContentSyncChecker {
 public:
  // The battle with engineLocal, mapLocal, gameLocal, missingContent and
  // syncState set from `database`; every other field as given.
  BattleInfo CheckBattle(BattleInfo battle, const LocalContentDatabase& database) const;

  // One manual download instruction per missing item, or a single line
  // saying that nothing is missing.
  std::vector<std::string> ManualDownloadHints(const BattleInfo& battle) const;

 private:
  // Keys `maps` into mapIndex_, unless they are the maps it holds already.
  void KeyLocalMaps(const std::vector<MapRecord>& maps) const;
  // The local map (of those KeyLocalMaps keyed last) that answers to `name`
  // as `use` says (MapNameKeys), the best one; -1 when none does. Only maps
  // the program takes and the engine reads count, or with `refused` only
  // the others (MapRecord::refusal, MapRecord::ignored_for).
  int FindLocalMap(const std::string& name, MapNameUse use, bool refused = false) const;

  // The kinds (MapNameKeys::Kind bits) each name key of the local maps
  // stands for, with the first map of each kind, and what the maps held when
  // it was built: a battle line looks its map up here instead of keying every
  // map again.
  struct KeyHolders {
    unsigned kinds = 0;
    std::array<int, 6> first{-1, -1, -1, -1, -1, -1};  // by kind bit: the first map's index
  };
  struct MapIndex {
    std::vector<std::string> source;                   // name, file_name, map_name, refusal and ignored_for of each map
    std::unordered_map<std::string, KeyHolders> keys;  // of the maps the program takes
    std::unordered_map<std::string, KeyHolders> refusedKeys;  // of those it refuses
  };
  mutable MapIndex mapIndex_;
};

}  // namespace palvestrine
