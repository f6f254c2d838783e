#pragma once
// The battle room the user is in or joining: the room lines and the rules of
// the user's own status in it, and who is in which listed battle with the
// players counted into it. Its state is private: readers for the view and
// the tests, the changes the client's commands make, and the handlers the
// client's command table hands the room lines to.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lobby/client/room/local_status.h"
#include "lobby/client/room/room_users.h"
#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class AutohostTalk;
class LocalContent;

// A room as the player knows it: its host and title. A restarted server
// hands the battle ids out again, so an id alone may be another host's room.
struct RoomIdentity {
  std::string founder;
  std::string title;
  // Unknown: the battle was not listed.
  bool Known() const { return !founder.empty(); }
  bool operator==(const RoomIdentity&) const = default;
};
// The host and title of that battle.
inline RoomIdentity IdentityOf(const BattleInfo& battle) { return {battle.founder, battle.title}; }

class BattleRoom : public LocalStatus, public RoomUsers {
 public:
  // What the room takes from the client that holds it, handed over once when
  // the client is made: the shared services, the concerns it calls and what
  // the client does with the room's own notices.
  struct Wiring {
    ClientServices* services = nullptr;
    // The session: the listed battles, the users' ranks and the room's
    // member rows (which the view reads from it).
    LobbyState* session = nullptr;
    // The battle list model: the rows of the battles whose records and
    // player counts the room changes, and the selected row.
    BattleListModel* model = nullptr;
    // The stored choices (last room, its script password, ready, spectator).
    Settings* settings = nullptr;
    // The talk with the room's autohost ends with the room; a tag reports
    // its autobalance.
    AutohostTalk* autohost = nullptr;
    // The local games, whose side names the room offers.
    const LocalContent* content = nullptr;
    // The room's own lines (a member left, the host re-opened the room) show
    // in its chat.
    std::function<void(const ChatMessage&)> chatNotice;
  };

  // Once logged in again, how long the room's host is waited for.
  static constexpr double kRejoinWaitSeconds = 60.0;

  // A room with no collaborators holds state only: its rules need them.
  BattleRoom() = default;
  explicit BattleRoom(Wiring wiring) : wiring_(std::move(wiring)) {}
  // Everything as in a fresh room; the collaborators stay.
  void Clear();

  // --- readers --------------------------------------------------------------
  // The room the server confirmed, the one being joined (or to rejoin after
  // a relogin, with RejoinPending), -1 none.
  int JoinedBattleId() const { return joinedBattleId_; }
  int PendingBattleId() const { return pendingBattleId_; }
  bool RejoinPending() const { return rejoinPending_; }
  // The server has the player in the room now: joined, and not lost with
  // the connection (what is said or asked there waits for the rejoin). The
  // own status (ready, spectator, team, ally, side) may be chosen only so:
  // a choice made with no room is neither sent nor kept for the next one.
  bool InRoom() const { return joinedBattleId_ >= 0 && !rejoinPending_; }
  // Leave may be used: a room joined, asked for or to rejoin, logged in.
  bool MayLeave() const;
  // That battle is the room the player is in or asked to join: a control
  // showing it may offer the room's actions. While a rejoin waits, only the
  // battle of the room's host and title is.
  bool IsRoomBattle(int battleId) const;
  // The id whose lines (members, their status, its chat, a rehost) are the
  // room's, -1 none. A room lost with the connection keeps its id until the
  // rejoin, and a restarted server may have handed it to another host's
  // battle: while a rejoin waits, only a battle of the room's host and title
  // is heard as the room.
  int HeardRoomId() const;
  // The host and title of the room joined, or lost with the connection and
  // to rejoin: the same id after a server restart may be another battle.
  const RoomIdentity& Identity() const { return identity_; }
  // Once logged in again, until when the room's host is waited for (0: not
  // waiting): a host back a little after the server may open it again.
  double RejoinUntil() const { return rejoinUntil_; }
  // Which room's chat the room channel holds, counted up whenever another
  // room (another host or title, or one not listed) starts an empty chat: a
  // rejoin of the same room, under any id, and its rehost keep it. A line
  // the player types for a room is kept under it, never for another room.
  uint64_t ChatRoomSerial() const { return chatRoomSerial_; }
  // The serial is the room's now, or one of the last kRememberedRooms rooms
  // entered (each known by its host and title), which gets it back when it
  // is entered again.
  bool RemembersChatRoom(uint64_t serial) const;
  static constexpr size_t kRememberedRooms = 16;
  const std::vector<StartRect>& StartRects() const { return startRects_; }
  // The cached side names of that game, or null.
  const std::vector<std::string>* CachedSides(const std::string& game) const;
  // The joined battle when it is listed, else the battle of the battle
  // list's selected row, else null: the battle the room's sides, the launch
  // and the downloads are about.
  const BattleInfo* CurrentBattle() const;
  // The founder of the joined battle when it is listed (its autohost), ""
  // for none.
  std::string JoinedHostName() const;

