// Server lines of the battle rooms: who enters and leaves which battle, the
// server's answers to the user's join, the members' battle status, the
// request for the local status, forced teams, start boxes and script tags.

#include <algorithm>

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"
#include "lobby/session/status_words.h"

using namespace palvestrine;

namespace {

// A battle id as the room lines carry it; -1 (no room) is never one.
bool ReadBattleId(const std::string& word, int& id) { return ReadIntWord(word, id) && id >= 0; }

// Only name and rank are filled in. Every other field keeps its BattleMember default until a
// battle status for the user is known.
BattleMember BareMember(const std::string& name, int rank) {
  BattleMember member;
  member.name = name;
  member.rank = rank;
  return member;
}

}  // namespace

// Words are the battle id, the user and sometimes a script password. The user is mapped to the
// battle whichever battle it is; the room's own state changes only for the user's own join or for
// the joined battle.
void PalvestrineWindow::HandleJoinedBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const std::string& user = line.args[1];
  client.room.battleByUser.Set(user, battleId);

  const std::string own = OwnName();
  if (!own.empty() && user == own) {
    // With no join pending (-1) any id is accepted as the room; with one pending, only that id is.
    // While 7 is pending, an own line for 9 still updates battleByUser but leaves joinedBattleId
    // alone.
    if (client.room.pendingBattleId < 0 || client.room.pendingBattleId == battleId) {
      client.room.joinedBattleId = battleId;
      client.room.pendingBattleId = -1;
      client.room.rejoinPending = false;
      RebuildRoomMembers();
      SwitchToRoomPage();
    }
    // Id and password are saved as a pair, because HandleJoinBattle gives the saved password to a
    // battle only if its id equals last_battle_id.
    if (line.args.size() > 2 && !line.args[2].empty()) {
      client.settings.last_battle_id = battleId;
      client.settings.last_script_password = line.args[2];
      SaveSettings(client.settings);
      if (BattleInfo* battle = FindListedBattle(battleId)) battle->scriptPassword = line.args[2];
      SyncBattleRow(battleId);
      AppendLog("server-confirmed script password received for battle " + std::to_string(battleId), false);
    }
  }

  // This also covers the user's own join, since joinedBattleId may have been set just above.
  if (battleId == client.room.joinedBattleId) {
    const int rank = client.lobbyState.FindUserRank(user);
    // The bare entry puts the user in the list at once. If an earlier status was remembered, that
    // fuller member follows it, with its rank brought up to date first.
    client.lobbyState.UpsertBattleMember(BareMember(user, rank));
    const auto last = client.room.lastMemberByUser.find(user);
    if (last != client.room.lastMemberByUser.end()) {
      last->second.rank = rank;
      client.lobbyState.UpsertBattleMember(last->second);
    }
  }
  RecountBattlePlayers(battleId);
}

void PalvestrineWindow::HandleLeftBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const std::string& user = line.args[1];
  const std::string own = OwnName();
  // Decided once, before the reset below, so that each step judges by the room as it was when the
  // line arrived.
  const bool inRoom = battleId == client.room.joinedBattleId;
  if (inRoom && user != own) {
    const ChatMessage notice{"battle", "system", user + " left the room", true, ClockTimeText()};
    AppendToHistory(client.chatMessages, notice);
    client.lobbyState.AppendChatMessage(notice);
  }
  // The mapping goes only if it still names this battle: a leave line for 5 must not erase a user
  // who has since been mapped to 8.
  if (client.room.battleByUser.BattleOf(user) == battleId) client.room.battleByUser.Erase(user);
  if (inRoom) client.lobbyState.RemoveBattleMember(user);
  RecountBattlePlayers(battleId);
  // The user's own leave drops the whole room state, autohost requests included, and shows the
  // battle list. It comes last because the steps above deal with the room as it was.
  if (inRoom && !own.empty() && user == own) {
    client.room.Reset();
    client.lobbyState.battleMembers.clear();
    client.room.startRects.clear();
    client.autohost.Reset();
    activeTab = LobbyTab::Battles;
  }
}

