// Server lines of the battle rooms: who enters and leaves which battle, the
// server's answers to the user's join, the members' battle status, the
// request for the local status, forced teams, start boxes and script tags.

#include <algorithm>

#include "lobby/client/lobby_client.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"
#include "lobby/session/status_words.h"

using namespace palvestrine;

namespace {

// A battle id as the room lines carry it; -1 (no room) is never one.
bool ReadBattleId(const std::string& word, int& id) { return ReadIntWord(word, id) && id >= 0; }

// The fields of the battle status keep their defaults, by which the room can tell that no status
// was heard yet.
BattleMember BareMember(const std::string& name, int rank) {
  BattleMember member;
  member.name = name;
  member.rank = rank;
  return member;
}

}  // namespace

// Maps the user first, then handles the own join, then the row in the joined room, so that rows
// and counts are made from the new mapping.
void LobbyClient::HandleJoinedBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const std::string& user = line.args[1];
  room.MapUser(user, battleId);

  const std::string own = OwnName();
  if (!own.empty() && user == own) {
    // While a join to battle 7 is pending, an own notice for battle 5 does not switch the room; it
    // still updates the mapping.
    if (room.PendingBattleId() < 0 || room.PendingBattleId() == battleId) {
      room.Enter(battleId);
      RebuildRoomMembers();
      EnterRoomPage();
    }
    // The password is stored together with its battle id, because HandleJoinBattle reuses it only
    // for that same battle.
    if (line.args.size() > 2 && !line.args[2].empty()) {
      settings.last_battle_id = battleId;
      settings.last_script_password = line.args[2];
      StoreSettings();
      if (BattleInfo* battle = FindListedBattle(battleId)) battle->scriptPassword = line.args[2];
      SyncBattleRow(battleId);
      AppendLog("server-confirmed script password received for battle " + std::to_string(battleId), false);
    }
  }

  if (battleId == room.JoinedBattleId()) {
    const int rank = lobbyState.FindUserRank(user);
    // The bare row makes the user appear even if no status was ever heard. A remembered status
    // then replaces it, with the rank refreshed first since the stored one may be out of date.
    lobbyState.UpsertBattleMember(BareMember(user, rank));
    if (BattleMember* last = room.FindLastMember(user)) {
      last->rank = rank;
      lobbyState.UpsertBattleMember(*last);
    }
  }
  RecountBattlePlayers(battleId);
}

void LobbyClient::HandleLeftBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const std::string& user = line.args[1];
  const std::string own = OwnName();
  // Taken before anything is changed; the notice, the row and the own leave below all depend on
  // it.
  const bool inRoom = battleId == room.JoinedBattleId();
  if (inRoom && user != own) {
    const ChatMessage notice{"battle", "system", user + " left the room", true, ClockTimeText()};
    AppendChatLog(notice);
    lobbyState.AppendChatMessage(notice);
  }
  room.UnmapUserFrom(user, battleId);
  if (inRoom) lobbyState.RemoveBattleMember(user);
  RecountBattlePlayers(battleId);
  // The room is forgotten after the recount, which can fall back on the rows of the joined battle.
  if (inRoom && !own.empty() && user == own) {
    ForgetRoom();
    ShowPage(LobbyTab::Battles);
  }
}

// The room's chat lines stay; they are cleared when a different battle is joined.
void LobbyClient::ForgetRoom() {
  room.Reset();
  lobbyState.battleMembers.clear();
  room.ClearStartRects();
  autohost.Reset();
}

// The server's yes to the user's join. The room is entered and the own user mapped before the
// members are rebuilt, so the rebuild works on the new battle and finds the own user in it.
void LobbyClient::HandleJoinBattle(const ProtocolLine& line) {
  int battleId = -1;
  // A confirmation without a room id would leave a room page for no room.
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  room.Enter(battleId);
  // Joining the same battle again keeps its chat.
  if (battleId != room.ChatBattleId()) {
    // The counter of lines added goes on: the room page tells the lines that
    // arrived since it last drew by it, and one reset to the old count would
    // leave the last room's lines on screen.
    if (LobbyChannel* chat = lobbyState.FindChannel("battle")) chat->messages.clear();
    room.SetChatBattleId(battleId);
  }
  const std::string hash = line.args.size() >= 2 ? line.args[1] : std::string();
  const std::string own = OwnName();
  if (!own.empty()) room.MapUser(own, battleId);

  if (BattleInfo* battle = FindListedBattle(battleId)) {
    // An empty hash or "*" leaves the one already known in place.
    if (!hash.empty() && hash != "*") battle->joinHashCode = hash;
    // A password stored for another battle must not be put on this one.
    if (battleId == settings.last_battle_id && !settings.last_script_password.empty()) {
      battle->scriptPassword = settings.last_script_password;
    }
  }
  SyncBattleRow(battleId);

  lobbyState.battleMembers.clear();
  room.ClearStartRects();
  room.SetEditAwaitingHost(false);
  // Requests made in the room the user was in before do not carry over.
  autohost.Reset();
  RebuildRoomMembers();

  // The saved choices become the local status, and the pending mark makes ApplyOwnRoomRow hold on
  // to them until the server echoes both. Without the mark, the first status line with other
  // values would overwrite them.
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
  room.SetStatusRequestPending(true);
  EnterRoomPage();
  AppendLog("joined battle room " + line.args[0], false);
}