  // --- the room ---------------------------------------------------------------
  // The server confirmed the room: joined, nothing pending or to rejoin; its
  // host and title are those of the listed battle (unknown when unlisted).
  void Enter(int battleId);
  // The joined room is left for another (the join of that one is pending).
  void LeaveForJoin();
  // Out of the room (left, logged out): no room joined, pending or to
  // rejoin, nothing awaits the server or the host, no status sent. The local status,
  // the start boxes and the user maps stay.
  void Reset();
  void SetPendingBattleId(int battleId) { pendingBattleId_ = battleId; }
  // The player asked the server to open a battle: its OPENBATTLE answer is
  // the player's own way into the room, until it or a refusal comes.
  void NoteHostAsked() { hostAsked_ = true; }
  void SetRejoinPending(bool pending) { rejoinPending_ = pending; }
  void SetRejoinUntil(double until) { rejoinUntil_ = until; }
  // The connection dropped: the joined room, known by its host and title
  // (taken from `listed` when they were not known), is the one to rejoin;
  // the wait for its host starts again at the next login.
  void MarkLost(const BattleInfo* listed);
  // Another account logged in: the room, the room whose chat the room
  // channel held and the room the script password is for all go.
  void ForgetAccount();

  // --- the script password --------------------------------------------------
  // The script password for joining that battle: the stored one when it was
  // made for the same room (host and title), else a new one, stored and
  // saved. A room's password goes to no other host.
  std::string TakeScriptPassword(int battleId);
  // The stored script password was made for (or confirmed by the server in)
  // that listed battle's room.
  bool ScriptPasswordFor(const BattleInfo& battle) const;

  // --- start boxes ------------------------------------------------------------
  // The box of its ally team replaces the one it had. Only ally teams
  // 0..kMaxAllyTeams-1 have one (false for another), so at most
  // kMaxAllyTeams boxes are kept and a box costs a pass over those.
  bool PutStartRect(const StartRect& rect);
  void RemoveStartRect(int ally);
  void SetStartRects(const std::vector<StartRect>& rects);
  void ClearStartRects() { startRects_.clear(); }

  // --- sides -------------------------------------------------------------------
  // The side names of the current battle's game, never empty: the list
  // LoadSides loaded for it, else the one its local factions and the
  // built-in lists give. Reads no file: the view draws it.
  std::vector<std::string> SideList() const;
  // Loads the current game's list with the engine's library, unless it is
  // loaded already: the window does so before it draws the Room page, and so
  // do the side changes and the own status's log line. Cached per game name until the next scan is taken
  // over (DropSideCache).
  void LoadSides();
  void DropSideCache();
  // The chosen side while the server has not echoed it, else the list entry
  // of the local side (wrapped into the list).
  std::string LocalSideLabel() const;
  // Needs the login. Any index is wrapped into the list; the side is
  // recorded as pending, announced by name (script tag) and sent in the
  // battle status.
  void ChooseSide(int index);
  // The next or previous side, from a pending choice when there is one.
  void CycleSide(bool forward);

