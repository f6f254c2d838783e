#include "lobby/client/battle_room.h"

namespace palvestrine {

void BattleRoom::Reset() {
  joinedBattleId = -1;
  pendingBattleId = -1;
  statusRequestPending = false;
  rejoinPending = false;
  editAwaitingHost = false;
}

}  // namespace palvestrine
