#pragma once
// One open battle as the server announces it, plus the local client's view of it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lobby/session/chunked_list.h"

namespace palvestrine {

struct BattleInfo {
  int32_t id = -1;
  std::string founder;
  std::string title;
  std::string engineName;
  std::string mapName;
  std::string gameName;
  std::string engineVersion;
  std::string hostIp;
  int32_t hostPort = 0;
  std::string mapHash;
  std::string scriptPassword;
  std::string joinHashCode;
  int32_t playerCount = 0;
  int32_t spectatorCount = 0;
  int32_t maxPlayers = 0;
  int32_t rank = 0;
  int32_t natType = 0;
  bool locked = false;
  bool passworded = false;
  int syncState = 0;
  bool engineLocal = false;
  bool mapLocal = false;
  bool gameLocal = false;
  std::vector<std::string> missingContent;
  // Why the map is missing although a local map goes by a like name (the
  // engine loads a map by its own name alone); empty otherwise.
  std::string mapMissingReason;
  // Why the game is missing although a local archive holds it (the engine
  // ignores that archive for another of its file name); empty otherwise.
  std::string gameMissingReason;
  std::map<std::string, std::string> scriptTags;
  // Where the battle came in the order of arrival (the list keeps no order:
  // a closed battle's place is taken by the last one).
  uint64_t arrival = 0;
};

// The most script tags kept for one battle: each copy of a battle copies
// them, and a server could otherwise name new keys without end.
inline constexpr size_t kMaxScriptTags = 2048;

// The open battles: grows a chunk at a time, so the battle that takes the list
// past a power of two does not move all the others.
using BattleList = ChunkedList<BattleInfo>;

}  // namespace palvestrine