  // --- the room lines (dispatched by the client's command table) ---------------
  void HandleJoinedBattle(const ProtocolLine& line);
  void HandleLeftBattle(const ProtocolLine& line);
  void HandleJoinBattle(const ProtocolLine& line);
  void HandleJoinBattleFailed(const ProtocolLine& line);
  // The host kicked the user out of the room (its LEFTBATTLE follows).
  void HandleForceQuitBattle(const ProtocolLine& line);
  void HandleOpenBattleFailed(const ProtocolLine& line);
  // The server opened the battle the player asked to host: the player is in
  // it as after a join they asked for, and the Room page shows it. One the
  // player did not ask for is a room the server chose.
  void HandleOpenBattle(const ProtocolLine& line);
  void HandleClientBattleStatus(const ProtocolLine& line);
  void HandleRequestBattleStatus(const ProtocolLine& line);
  void HandleForceTeamNo(const ProtocolLine& line);
  void HandleForceAllyNo(const ProtocolLine& line);
  void HandleAddStartRect(const ProtocolLine& line);
  void HandleRemoveStartRect(const ProtocolLine& line);
  void HandleSetScriptTags(const ProtocolLine& line);
  // Logs that a battle line was ignored because its battle id did not read.
  void IgnoreBattleLine(const ProtocolLine& line);
  // The battle of that id closed (`listed`: its record, while it is still
  // listed): when it is the room the player is in or asked to join (a room
  // to rejoin only when it is that room's host and title), the room ends as
  // a kick ends it, and the player is told the host closed it.
  void EndClosedRoom(int battleId, const BattleInfo* listed);
  // The host re-opened the joined room as `battle` (the room of
  // `oldFounder`, when the new one names none): the room moves along, its
  // chat going on, and a player on the Room page sees it there.
  void FollowRehost(const BattleInfo& battle, const std::string& oldFounder);
  // The room is over (left, or gone after a relogin): its state goes, and
  // a player on its page sees the battle list.
  void ForgetRoom();
  // A room just entered: unless it is the room whose chat the room channel
  // holds, the channel is emptied and its chat serial is the room's.
  void StartRoomChat();
  // The room of the chat serial is remembered, by its host and title.
  void RememberChatRoom();
  // How the server's confirmation of a room came: the join the player
  // asked for, the room lost with the connection joined again, or a room
  // the server put the player in unasked.
  enum class RoomEntry { Asked, Rejoined, Forced };
  RoomEntry EntryInto(int battleId) const;
  // A room just confirmed: a player on the Room page sees it there, its
  // message field focused; a player on another page stays there, told of a
  // room joined again after a lost connection or one the server chose.
  // Nothing when the room was joined already (`fresh` false).
  void ShowEnteredRoom(int battleId, bool fresh, RoomEntry entry);

  // --- the own status -----------------------------------------------------------
  // The room's members rebuilt from who is mapped to the joined battle and
  // the last status heard for each; a colour is picked when none is set.
  void RebuildRoomMembers();
  // The server's view of the own room row becomes the local status.
  void ApplyOwnRoomStatus();
  // Moves the local team and ally to the lowest free ids when forced or when
  // they are out of range or held by another player.
  void AssignFreePlayerSlot(bool force);
  // The own room row takes the local ready, spectator, team and ally.
  void PutLocalStatusInOwnRow();
  // Sends MYBATTLESTATUS with the local status.
  void SendLocalBattleStatus();
  // Sends MYBATTLESTATUS with the local ready, side and colour and these values.
  void SendBattleStatusWith(bool spectator, int team, int ally);
  // Tells the host again when the local content changed the room's sync
  // value since the last status sent there.
  void ResendSyncIfChanged();
  // Asks the host for another team (or ally) for the user; the previous
  // values come back when the host refuses. Needs the login.
  void RequestTeamOrAllyEdit(bool team, int value);

  // A script password the server confirmed and that waits to be saved
  // (SaveConfirmedPassword) is saved once its time has come, or at once
  // (`now`: the program ends).
  void SaveHeldPassword(bool now = false);
  // Confirmed script passwords are saved at once at most kPasswordSaves
  // times in any kPasswordSaveSeconds.
  static constexpr size_t kPasswordSaves = 3;
  static constexpr double kPasswordSaveSeconds = 5.0;

  // --- the players of every battle ----------------------------------------------
  // A user gone offline is in no battle and has no status any more.
  void ForgetOfflineUser(const std::string& user);
  // Players and spectators of a battle, from who is mapped into it (the
  // room's member rows for the joined battle when nobody is), counted into
  // its listed record; true when the record was counted. The row is left
  // to a caller that updates it anyway.
  bool CountBattlePlayers(int battleId);

