#include "lobby/client/room/battle_room.h"

#include <algorithm>

namespace palvestrine {

void BattleRoom::Clear() {
  Wiring wiring = std::move(wiring_);
  *this = BattleRoom(std::move(wiring));
}

const BattleInfo* BattleRoom::CurrentBattle() const {
  if (joinedBattleId_ >= 0) {
    for (const BattleInfo& battle : wiring_.session->battles)
      if (battle.id == joinedBattleId_) return &battle;
  }
  return wiring_.model->SelectedIn(*wiring_.session);
}

void BattleRoom::Enter(int battleId) {
  joinedBattleId_ = battleId;
  pendingBattleId_ = -1;
  rejoinPending_ = false;
  SetSentSync(0);
}

void BattleRoom::LeaveForJoin() {
  joinedBattleId_ = -1;
  rejoinPending_ = false;
  SetSentSync(0);
}

void BattleRoom::Reset() {
  joinedBattleId_ = -1;
  pendingBattleId_ = -1;
  SetStatusRequestPending(false);
  rejoinPending_ = false;
  rejoinFounder_.clear();
  rejoinTitle_.clear();
  rejoinUntil_ = 0.0;
  SetEditAwaitingHost(false);
  SetSentSync(0);
}

void BattleRoom::MarkLost(const BattleInfo* listed) {
  if (joinedBattleId_ >= 0) {
    pendingBattleId_ = joinedBattleId_;
    rejoinPending_ = true;
    // A second drop before the rejoin finds the list empty and keeps them.
    if (listed) {
      rejoinFounder_ = listed->founder;
      rejoinTitle_ = listed->title;
    }
  }
  rejoinUntil_ = 0.0;
}

void BattleRoom::PutStartRect(const StartRect& rect) {
  RemoveStartRect(rect.ally);
  startRects_.push_back(rect);
}

void BattleRoom::RemoveStartRect(int ally) {
  startRects_.erase(
      std::remove_if(startRects_.begin(), startRects_.end(), [&](const StartRect& r) { return r.ally == ally; }),
      startRects_.end());
}

}  // namespace palvestrine
