/*
 * Tracks the room the user is in, joining or waiting to rejoin, through two ids, a rejoin flag and
 * a host-and-title identity. Enter settles a join, MarkLost turns the joined id into the pending
 * one after a drop, and LeaveForJoin and Reset let the room go. While a rejoin waits, lookups pass
 * through HoldsRoom so that a reused id is not taken for the room. The chat serials and the script
 * password hang on the identity too, so both can outlast a change of id.
 */
#include "lobby/client/room/battle_room.h"

#include <algorithm>

#include "lobby/session/script_password.h"

namespace palvestrine {

void BattleRoom::Clear() {
  // Moved out first, because the assignment below replaces every member, the wiring included.
  Wiring wiring = std::move(wiring_);
  *this = BattleRoom(std::move(wiring));
}

bool BattleRoom::HoldsRoom(const BattleInfo& battle) const {
  return !rejoinPending_ || !identity_.Known() || IdentityOf(battle) == identity_;
}

const BattleInfo* BattleRoom::JoinedBattle() const {
  if (joinedBattleId_ < 0 || !wiring_.session) return nullptr;
  const BattleInfo* listed = wiring_.session->FindBattle(joinedBattleId_);
  return listed && HoldsRoom(*listed) ? listed : nullptr;
}

bool BattleRoom::IsRoomBattle(int battleId) const {
  if (battleId < 0 || (battleId != joinedBattleId_ && battleId != pendingBattleId_)) return false;
  const BattleInfo* listed = wiring_.session ? wiring_.session->FindBattle(battleId) : nullptr;
  // Outside a rejoin the id alone is enough, even for an unlisted battle; during one, an unlisted
  // battle cannot be matched and gives false.
  return !rejoinPending_ || (listed && HoldsRoom(*listed));
}

int BattleRoom::HeardRoomId() const {
  if (!rejoinPending_) return joinedBattleId_;
  // JoinedBattle is asked only during a rejoin, so a joined but unlisted room is still heard by
  // its id at other times.
  return JoinedBattle() ? joinedBattleId_ : -1;
}

const BattleInfo* BattleRoom::CurrentBattle() const {
  if (const BattleInfo* joined = JoinedBattle()) return joined;
  return wiring_.model->SelectedIn(*wiring_.session);
}

std::string BattleRoom::JoinedHostName() const {
  const BattleInfo* joined = JoinedBattle();
  return joined ? joined->founder : std::string();
}

bool BattleRoom::MayLeave() const {
  return (joinedBattleId_ >= 0 || pendingBattleId_ >= 0) && wiring_.session && wiring_.session->loggedIn;
}

void BattleRoom::Enter(int battleId) {
  // Runs while the old id is still held. Entering the same id again releases nobody.
  if (joinedBattleId_ != battleId) ReleaseLeftRoom(joinedBattleId_);
  const BattleInfo* listed = wiring_.session ? wiring_.session->FindBattle(battleId) : nullptr;
  identity_ = listed ? IdentityOf(*listed) : RoomIdentity{};
  joinedBattleId_ = battleId;
  SetStatusRoom(battleId);
  pendingBattleId_ = -1;
  rejoinPending_ = false;
  // LocalSyncStatus gives 1 or 2, so 0 equals neither and marks that no status was sent to this
  // room yet.
  SetSentSync(0);
}

// The pending id is left alone, because it may already name the room being joined; the old
// identity stays until Enter replaces it.
void BattleRoom::LeaveForJoin() {
  ReleaseLeftRoom(joinedBattleId_);
  joinedBattleId_ = -1;
  SetStatusRoom(-1);
  rejoinPending_ = false;
  SetSentSync(0);
}

// The chat room, its remembered serials and the password's room are not touched, so entering the
// same room again finds its chat serial and password.
void BattleRoom::Reset() {
  ReleaseLeftRoom(joinedBattleId_);
  joinedBattleId_ = -1;
  SetStatusRoom(-1);
  pendingBattleId_ = -1;
  hostAsked_ = false;
  SetStatusRequestPending(false);
  rejoinPending_ = false;
  identity_ = {};
  rejoinUntil_ = 0.0;
  SetEditAwaitingHost(false);
  SetSentSync(0);
  tagBoundLogged_ = false;
  userBoundLogged_ = false;
  startRectBoundLogged_ = false;
  unlistedJoinLogged_ = false;
}

void BattleRoom::ReleaseLeftRoom(int battleId) {
  if (battleId < 0 || !wiring_.session) return;
  if (!wiring_.session->FindBattle(battleId)) return UnmapBattle(battleId);
  // Names are collected first and unmapped in a second loop, so the mapping is not changed while
  // it is being walked.
  std::vector<std::string> unlisted;
  for (const std::string& user : BattleByUser().UsersIn(battleId))
    if (!wiring_.session->FindUser(user)) unlisted.push_back(user);
  const BattleInfo* battle = wiring_.session->FindBattle(battleId);
  for (const std::string& user : unlisted)
    if (user != battle->founder) UnmapUserFrom(user, battleId);
  RecountBattlePlayers(battleId);
}

void BattleRoom::MarkLost(const BattleInfo* listed) {
  // A server's answer on a later connection is not the one asked for.
  hostAsked_ = false;
  // The joined id stays set beside the pending one; the flag is what makes InRoom false. With no
  // room joined, a pending join is left as it was and AfterLogin sends it.
  if (joinedBattleId_ >= 0) {
    pendingBattleId_ = joinedBattleId_;
    rejoinPending_ = true;
    // A second drop before the rejoin finds the list empty and keeps them.
    if (listed && !identity_.Known()) identity_ = IdentityOf(*listed);
  }
  rejoinUntil_ = 0.0;
}

void BattleRoom::ForgetAccount() {
  ForgetRoom();
  chatRoom_ = {};
  chatRooms_.clear();
  // The counter goes on rather than restarting, so a line kept under one of the previous account's
  // serials cannot match a new room.
  chatRoomSerial_ = ++lastChatRoomSerial_;
  passwordRoom_ = {};
}

void BattleRoom::StartRoomChat() {
  // An unlisted room has no known identity, so it does not return here, even when entered twice in
  // a row.
  if (Identity().Known() && Identity() == chatRoom_) return;
  // The counter of lines added goes on: the room page tells the lines that
  // arrived since it last drew by it, and one reset to the old count would
  // leave the last room's lines on screen.
  if (LobbyChannel* chat = wiring_.session->FindChannel("battle")) chat->messages.clear();
  chatRoom_ = Identity();
  const auto known = std::find_if(chatRooms_.begin(), chatRooms_.end(),
                                  [&](const RememberedRoom& room) { return room.identity == chatRoom_; });
  // A room entered before keeps its serial, so the line typed for it waits
  // there; one not listed is a room of its own each time.
  chatRoomSerial_ = chatRoom_.Known() && known != chatRooms_.end() ? known->serial : ++lastChatRoomSerial_;
  RememberChatRoom();
}

void BattleRoom::RememberChatRoom() {
  // Taking the entry out and adding it at the back makes a re-entered room the newest, so the list
  // holds it once.
  std::erase_if(chatRooms_, [&](const RememberedRoom& room) { return room.serial == chatRoomSerial_; });
  if (!chatRoom_.Known()) return;
  chatRooms_.push_back({chatRoom_, chatRoomSerial_});
  // One entry is added per call, so dropping one is enough: the seventeenth room pushes out the
  // oldest.
  if (chatRooms_.size() > kRememberedRooms) chatRooms_.erase(chatRooms_.begin());
}

bool BattleRoom::RemembersChatRoom(uint64_t serial) const {
  // The current serial is compared on its own because an unlisted room is not in the list.
  return serial == chatRoomSerial_ || std::any_of(chatRooms_.begin(), chatRooms_.end(),
                                                  [&](const RememberedRoom& room) { return room.serial == serial; });
}

bool BattleRoom::ScriptPasswordFor(const BattleInfo& battle) const {
  const Settings& settings = *wiring_.settings;
  return passwordRoom_.Known() && passwordRoom_ == IdentityOf(battle) && !settings.last_script_password.empty();
}

std::string BattleRoom::TakeScriptPassword(int battleId) {
  Settings& settings = *wiring_.settings;
  const BattleInfo* battle = wiring_.session->FindBattle(battleId);
  if (battle && ScriptPasswordFor(*battle)) {
    // The same room under another id (a restarted server): the password
    // the engine host knows goes on.
    if (settings.last_battle_id != battleId) {
      settings.last_battle_id = battleId;
      wiring_.services->StoreSettings();
    }
    return settings.last_script_password;
  }
  settings.last_battle_id = battleId;
  settings.last_script_password = MakeScriptPassword();
  // For an unlisted battle the room is recorded as unknown, so ScriptPasswordFor does not match it
  // and the next call makes a new password.
  passwordRoom_ = battle ? IdentityOf(*battle) : RoomIdentity{};
  wiring_.services->StoreSettings();
  return settings.last_script_password;
}

bool BattleRoom::PutStartRect(const StartRect& rect) {
  // Checked before the removal, so a refused box leaves the existing ones as they were.
  if (rect.ally < 0 || rect.ally >= kMaxAllyTeams) return false;
  RemoveStartRect(rect.ally);
  startRects_.push_back(rect);
  return true;
}

void BattleRoom::SetStartRects(const std::vector<StartRect>& rects) {
  startRects_.clear();
  // Boxes out of range are skipped, and of two for ally 3 the later one stays.
  for (const StartRect& rect : rects) PutStartRect(rect);
}

void BattleRoom::RemoveStartRect(int ally) {
  startRects_.erase(
      std::remove_if(startRects_.begin(), startRects_.end(), [&](const StartRect& r) { return r.ally == ally; }),
      startRects_.end());
}

}  // namespace palvestrine