// Confirms the user's own join. The id becomes the room first, then whatever belonged to an
// earlier room is emptied, and only then are the members rebuilt and the page shown.
void PalvestrineWindow::HandleJoinBattle(const ProtocolLine& line) {
  int battleId = -1;
  // A confirmation without a room id would leave a room page for no room.
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  client.room.joinedBattleId = battleId;
  const std::string hash = line.args.size() >= 2 ? line.args[1] : std::string();
  const std::string own = OwnName();
  if (!own.empty()) client.room.battleByUser.Set(own, battleId);
  client.room.pendingBattleId = -1;

  if (BattleInfo* battle = FindListedBattle(battleId)) {
    // An empty hash or "*" brings no code, so the one already stored is kept.
    if (!hash.empty() && hash != "*") battle->joinHashCode = hash;
    if (battleId == client.settings.last_battle_id && !client.settings.last_script_password.empty()) {
      battle->scriptPassword = client.settings.last_script_password;
    }
  }
  SyncBattleRow(battleId);

  // Members and start boxes belong to one room, so they are emptied before the list is rebuilt for
  // the new one.
  client.lobbyState.battleMembers.clear();
  client.room.startRects.clear();
  client.room.rejoinPending = false;
  client.room.editAwaitingHost = false;
  // Requests made in the room the user was in before do not carry over.
  client.autohost.Reset();
  RebuildRoomMembers();

  client.room.localReady = client.settings.last_ready;
  client.room.localSpectator = client.settings.last_spectator;
  // Tells HandleRequestBattleStatus that the next request belongs to a fresh join, so it takes the
  // saved ready and spectator choices again.
  client.room.statusRequestPending = true;
  SwitchToRoomPage();
  AppendLog("joined battle room " + line.args[0], false);
}

void PalvestrineWindow::HandleJoinBattleFailed(const ProtocolLine& line) {
  AppendLog("join battle failed: " + TextAfterWords(line, 0), false);
  client.room.Reset();
  client.autohost.Reset();
  client.lobbyState.battleMembers.clear();
  client.room.startRects.clear();
}

// Builds a whole member from the packed status word and remembers it even for users outside the
// room, so HandleJoinedBattle can show a later arrival with its last known status.
void PalvestrineWindow::HandleClientBattleStatus(const ProtocolLine& line) {
  const std::string& userName = line.args[0];
  int word = 0;
  // An unreadable word counts as 0, so the line still produces a member instead of being dropped.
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
  member.rank = client.lobbyState.FindUserRank(userName);
  if (line.args.size() > 2) {
    int colour = -1;
    // A negative colour stays unconverted and is treated below as not given, which lets the last
    // known colour take its place.
    if (ReadIntWord(line.args[2], colour)) member.colour = colour < 0 ? colour : ColourFromWire(colour);
  }
  const auto last = client.room.lastMemberByUser.find(userName);
  if (last != client.room.lastMemberByUser.end()) {
    // The line carries no skill, so it is taken over from the remembered member before that entry
    // is overwritten; otherwise each status would lose it.
    member.skill = last->second.skill;
    if (member.colour < 0) member.colour = last->second.colour;
    last->second = member;
  } else {
    client.room.lastMemberByUser.emplace(userName, member);
  }
  client.room.lastMemberNames.Add(userName);
  client.room.battleByUser.SetSpectator(userName, member.spectator);

  const int mapped = client.room.battleByUser.BattleOf(userName);
  // The first test matters because -1 means no room: without it, a user mapped to no battle could
  // match a client that has joined none.
  const bool inRoom = client.room.joinedBattleId >= 0 && mapped == client.room.joinedBattleId;
  const bool isMember = client.lobbyState.battleMembers.Contains(userName);
  // Someone already in the member list is updated even when battleByUser does not place them in
  // the room.
  if (inRoom || isMember) client.lobbyState.UpsertBattleMember(member);
  RecountBattlePlayers(mapped >= 0 ? mapped : client.room.joinedBattleId);

  // Either the login name or the username in the settings marks the line as the user's own. Such a
  // line also ends the wait that editAwaitingHost stands for.
  if (userName == client.lobbyState.loginName || userName == client.settings.username) {
    ApplyOwnRoomStatus();
    client.room.editAwaitingHost = false;
  }
}

// While a fresh join is pending the saved choices apply; later requests keep the room's current
// ones. A slot is sought before the status is sent, and a spectator skips that step.
void PalvestrineWindow::HandleRequestBattleStatus(const ProtocolLine&) {
  if (client.room.statusRequestPending) {
    client.room.localReady = client.settings.last_ready;
    client.room.localSpectator = client.settings.last_spectator;
  }
  if (!client.room.localSpectator) AssignFreePlayerSlot(client.room.statusRequestPending);
  SendLocalBattleStatus();
}

