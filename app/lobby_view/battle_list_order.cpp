/*
 * Turns the battle list into the row order that the page draws. FilterAndSortBattles tests every
 * battle with PassesBattleFilters, collects the indices of those that pass and sorts these
 * indices, so the battles themselves never move. BattleListOrder::Of keeps the last result
 * together with the inputs it came from and repeats the work only when one of them differs. An
 * index means something only for the list it was built from.
 */
#include "app/lobby_view/battle_list_order.h"

#include <algorithm>

#include "framework/core/ascii_text.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/sync_state.h"

namespace palvestrine {

namespace {

// Case matters in this tie-break, unlike in the host, map and game orders: "Zed" comes before
// "adam".
int CompareFounders(const BattleInfo& a, const BattleInfo& b) { return a.founder.compare(b.founder); }

// Negative when a sorts before b in that mode.
int CompareIn(int mode, const BattleInfo& a, const BattleInfo& b) {
  switch (static_cast<BattleSortMode>(mode)) {
    case BattleSortMode::Players:
      // The fuller battle comes first: 8 players sort before 3.
      if (a.playerCount != b.playerCount) return a.playerCount > b.playerCount ? -1 : 1;
      return CompareFounders(a, b);
    case BattleSortMode::Map: return AsciiCompareNoCase(a.mapName, b.mapName);
    case BattleSortMode::Game: return AsciiCompareNoCase(a.gameName, b.gameName);
    case BattleSortMode::Sync: {
      const int ra = BattleSyncRank(a.syncState);
      const int rb = BattleSyncRank(b.syncState);
      if (ra != rb) return ra < rb ? -1 : 1;
      return CompareFounders(a, b);
    }
    default: return AsciiCompareNoCase(a.founder, b.founder);
  }
}

}  // namespace

const char* BattleSortLabel(int mode) {
  static const char* const labels[] = {"Sort: host", "Sort: players", "Sort: map", "Sort: game", "Sort: sync"};
  return labels[std::clamp(mode, 0, 4)];
}

// The + 1 keeps rank 0 free for Ready among states from 0 up: Ready (1) gives 0, Unknown (0) gives
// 1 and state 2 gives 3.
int BattleSyncRank(int syncState) { return syncState == SyncStateReady ? 0 : syncState + 1; }

bool PassesBattleFilters(const BattleInfo& battle, bool syncedOnly, bool joinableOnly) {
  if (syncedOnly && battle.syncState != SyncStateReady) return false;
  if (joinableOnly) {
    if (battle.locked || battle.passworded) return false;
    if (battle.maxPlayers > 0 && battle.playerCount >= battle.maxPlayers) return false;
  }
  return true;
}

std::vector<int> FilterAndSortBattles(const BattleList& battles, bool syncedOnly, bool joinableOnly, int mode) {
  std::vector<int> kept;
  kept.reserve(battles.size());
  for (size_t i = 0; i < battles.size(); ++i) {
    if (PassesBattleFilters(battles[i], syncedOnly, joinableOnly)) kept.push_back(static_cast<int>(i));
  }
  std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
    const BattleInfo& left = battles[static_cast<size_t>(a)];
    const BattleInfo& right = battles[static_cast<size_t>(b)];
    const int order = CompareIn(mode, left, right);
    // Equal battles keep their order of arrival (the list itself keeps none).
    return order != 0 ? order < 0 : left.arrival < right.arrival;
  });
  return kept;
}

std::string BattlePlayerText(const BattleInfo& battle) {
  const std::string max = std::to_string(std::max(battle.maxPlayers, 0));
  std::string text;
  if (battle.playerCount > 0) {
    text = std::to_string(battle.playerCount) + "/" + max;
  } else if (battle.spectatorCount != 0) {
    // A negative spectator count also ends here, but gets no "+" part below.
    text = "?/" + max;
  } else {
    text = "0/" + max;
  }
  if (battle.spectatorCount > 0) text += "+" + std::to_string(battle.spectatorCount);
  return text;
}

// The returned reference is to the member order_, so a later call with other inputs overwrites the
// list a caller still holds. The inputs are stored after each build and must cover everything the
// order depends on; a new filter has to join both the comparison and the stored values.
const std::vector<int>& BattleListOrder::Of(const BattleListModel& model, bool syncedOnly, bool joinableOnly,
                                            int mode) {
  if (valid_ && revision_ == model.Revision() && size_ == model.battles.size() && syncedOnly_ == syncedOnly &&
      joinableOnly_ == joinableOnly && mode_ == mode) {
    return order_;
  }
  order_ = FilterAndSortBattles(model.battles, syncedOnly, joinableOnly, mode);
  valid_ = true;
  revision_ = model.Revision();
  size_ = model.battles.size();
  syncedOnly_ = syncedOnly;
  joinableOnly_ = joinableOnly;
  mode_ = mode;
  ++builds_;
  return order_;
}

}  // namespace palvestrine
