/*
 * Moves the room between joined and none; each step zeroes sentSync, which counts per room, and
 * LeaveForJoin keeps pendingBattleId because that join is still under way.
 */
#include "lobby/client/battle_room.h"

namespace palvestrine {

void BattleRoom::Enter(int battleId) {
  joinedBattleId = battleId;
  pendingBattleId = -1;
  rejoinPending = false;
  sentSync = 0;
}

void BattleRoom::LeaveForJoin() {
  joinedBattleId = -1;
  rejoinPending = false;
  sentSync = 0;
}

void BattleRoom::Reset() {
  joinedBattleId = -1;
  pendingBattleId = -1;
  statusRequestPending = false;
  rejoinPending = false;
  rejoinFounder.clear();
  rejoinTitle.clear();
  rejoinUntil = 0.0;
  editAwaitingHost = false;
  sentSync = 0;
}

}  // namespace palvestrine