  // --- what the autohost changes in the room ------------------------------------
  // The host refused a team or ally edit: the previous values come back.
  void RestoreRefusedEdit();
  // A start-box split command rebuilds the start boxes as a preview.
  void ApplyStartBoxSplit(const std::string& text);
  // A skill a script tag reported, into the member rows of that user.
  void ApplySkill(const std::string& userName, double skill);

 private:
  // The joined battle when it is listed (while a rejoin waits, only as the
  // room's host and title), else null.
  const BattleInfo* JoinedBattle() const;
  // A listed battle of the room's id is the room: while a rejoin waits,
  // only when it is of the room's host and title (an unknown host and title
  // end the rejoin at the login).
  bool HoldsRoom(const BattleInfo& battle) const;
  // A room line's user was not kept, the room's tables being full: said
  // once a room on the Log page.
  void LogUserNotKept(const std::string& command, const std::string& user);
  // The room left for another or none: a user placed in it for being its
  // member, and listed nowhere, goes with it (all its users, when the battle
  // is not listed either), so rooms entered one after another leave nothing.
  void ReleaseLeftRoom(int battleId);
  // Saves the settings with a script password the server confirmed: at once
  // while fewer than kPasswordSaves were in the last kPasswordSaveSeconds,
  // else held until then (SaveHeldPassword), so a server confirming on every
  // line has the file written a few times every few seconds at the most.
  void SaveConfirmedPassword();
  // The current battle's game name, "" none.
  std::string CurrentGame() const;
  const std::vector<std::string>& CacheSides(const std::string& game, std::vector<std::string> sides,
                                             bool loaded) const;
  // The own member row of the room (exact own name), or null.
  BattleMember* OwnRoomRow();
  void ApplyOwnRoomRow(const BattleMember& member);
  // Another player (not a spectator; not the user when skipSelf) holds the
  // value in that field (team or ally).
  bool HeldByPlayer(int BattleMember::*field, int value, bool skipSelf) const;
  // The lowest team or ally id no such player holds; `current` clamped when
  // all sixteen are held.
  int LowestFreeId(int BattleMember::*field, int current, bool skipSelf) const;
  void ApplyForcedId(void (LocalStatus::*setLocal)(int), int BattleMember::*field, int value, const char* logText);
  // The side of that name (name keys compare) becomes the local side.
  void ApplyLocalSideName(const std::string& sideName);
  // The sync value the host is told: 1 when the room's engine, game and map
  // are all local, 2 otherwise.
  int LocalSyncStatus();
  // CountBattlePlayers, and the battle list model follows.
  void RecountBattlePlayers(int battleId);
  // Script tags of a listed battle changed in its record: its row follows.
  void ApplyScriptTags(int battleId, const std::vector<std::pair<std::string, std::string>>& changed);

  Wiring wiring_;
  int joinedBattleId_ = -1;
  int pendingBattleId_ = -1;
  bool hostAsked_ = false;
  bool rejoinPending_ = false;
  RoomIdentity identity_;
  double rejoinUntil_ = 0.0;
  RoomIdentity chatRoom_;
  uint64_t chatRoomSerial_ = 0;
  uint64_t lastChatRoomSerial_ = 0;
  // The rooms entered last, oldest first, with their chat serials.
  struct RememberedRoom {
    RoomIdentity identity;
    uint64_t serial = 0;
  };
  std::vector<RememberedRoom> chatRooms_;
  // The room the settings' script password was made for.
  RoomIdentity passwordRoom_;
  std::vector<StartRect> startRects_;
  mutable std::string sideListCacheKey_;
  mutable std::vector<std::string> sideListCache_;
  mutable bool sideListCacheValid_ = false;
  // The cached list was read with the library (LoadSides).
  mutable bool sideListLoaded_ = false;
  // A script tag past its bounds was said on the Log page this login.
  bool tagBoundLogged_ = false;
  // A user past the room's bounds was said on the Log page (once a room).
  bool userBoundLogged_ = false;
  // A start box of an ally team out of range was said on the Log page.
  bool startRectBoundLogged_ = false;
  // A JOINEDBATTLE of an unlisted user or battle was said on the Log page.
  bool unlistedJoinLogged_ = false;
  // When confirmed script passwords were saved in the last
  // kPasswordSaveSeconds; one waits to be saved.
  std::deque<double> passwordSaves_;
  bool passwordSaveHeld_ = false;
};

}  // namespace palvestrine
