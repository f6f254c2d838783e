#pragma once
// The battle list page's rules, free of drawing: which battles the filters
// keep, the orders of the sort button, the player text of a row, and the
// kept order cached until the list or the settings change.

#include <cstdint>
#include <string>
#include <vector>

#include "lobby/session/battle_info.h"

namespace palvestrine {

class BattleListModel;

// The sort button's modes; CycleBattleSort steps (mode + 1) mod 5.
enum class BattleSortMode : int { Host = 0, Players = 1, Map = 2, Game = 3, Sync = 4 };

// "Sort: host" .. "Sort: sync"; values below 0 read as Host, above 4 as Sync.
const char* BattleSortLabel(int mode);
// Ready (1) first, then Unknown (0) and the other states in their order.
int BattleSyncRank(int syncState);
// Synced: ready. Joinable: neither locked nor passworded, and a free slot
// (or no limit).
bool PassesBattleFilters(const BattleInfo& battle, bool syncedOnly, bool joinableOnly);
// The indices of the kept battles in the mode's order (stable: equal
// battles keep the list's order). A mode other than 1..4 sorts by host.
std::vector<int> FilterAndSortBattles(const BattleList& battles, bool syncedOnly, bool joinableOnly, int mode);
// "3/8", "3/8+2", "?/8+2" (no player count but spectators), "0/8".
std::string BattlePlayerText(const BattleInfo& battle);

// The kept order of a list model, worked out again only when the model was
// assigned since or the filters or the mode changed.
class BattleListOrder {
 public:
  const std::vector<int>& Of(const BattleListModel& model, bool syncedOnly, bool joinableOnly, int mode);
  // How many times the order was worked out (for tests and benchmarks).
  uint64_t Builds() const { return builds_; }

 private:
  bool valid_ = false;
  uint64_t revision_ = 0;
  size_t size_ = 0;
  bool syncedOnly_ = false;
  bool joinableOnly_ = false;
  int mode_ = 0;
  uint64_t builds_ = 0;
  std::vector<int> order_;
};

}  // namespace palvestrine
