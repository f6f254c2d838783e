#pragma once
// The battle room the user is in or joining, and the user's own battle
// status in it: what the room lines and the room commands change. Its state
// is private: readers for the view and the tests, and the changes the
// client's room rules make.

#include <string>
#include <unordered_map>
#include <vector>

#include "lobby/session/indexed_list.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/user_battle_map.h"

namespace palvestrine {

class BattleRoom {
 public:
  using MemberMap = std::unordered_map<std::string, BattleMember>;
  // Once logged in again, how long the room's host is waited for.
  static constexpr double kRejoinWaitSeconds = 60.0;

  // --- readers --------------------------------------------------------------
  // The room the server confirmed, the one being joined (or to rejoin after
  // a relogin, with RejoinPending), -1 none.
  int JoinedBattleId() const { return joinedBattleId_; }
  int PendingBattleId() const { return pendingBattleId_; }
  bool RejoinPending() const { return rejoinPending_; }
  // The founder and title of the room to rejoin: the same id after a server
  // restart may be another battle.
  const std::string& RejoinFounder() const { return rejoinFounder_; }
  const std::string& RejoinTitle() const { return rejoinTitle_; }
  // Once logged in again, until when the room's host is waited for (0: not
  // waiting): a host back a little after the server may open it again.
  double RejoinUntil() const { return rejoinUntil_; }
  // The battle whose chat the room channel holds (-1 none): another room
  // starts with an empty chat, a rejoin of the same one keeps it.
  int ChatBattleId() const { return chatBattleId_; }
  // The local battle status.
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
  const std::vector<StartRect>& StartRects() const { return startRects_; }
  // Which battle each user is in, as the server said.
  const UserBattleMap& BattleByUser() const { return battleByUser_; }
  // The last battle status heard for each user, and their names by name key
  // (for the tags that name players).
  const MemberMap& LastMemberByUser() const { return lastMemberByUser_; }
  const NameKeyIndex& LastMemberNames() const { return lastMemberNames_; }
  // The cached side names of that game, or null.
  const std::vector<std::string>* CachedSides(const std::string& game) const;

  // --- the room ---------------------------------------------------------------
  // The server confirmed the room: joined, nothing pending or to rejoin.
  void Enter(int battleId);
  // The joined room is left for another (the join of that one is pending).
  void LeaveForJoin();
  // Out of the room (left, logged out): no room joined, pending or to
  // rejoin, nothing awaits the server or the host, no status sent. The local status,
  // the start boxes and the user maps stay.
  void Reset();
  void SetJoinedBattleId(int battleId) { joinedBattleId_ = battleId; }
  void SetPendingBattleId(int battleId) { pendingBattleId_ = battleId; }
  void SetRejoinPending(bool pending) { rejoinPending_ = pending; }
  void SetRejoinUntil(double until) { rejoinUntil_ = until; }
  void SetChatBattleId(int battleId) { chatBattleId_ = battleId; }
  // The connection dropped: the joined room (its founder and title when
  // `listed`) is the one to rejoin; the wait for its host starts again at the
  // next login.
  void MarkLost(const BattleInfo* listed);

  // --- the local status -------------------------------------------------------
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
  void SetSideChangePending(bool pending) { sideChangePending_ = pending; }
  void SetPendingSideIndex(int index) { pendingSideIndex_ = index; }
  void SetPendingSideLabel(const std::string& label) { pendingSideLabel_ = label; }
  // The host echoed the side: nothing awaits it.
  void EndSideChange();

  // --- start boxes ------------------------------------------------------------
  // The box of its ally team replaces the one it had.
  void PutStartRect(const StartRect& rect);
  void RemoveStartRect(int ally);
  void SetStartRects(std::vector<StartRect> rects) { startRects_ = std::move(rects); }
  void ClearStartRects() { startRects_.clear(); }

  // --- users ------------------------------------------------------------------
  void MapUser(const std::string& user, int battleId) { battleByUser_.Set(user, battleId); }
  // The user leaves that battle (nothing when mapped to another).
  void UnmapUserFrom(const std::string& user, int battleId);
  void UnmapBattle(int battleId) { battleByUser_.EraseBattle(battleId); }
  void SetUserSpectator(const std::string& user, bool spectator) { battleByUser_.SetSpectator(user, spectator); }
  // The last status heard for the user, or null.
  BattleMember* FindLastMember(const std::string& user);
  // A status heard for the user: it keeps the skill known and, when it names
  // none, the colour. The stored status.
  const BattleMember& RememberMember(const std::string& user, BattleMember member);
  // The user's skill into every last status of that name key and of the
  // exact name; a user with none gets one. `key` is the name's key.
  void SetSkill(const std::string& user, const std::string& key, double skill);
  // Every last status's unknown (negative) rank becomes 0.
  void ZeroUnknownRanks();
  // A long session's users go: the next login announces them again.
  void ForgetUsers();

  // --- side list cache --------------------------------------------------------
  // Kept until the next scan is taken over (filled by const readers).
  const std::vector<std::string>& CacheSides(const std::string& game, std::vector<std::string> sides) const;
  void DropSideCache();

 private:
  int joinedBattleId_ = -1;
  int pendingBattleId_ = -1;
  bool rejoinPending_ = false;
  std::string rejoinFounder_;
  std::string rejoinTitle_;
  double rejoinUntil_ = 0.0;
  int chatBattleId_ = -1;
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
  std::vector<StartRect> startRects_;
  UserBattleMap battleByUser_;
  MemberMap lastMemberByUser_;
  NameKeyIndex lastMemberNames_;
  mutable std::string sideListCacheKey_;
  mutable std::vector<std::string> sideListCache_;
  mutable bool sideListCacheValid_ = false;
};

}  // namespace palvestrine