void LobbyClient::HandleJoinBattleFailed(const ProtocolLine& line) {
  const std::string reason = TextAfterWords(line, 0);
  AppendLog("join battle failed: " + reason, false);
  // Put together before room.Reset, while the pending id can still be read.
  const std::string which = room.PendingBattleId() >= 0 ? " battle " + std::to_string(room.PendingBattleId()) : "";
  Notify(
      3, "Join refused",
      "The server refused to let you join" + which + ": " + (reason.empty() ? std::string("no reason given") : reason));
  // No room to show: the player stays with the battle list.
  if (ShownPage() == LobbyTab::Room) ShowPage(LobbyTab::Battles);
  room.Reset();
  autohost.Reset();
  lobbyState.battleMembers.clear();
  room.ClearStartRects();
}

// Tells the user and changes no room state; the room is cleared in HandleLeftBattle when the own
// leave is announced.
void LobbyClient::HandleForceQuitBattle(const ProtocolLine&) {
  const std::string which = room.JoinedBattleId() >= 0 ? " of battle " + std::to_string(room.JoinedBattleId()) : "";
  AppendLog("removed from the battle room by its host", false);
  Notify(3, "Removed from the room", "The host removed you from the room" + which + ".");
}

void LobbyClient::HandleOpenBattleFailed(const ProtocolLine& line) {
  const std::string reason = TextAfterWords(line, 0);
  AppendLog("host battle failed: " + reason, false);
  Notify(3, "Hosting refused",
         "The server refused to open your battle: " + (reason.empty() ? std::string("no reason given") : reason));
}

// Turns one status line into a member, remembers it for whichever battle the user is in, and
// updates the row when it concerns the joined room.
void LobbyClient::HandleClientBattleStatus(const ProtocolLine& line) {
  const std::string& userName = line.args[0];
  int word = 0;
  // An unreadable status word is taken as 0 and the line is still handled.
  if (!ReadIntWord(line.args[1], word)) word = 0;
  const BattleStatus status = BattleStatus::FromWord(static_cast<uint32_t>(word));
  BattleMember member;
  member.name = userName;
  member.ready = status.ready;
  member.team = status.team;
  member.ally = status.ally;
  member.spectator = !status.player;
  member.handicap = status.handicap;
  member.sync = status.sync;
  member.side = status.side;
  member.rank = lobbyState.FindUserRank(userName);
  if (line.args.size() > 2) {
    int colour = -1;
    // A negative colour is passed on unconverted: it means none was named, and RememberMember then
    // keeps the colour known before.
    if (ReadIntWord(line.args[2], colour)) member.colour = colour < 0 ? colour : ColourFromWire(colour);
  }
  member = room.RememberMember(userName, member);
  room.SetUserSpectator(userName, member.spectator);

  const int mapped = room.BattleByUser().BattleOf(userName);
  const bool inRoom = room.JoinedBattleId() >= 0 && mapped == room.JoinedBattleId();
  const bool isMember = lobbyState.battleMembers.Contains(userName);
  // A user who has a row but is not mapped to the room is updated too.
  if (inRoom || isMember) lobbyState.UpsertBattleMember(member);
  // For an unmapped user the joined room is recounted, as the row just updated may belong to it.
  RecountBattlePlayers(mapped >= 0 ? mapped : room.JoinedBattleId());

  if (IsSelf(userName)) {
    // Reads the own row, so it has to follow the update above. Whatever the line says about team
    // and ally, it answers the user's edit and the next one may be made.
    ApplyOwnRoomStatus();
    room.SetEditAwaitingHost(false);
  }
}

// For the first request after a join, the saved choices are put back and a new team and ally are
// forced. Later requests keep the slot unless another player holds it. A spectator needs no slot,
// but the status is sent either way.
void LobbyClient::HandleRequestBattleStatus(const ProtocolLine&) {
  if (room.StatusRequestPending()) {
    room.SetLocalReady(settings.last_ready);
    room.SetLocalSpectator(settings.last_spectator);
  }
  if (!room.LocalSpectator()) AssignFreePlayerSlot(room.StatusRequestPending());
  SendLocalBattleStatus();
}

