/*
 * Records choices awaiting the host, keeping old values for team and ally only.
 */
#include "lobby/client/room/local_status.h"

namespace palvestrine {

// Call before SetLocalTeam or SetLocalAlly, or RestoreRefusedEdit brings back the refused value.
void LocalStatus::BeginEdit() {
  editAwaitingHost_ = true;
  editPreviousTeam_ = localTeam_;
  editPreviousAlly_ = localAlly_;
}

void LocalStatus::BeginSideChange(int index, const std::string& label) {
  localSide_ = index;
  sideChangePending_ = true;
  pendingSideIndex_ = index;
  pendingSideLabel_ = label;
}

// Leaves localSide_ as it stands.
void LocalStatus::EndSideChange() {
  sideChangePending_ = false;
  pendingSideIndex_ = -1;
  pendingSideLabel_.clear();
}

}  // namespace palvestrine
