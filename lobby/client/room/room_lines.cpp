// Server lines of the battle rooms: who enters and leaves which battle, the
// server's answers to the user's join, the members' battle status, the
// request for the local status, forced teams, start boxes and script tags.

#include <algorithm>
#include <utility>

#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"
#include "lobby/session/status_words.h"

using namespace palvestrine;

namespace {

// A battle id as the room lines carry it; -1 (no room) is never one.
bool ReadBattleId(const std::string& word, int& id) { return ReadIntWord(word, id) && id >= 0; }

BattleMember BareMember(const std::string& name, int rank) {
  BattleMember member;
  member.name = name;
  member.rank = rank;
  return member;
}

}  // namespace

void BattleRoom::HandleJoinedBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const std::string& user = line.args[1];
  const std::string own = wiring_.services->OwnName();
  const bool self = !own.empty() && user == own;
  // The player's room places its members whoever else the server names; a
  // server names users of other battles only once it has listed both the
  // user and the battle, so the others are only logged.
  const bool roomBattle = IsRoomBattle(battleId);
  if (!self && !roomBattle && (!wiring_.session->FindBattle(battleId) || !wiring_.session->FindUser(user))) {
    if (!std::exchange(unlistedJoinLogged_, true))
      wiring_.services->Log(line.command + " for " + user + " in battle " + line.args[0] +
                            " not kept: the user or the battle is not listed; such lines are only logged");
    return;
  }
  using Bound = UserBattleMap::Bound;
  if (!MapUser(user, battleId, self ? Bound::None : roomBattle ? Bound::Room : Bound::Both))
    return LogUserNotKept(line.command, user);

  if (self) {
    if (PendingBattleId() < 0 || PendingBattleId() == battleId) {
      const RoomEntry entry = EntryInto(battleId);
      // A lost room keeps its id until the rejoin: that counts as fresh.
      const bool fresh = entry == RoomEntry::Rejoined || JoinedBattleId() != battleId;
      Enter(battleId);
      if (fresh) StartRoomChat();
      RebuildRoomMembers();
      ShowEnteredRoom(battleId, fresh, entry);
    }
    if (line.args.size() > 2 && !line.args[2].empty()) {
      const std::string& password = line.args[2];
      BattleInfo* battle = wiring_.session->FindBattle(battleId);
      const RoomIdentity room = battle ? IdentityOf(*battle) : RoomIdentity{};
      Settings& settings = *wiring_.settings;
      // The same confirmation again stores and says nothing new.
      if (settings.last_battle_id != battleId || settings.last_script_password != password || passwordRoom_ != room) {
        settings.last_battle_id = battleId;
        settings.last_script_password = password;
        passwordRoom_ = room;
        SaveConfirmedPassword();
        wiring_.services->Log("server-confirmed script password received for battle " + std::to_string(battleId));
      }
      if (battle && battle->scriptPassword != password) {
        battle->scriptPassword = password;
        wiring_.model->FollowBattle(*wiring_.session, battleId);
      }
    }
  }

  if (battleId == HeardRoomId()) {
    const int rank = wiring_.session->FindUserRank(user);
    wiring_.session->UpsertBattleMember(BareMember(user, rank));
    if (BattleMember* last = FindLastMember(user)) {
      last->rank = rank;
      wiring_.session->UpsertBattleMember(*last);
    }
  }
  RecountBattlePlayers(battleId);
}

void BattleRoom::SaveConfirmedPassword() {
  const double now = wiring_.services->Now();
  while (!passwordSaves_.empty() && now - passwordSaves_.front() >= kPasswordSaveSeconds) passwordSaves_.pop_front();
  if (passwordSaves_.size() >= kPasswordSaves) {
    passwordSaveHeld_ = true;
    return;
  }
  passwordSaveHeld_ = false;
  passwordSaves_.push_back(now);
  wiring_.services->StoreSettings();
}

void BattleRoom::SaveHeldPassword(bool now) {
  if (!passwordSaveHeld_) return;
  if (now) passwordSaves_.clear();
  SaveConfirmedPassword();
}

void BattleRoom::HandleLeftBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const std::string& user = line.args[1];
  const std::string own = wiring_.services->OwnName();
  const bool inRoom = battleId == HeardRoomId();
  if (inRoom && user != own) {
    wiring_.chatNotice(ChatMessage{"battle", "system", user + " left the room", true, ClockTimeText()});
  }
  UnmapUserFrom(user, battleId);
  if (inRoom) wiring_.session->RemoveBattleMember(user);
  RecountBattlePlayers(battleId);
  if (inRoom && !own.empty() && user == own) ForgetRoom();
}