void LobbyClient::HandleForceTeamNo(const ProtocolLine& line) {
  // The line comes as a name and a number or as the number alone. When the name is not the own
  // one, the first word is read as the number, so a line about another user fails to parse and is
  // ignored.
  const std::string& word = line.args.size() >= 2 && line.args[0] == OwnName() ? line.args[1] : line.args[0];
  int team = -1;
  if (ReadIntWord(word, team) && team >= 0) ApplyForcedTeam(team);
}

void LobbyClient::HandleForceAllyNo(const ProtocolLine& line) {
  // Read in the same two forms as the forced team; a negative number is ignored as well.
  const std::string& word = line.args.size() >= 2 && line.args[0] == OwnName() ? line.args[1] : line.args[0];
  int ally = -1;
  if (ReadIntWord(word, ally) && ally >= 0) ApplyForcedAlly(ally);
}

void LobbyClient::HandleAddStartRect(const ProtocolLine& line) {
  int values[5];
  for (int i = 0; i < 5; ++i) {
    // One unreadable number drops the whole box, so a half-read one is not stored.
    if (!ReadIntWord(line.args[static_cast<size_t>(i)], values[i])) return;
  }
  // The four edges are held to 0..200, so 250 becomes 200 and -5 becomes 0. The first value, the
  // ally, is taken as it comes.
  StartRect rect{values[0], std::clamp(values[1], 0, 200), std::clamp(values[2], 0, 200), std::clamp(values[3], 0, 200),
                 std::clamp(values[4], 0, 200)};
  room.PutStartRect(rect);
}

void LobbyClient::HandleRemoveStartRect(const ProtocolLine& line) {
  int ally = -1;
  if (!ReadIntWord(line.args[0], ally)) ally = -1;
  room.RemoveStartRect(ally);
}

// Each word is a key=value tag. It is stored with the joined battle, if that is listed, and tags
// for autobalance, the own side and skills are acted on as well, even when the battle is not
// listed.
void LobbyClient::HandleSetScriptTags(const ProtocolLine& line) {
  static const std::string players = "game/players/";
  static const std::string side = "/side";
  static const std::string skill = "/skill";
  const std::string ownKey = NormalizeName(OwnName());
  BattleInfo* battle = FindListedBattle(room.JoinedBattleId());
  // What changed, for the list's copy: the battle itself is not copied again
  // for every line.
  std::vector<std::pair<std::string, std::string>> changed;
  for (const std::string& word : line.args) {
    // Split at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c".
    const size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    // At the limit new keys are refused, while keys already present still take new values.
    if (battle && (battle->scriptTags.size() < kMaxScriptTags || battle->scriptTags.count(key))) {
      battle->scriptTags[key] = value;
      changed.emplace_back(key, value);
    }
    if (NormalizeName(key).find("autobalance") != std::string::npos) {
      // A value that is neither a true nor a false word leaves the autobalance as it was.
      if (IsTrueWord(value)) {
        autohost.SetAutobalance(true);
      } else if (IsFalseWord(value)) {
        autohost.SetAutobalance(false);
      }
    }
    if (key.compare(0, players.size(), players) != 0) continue;
    auto endsWith = [&](const std::string& tail) {
      // The key must be longer than prefix and tail together, so the name between them is not
      // empty: "game/players//side" has 18 characters, exactly 13 + 5, and is refused.
      return key.size() > players.size() + tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(side)) {
      // For "game/players/abc/side" this takes 21 - 13 - 5 = 3 characters from position 13, "abc".
      const std::string player = key.substr(players.size(), key.size() - players.size() - side.size());
      // The tag of another player's side is stored above but not applied; the side in that
      // player's row comes with the status line.
      if (NormalizeName(player) == ownKey) ApplyLocalSideName(value);
    } else if (endsWith(skill)) {
      const std::string player = key.substr(players.size(), key.size() - players.size() - skill.size());
      double parsed = 0;
      // A value that does not parse leaves the known skill untouched.
      if (ParseSkillValue(value, parsed)) ApplySkillToUsers(player, parsed);
    }
  }
  // The list's copy follows too, so the room page and the list agree.
  if (!changed.empty() &&
      !battleList.SetScriptTags(lobbyState.BattlePosition(room.JoinedBattleId()), room.JoinedBattleId(), changed))
    SyncBattleRow(room.JoinedBattleId());
}
