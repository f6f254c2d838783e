#pragma once
// The user's own battle status in the room: what is shown and sent as the
// local status, and what awaits the server's or the host's echo.

#include <string>

namespace palvestrine {

class LocalStatus {
 public:
  int LocalTeam() const { return localTeam_; }
  int LocalAlly() const { return localAlly_; }
  int LocalSide() const { return localSide_; }
  int LocalColour() const { return localColour_; }
  bool LocalReady() const { return localReady_; }
  bool LocalSpectator() const { return localSpectator_; }
  // The sync value of the last battle status sent in this room (0 none yet,
  // 1 synced, 2 unsynced): a change of the local content resends it.
  int SentSync() const { return sentSync_; }
  // A requested battle status awaits the server's echo.
  bool StatusRequestPending() const { return statusRequestPending_; }
  // A team or ally edit awaits the host; the values before it.
  bool EditAwaitingHost() const { return editAwaitingHost_; }
  int EditPreviousTeam() const { return editPreviousTeam_; }
  int EditPreviousAlly() const { return editPreviousAlly_; }
  // A side change awaits the host's echo.
  bool SideChangePending() const { return sideChangePending_; }
  int PendingSideIndex() const { return pendingSideIndex_; }
  const std::string& PendingSideLabel() const { return pendingSideLabel_; }

  void SetLocalTeam(int team) { localTeam_ = team; }
  void SetLocalAlly(int ally) { localAlly_ = ally; }
  void SetLocalSide(int side) { localSide_ = side; }
  void SetLocalColour(int rgb) { localColour_ = rgb; }
  void SetLocalReady(bool ready) { localReady_ = ready; }
  void SetLocalSpectator(bool spectator) { localSpectator_ = spectator; }
  void SetSentSync(int sync) { sentSync_ = sync; }
  void SetStatusRequestPending(bool pending) { statusRequestPending_ = pending; }
  // A team or ally edit is sent: the current values come back if refused.
  void BeginEdit();
  void SetEditAwaitingHost(bool awaiting) { editAwaitingHost_ = awaiting; }
  // A side was chosen and awaits the host's echo.
  void BeginSideChange(int index, const std::string& label);
  // The host echoed the side: nothing awaits it.
  void EndSideChange();

 private:
  int localTeam_ = 0;
  int localAlly_ = 0;
  int localSide_ = 0;
  int localColour_ = -1;
  bool localReady_ = false;
  bool localSpectator_ = false;
  int sentSync_ = 0;
  bool statusRequestPending_ = false;
  bool editAwaitingHost_ = false;
  int editPreviousTeam_ = 0;
  int editPreviousAlly_ = 0;
  bool sideChangePending_ = false;
  int pendingSideIndex_ = -1;
  std::string pendingSideLabel_;
};

}  // namespace palvestrine