void BattleRoom::EndClosedRoom(int battleId, const BattleInfo* listed) {
  if (battleId < 0) return;
  // A room lost with the connection keeps an id that a restarted server may
  // have given another host's battle: only its own host's counts.
  const bool lostRoom = RejoinPending() && battleId == PendingBattleId() && listed && IdentityOf(*listed) == Identity();
  const bool room = !RejoinPending() && (battleId == JoinedBattleId() || battleId == PendingBattleId());
  if (!room && !lostRoom) return;
  const std::string title = listed && !listed->title.empty() ? " \"" + listed->title + "\"" : std::string();
  wiring_.services->Log("battle room " + std::to_string(battleId) + " closed by its host");
  wiring_.services->Notify(2, "Room closed",
                           "The host closed the room" + title + " (battle " + std::to_string(battleId) + ").");
  ForgetRoom();
}

void BattleRoom::ForgetRoom() {
  Reset();
  wiring_.session->battleMembers.clear();
  ClearStartRects();
  wiring_.autohost->Reset();
  wiring_.services->LeavePage(LobbyTab::Room, LobbyTab::Battles);
}

void BattleRoom::HandleJoinBattle(const ProtocolLine& line) {
  int battleId = -1;
  // A confirmation without a room id would leave a room page for no room.
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const RoomEntry entry = EntryInto(battleId);
  const bool fresh = entry == RoomEntry::Rejoined || JoinedBattleId() != battleId;
  Enter(battleId);
  if (fresh) StartRoomChat();
  const std::string hash = line.args.size() >= 2 ? line.args[1] : std::string();
  const std::string own = wiring_.services->OwnName();
  if (!own.empty()) MapUser(own, battleId, UserBattleMap::Bound::None);

  if (BattleInfo* battle = wiring_.session->FindBattle(battleId)) {
    if (!hash.empty() && hash != "*") battle->joinHashCode = hash;
    if (battleId == wiring_.settings->last_battle_id && ScriptPasswordFor(*battle)) {
      battle->scriptPassword = wiring_.settings->last_script_password;
    }
  }
  wiring_.model->FollowBattle(*wiring_.session, battleId);
  // The list's side panel shows the room's battle (after a restart the
  // list was filled again and selected another).
  wiring_.model->SelectId(battleId);

  wiring_.session->battleMembers.clear();
  ClearStartRects();
  SetEditAwaitingHost(false);
  // Requests made in the room the user was in before do not carry over.
  wiring_.autohost->Reset();
  RebuildRoomMembers();

  SetLocalReady(wiring_.settings->last_ready);
  SetLocalSpectator(wiring_.settings->last_spectator);
  SetStatusRequestPending(true);
  ShowEnteredRoom(battleId, fresh, entry);
  wiring_.services->Log("joined battle room " + line.args[0]);
}

void BattleRoom::FollowRehost(const BattleInfo& battle, const std::string& oldFounder) {
  const RoomIdentity old = Identity();
  Enter(battle.id);
  // The same host's room under a new id: its chat goes on, and so does its
  // script password.
  if (old.Known() && passwordRoom_ == old) passwordRoom_ = Identity();
  chatRoom_ = Identity();
  RememberChatRoom();
  const std::string own = wiring_.services->OwnName();
  if (!own.empty()) MapUser(own, battle.id, UserBattleMap::Bound::None);
  if (!battle.founder.empty()) MapUser(battle.founder, battle.id, UserBattleMap::Bound::None);
  wiring_.session->battleMembers.clear();
  ClearStartRects();
  RebuildRoomMembers();
  // The room page goes on showing it; a player elsewhere stays there.
  if (wiring_.services->ShownPage() == LobbyTab::Room) wiring_.services->EnterRoomPage();
  const std::string founder = battle.founder.empty() ? oldFounder : battle.founder;
  wiring_.services->Log("battle rehost detected for " + founder + ": switched room to battle " +
                        std::to_string(battle.id));
  wiring_.chatNotice(ChatMessage{"battle", "system", "battle rehosted by " + founder, true, ClockTimeText()});
}

BattleRoom::RoomEntry BattleRoom::EntryInto(int battleId) const {
  // Only the room a rejoin waits for is rejoined: the server may put the
  // player in another, also under the room's old id.
  if (PendingBattleId() != battleId) return RoomEntry::Forced;
  if (!RejoinPending()) return RoomEntry::Asked;
  const BattleInfo* listed = wiring_.session->FindBattle(battleId);
  return listed && HoldsRoom(*listed) ? RoomEntry::Rejoined : RoomEntry::Forced;
}