void PalvestrineWindow::HandleForceTeamNo(const ProtocolLine& line) {
  // The number may come alone or after the user's own name: for Ann, both "3" and "Ann 3" give 3.
  // With "Bob 3" the word read is "Bob", which is no number, so nothing is applied.
  const std::string& word = line.args.size() >= 2 && line.args[0] == OwnName() ? line.args[1] : line.args[0];
  int team = -1;
  if (ReadIntWord(word, team) && team >= 0) ApplyForcedTeam(team);
}

// Takes the same two forms as HandleForceTeamNo; a negative or unreadable number leaves the ally
// unchanged.
void PalvestrineWindow::HandleForceAllyNo(const ProtocolLine& line) {
  const std::string& word = line.args.size() >= 2 && line.args[0] == OwnName() ? line.args[1] : line.args[0];
  int ally = -1;
  if (ReadIntWord(word, ally) && ally >= 0) ApplyForcedAlly(ally);
}

void PalvestrineWindow::HandleAddStartRect(const ProtocolLine& line) {
  int values[5];
  for (int i = 0; i < 5; ++i) {
    // One unreadable word drops the whole line before the stored boxes are touched.
    if (!ReadIntWord(line.args[static_cast<size_t>(i)], values[i])) return;
  }
  // The four coordinates are held to 0..200, so -5 becomes 0 and 250 becomes 200. The ally number
  // is kept as sent.
  StartRect rect{values[0], std::clamp(values[1], 0, 200), std::clamp(values[2], 0, 200),
                 std::clamp(values[3], 0, 200), std::clamp(values[4], 0, 200)};
  // An ally has at most one box, so the new one replaces the old instead of joining it.
  client.room.startRects.erase(std::remove_if(client.room.startRects.begin(), client.room.startRects.end(),
                                  [&](const StartRect& r) { return r.ally == rect.ally; }),
                   client.room.startRects.end());
  client.room.startRects.push_back(rect);
}

void PalvestrineWindow::HandleRemoveStartRect(const ProtocolLine& line) {
  int ally = -1;
  if (!ReadIntWord(line.args[0], ally)) ally = -1;
  client.room.startRects.erase(
      std::remove_if(client.room.startRects.begin(), client.room.startRects.end(), [&](const StartRect& r) { return r.ally == ally; }),
      client.room.startRects.end());
}

// Each key=value word can serve several ends: it is stored with the joined battle, may switch the
// autobalance state, and may set the user's side or a player's skill.
void PalvestrineWindow::HandleSetScriptTags(const ProtocolLine& line) {
  static const std::string players = "game/players/";
  static const std::string side = "/side";
  static const std::string skill = "/skill";
  const std::string ownKey = NormalizeName(OwnName());
  BattleInfo* battle = FindListedBattle(client.room.joinedBattleId);
  // What changed, for the list's copy: the battle itself is not copied again
  // for every line.
  std::vector<std::pair<std::string, std::string>> changed;
  for (const std::string& word : line.args) {
    // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". Words without one
    // are skipped.
    const size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    // At the limit new keys are no longer stored, but known keys still take new values. The steps
    // below read the word either way.
    if (battle && (battle->scriptTags.size() < kMaxScriptTags || battle->scriptTags.count(key))) {
      battle->scriptTags[key] = value;
      changed.emplace_back(key, value);
    }
    if (NormalizeName(key).find("autobalance") != std::string::npos) {
      // A value that is neither a true word nor a false word leaves the known state as it was.
      if (IsTrueWord(value)) {
        client.autohost.autobalanceOn = true;
      } else if (IsFalseWord(value)) {
        client.autohost.autobalanceOn = false;
      }
    }
    if (key.compare(0, players.size(), players) != 0) continue;
    auto endsWith = [&](const std::string& tail) {
      // The size test demands at least one character of player name: "game/players//side" has 18
      // characters, exactly prefix plus tail, and is refused.
      return key.size() > players.size() + tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(side)) {
      // From the 21 characters of "game/players/ann/side", the prefix's 13 and the tail's 5 are
      // taken off, leaving "ann".
      const std::string player = key.substr(players.size(), key.size() - players.size() - side.size());
      if (NormalizeName(player) == ownKey) ApplyLocalSideName(value);
    } else if (endsWith(skill)) {
      const std::string player = key.substr(players.size(), key.size() - players.size() - skill.size());
      double parsed = 0;
      if (ParseSkillValue(value, parsed)) ApplySkillToUsers(player, parsed);
    }
  }
  // The list's copy follows too, so the room page and the list agree.
  if (!changed.empty() && !client.battleList.SetScriptTags(client.lobbyState.BattlePosition(client.room.joinedBattleId), client.room.joinedBattleId, changed))
    SyncBattleRow(client.room.joinedBattleId);
}