void BattleRoom::ShowEnteredRoom(int battleId, bool fresh, RoomEntry entry) {
  if (!fresh) return;
  const BattleInfo* battle = wiring_.session->FindBattle(battleId);
  const std::string room =
      "room " + std::to_string(battleId) + (battle && !battle->title.empty() ? " (" + battle->title + ")" : "");
  // Back in the room lost with the connection: the player stays where they
  // are (a line they are typing stays theirs), and is told.
  if (entry == RoomEntry::Rejoined) {
    wiring_.services->Notify(1, "Room rejoined", "Back in " + room + " after the reconnect.");
    return;
  }
  // The Room page shows the room entered, its message field focused; a
  // player on another page stays there.
  if (wiring_.services->ShownPage() == LobbyTab::Room) {
    wiring_.services->EnterRoomPage();
    return;
  }
  if (entry == RoomEntry::Forced)
    wiring_.services->Notify(1, "In a room", "The server put you in " + room + ": the Room page shows it.");
}

void BattleRoom::HandleJoinBattleFailed(const ProtocolLine& line) {
  const std::string reason = TextAfterWords(line);
  // A refusal of no join asked answers nothing: only logged, so that a
  // server's repeats cannot cover the toasts that matter.
  if (PendingBattleId() < 0 && !RejoinPending()) {
    wiring_.services->Log("join battle failed, no join asked: " + reason);
    return;
  }
  wiring_.services->Log("join battle failed: " + reason);
  const std::string which = PendingBattleId() >= 0 ? " battle " + std::to_string(PendingBattleId()) : "";
  wiring_.services->Notify(
      3, "Join refused",
      "The server refused to let you join" + which + ": " + (reason.empty() ? std::string("no reason given") : reason));
  if (JoinedBattleId() >= 0 && !RejoinPending()) {
    // The refused join left nothing: the room the player is in stays.
    SetPendingBattleId(-1);
    return;
  }
  // No room to show: a player on its page sees the battle list.
  ForgetRoom();
}

void BattleRoom::HandleForceQuitBattle(const ProtocolLine&) {
  if (JoinedBattleId() < 0) {
    wiring_.services->Log("removed from a battle room, while in none");
    return;
  }
  const std::string which = JoinedBattleId() >= 0 ? " of battle " + std::to_string(JoinedBattleId()) : "";
  wiring_.services->Log("removed from the battle room by its host");
  wiring_.services->Notify(3, "Removed from the room", "The host removed you from the room" + which + ".");
}

void BattleRoom::HandleOpenBattleFailed(const ProtocolLine& line) {
  const std::string reason = TextAfterWords(line);
  if (!std::exchange(hostAsked_, false)) {
    wiring_.services->Log("host battle failed, no battle asked for: " + reason);
    return;
  }
  wiring_.services->Log("host battle failed: " + reason);
  wiring_.services->Notify(
      3, "Hosting refused",
      "The server refused to open your battle: " + (reason.empty() ? std::string("no reason given") : reason));
}

void BattleRoom::HandleOpenBattle(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadBattleId(line.args[0], battleId)) return IgnoreBattleLine(line);
  const bool asked = hostAsked_;
  hostAsked_ = false;
  if (asked) SetPendingBattleId(battleId);
  HandleJoinBattle(line);
  if (asked) wiring_.services->ShowPage(LobbyTab::Room);
}

void BattleRoom::HandleClientBattleStatus(const ProtocolLine& line) {
  const std::string& userName = line.args[0];
  int word = 0;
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
  member.rank = wiring_.session->FindUserRank(userName);
  if (line.args.size() > 2) {
    int colour = -1;
    if (ReadIntWord(line.args[2], colour)) member.colour = colour < 0 ? colour : ColourFromWire(colour);
  }
  const bool isMember = wiring_.session->battleMembers.Contains(userName);
  const BattleMember* kept = RememberMember(userName, member, isMember || wiring_.services->IsSelf(userName));
  if (!kept) return LogUserNotKept(line.command, userName);
  member = *kept;
  SetUserSpectator(userName, member.spectator);

  const int mapped = BattleByUser().BattleOf(userName);
  const bool inRoom = mapped >= 0 && mapped == HeardRoomId();
  if (inRoom || isMember) wiring_.session->UpsertBattleMember(member);
  RecountBattlePlayers(mapped >= 0 ? mapped : JoinedBattleId());

  if (wiring_.services->IsSelf(userName)) {
    ApplyOwnRoomStatus();
    SetEditAwaitingHost(false);
  }
}

void BattleRoom::HandleRequestBattleStatus(const ProtocolLine&) {
  if (StatusRequestPending()) {
    SetLocalReady(wiring_.settings->last_ready);
    SetLocalSpectator(wiring_.settings->last_spectator);
  }
  if (!LocalSpectator()) AssignFreePlayerSlot(StatusRequestPending());
  SendLocalBattleStatus();
}

void BattleRoom::HandleForceTeamNo(const ProtocolLine& line) {
  const std::string& word =
      line.args.size() >= 2 && line.args[0] == wiring_.services->OwnName() ? line.args[1] : line.args[0];
  int team = -1;
  if (ReadIntWord(word, team) && team >= 0)
    ApplyForcedId(&LocalStatus::SetLocalTeam, &BattleMember::team, team, "local team forced to ");
}

void BattleRoom::HandleForceAllyNo(const ProtocolLine& line) {
  const std::string& word =
      line.args.size() >= 2 && line.args[0] == wiring_.services->OwnName() ? line.args[1] : line.args[0];
  int ally = -1;
  if (ReadIntWord(word, ally) && ally >= 0)
    ApplyForcedId(&LocalStatus::SetLocalAlly, &BattleMember::ally, ally, "local ally team forced to ");
}

void BattleRoom::HandleAddStartRect(const ProtocolLine& line) {
  int values[5];
  for (int i = 0; i < 5; ++i) {
    if (!ReadIntWord(line.args[static_cast<size_t>(i)], values[i])) return;
  }
  StartRect rect{values[0], std::clamp(values[1], 0, 200), std::clamp(values[2], 0, 200), std::clamp(values[3], 0, 200),
                 std::clamp(values[4], 0, 200)};
  if (!PutStartRect(rect) && !std::exchange(startRectBoundLogged_, true)) {
    wiring_.services->Log("ADDSTARTRECT for ally team " + line.args[0] + " ignored: a game has ally teams 0 to " +
                          std::to_string(kMaxAllyTeams - 1));
  }
}

void BattleRoom::HandleRemoveStartRect(const ProtocolLine& line) {
  int ally = -1;
  if (!ReadIntWord(line.args[0], ally)) ally = -1;
  RemoveStartRect(ally);
}

void BattleRoom::HandleSetScriptTags(const ProtocolLine& line) {
  static const std::string players = "game/players/";
  static const std::string side = "/side";
  static const std::string skill = "/skill";
  const std::string ownKey = NormalizeName(wiring_.services->OwnName());
  BattleInfo* battle = wiring_.session->FindBattle(JoinedBattleId());
  // What changed, for the list's copy: the battle itself is not copied again
  // for every line.
  std::vector<std::pair<std::string, std::string>> changed;
  for (const std::string& word : line.args) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) continue;
    if (equals > kMaxScriptTagKeyBytes || word.size() - equals - 1 > kMaxScriptTagValueBytes) {
      if (!std::exchange(tagBoundLogged_, true))
        wiring_.services->Log("a script tag's key or value is longer than " + std::to_string(kMaxScriptTagKeyBytes) +
                              " or " + std::to_string(kMaxScriptTagValueBytes) + " bytes; such tags are not kept");
      continue;
    }
    const std::string key = word.substr(0, equals);
    const std::string value = word.substr(equals + 1);
    if (battle && (battle->scriptTags.size() < kMaxScriptTags || battle->scriptTags.count(key))) {
      battle->scriptTags[key] = value;
      changed.emplace_back(key, value);
    }
    if (NormalizeName(key).find("autobalance") != std::string::npos) {
      if (IsTrueWord(value)) {
        wiring_.autohost->SetAutobalance(true);
      } else if (IsFalseWord(value)) {
        wiring_.autohost->SetAutobalance(false);
      }
    }
    if (key.compare(0, players.size(), players) != 0) continue;
    auto endsWith = [&](const std::string& tail) {
      return key.size() > players.size() + tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(side)) {
      const std::string player = key.substr(players.size(), key.size() - players.size() - side.size());
      if (NormalizeName(player) == ownKey) ApplyLocalSideName(value);
    } else if (endsWith(skill)) {
      const std::string player = key.substr(players.size(), key.size() - players.size() - skill.size());
      double parsed = 0;
      if (ParseSkillValue(value, parsed)) ApplySkill(player, parsed);
    }
  }
  // The list's copy follows too, so the room page and the list agree.
  if (!changed.empty()) ApplyScriptTags(JoinedBattleId(), changed);
}

void BattleRoom::ApplyScriptTags(int battleId, const std::vector<std::pair<std::string, std::string>>& changed) {
  if (!wiring_.model->SetScriptTags(wiring_.session->BattlePosition(battleId), battleId, changed)) {
    wiring_.model->FollowBattle(*wiring_.session, battleId);
  }
}

void BattleRoom::LogUserNotKept(const std::string& command, const std::string& user) {
  if (std::exchange(userBoundLogged_, true)) return;
  wiring_.services->Log(command + " for " + user + " not kept: a room keeps at most " +
                        std::to_string(kMaxRoomMembers) + " members, " + std::to_string(kMaxLooseStatuses) +
                        " statuses of users in no battle and " + std::to_string(kMaxStatuses) +
                        " in all; further ones are not kept");
}

void BattleRoom::IgnoreBattleLine(const ProtocolLine& line) {
  wiring_.services->Log("ignored " + line.command + " line without a valid battle id");
}
