// The joined room's members and the local battle status: rebuilding the
// member rows, counting players, taking the server's view of the own row,
// choosing a free team and ally, forced values and the user's own edits.

#include <algorithm>
#include <iterator>

#include "lobby/client/colour_palette.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

namespace {

bool HasNoStatus(const BattleMember& member) {
  return member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready;
}

}  // namespace

BattleMember* LobbyClient::OwnRoomRow() {
  const std::string own = OwnName();
  return own.empty() ? nullptr : lobbyState.battleMembers.Find(own);
}

void LobbyClient::PutLocalStatusInOwnRow() {
  if (BattleMember* own = OwnRoomRow()) {
    own->ready = room.localReady;
    own->spectator = room.localSpectator;
    own->team = room.localTeam;
    own->ally = room.localAlly;
  }
}

void LobbyClient::SendLocalBattleStatus() { SendBattleStatusWith(room.localSpectator, room.localTeam, room.localAlly); }

void LobbyClient::SendBattleStatusWith(bool spectator, int team, int ally) {
  room.sentSync = LocalSyncStatus();
  Send(BuildMyBattleStatusCommand(room.localReady, spectator, team, ally, room.localSide, room.localColour,
                                  room.sentSync));
}

int LobbyClient::LocalSyncStatus() {
  const int battleId = room.joinedBattleId >= 0 ? room.joinedBattleId : room.pendingBattleId;
  const BattleInfo* battle = FindListedBattle(battleId);
  return battle && battle->syncState == SyncStateReady ? 1 : 2;
}

void LobbyClient::ResendSyncIfChanged() {
  if (room.joinedBattleId < 0 || room.sentSync == 0 || !lobbyState.connected || !lobbyState.loggedIn) return;
  if (LocalSyncStatus() == room.sentSync) return;
  AppendLog(std::string("battle sync status changed: ") + (room.sentSync == 2 ? "synced" : "unsynced"), false);
  SendLocalBattleStatus();
}

void LobbyClient::RebuildRoomMembers() {
  lobbyState.battleMembers.clear();
  if (room.joinedBattleId < 0) return;
  auto addMember = [&](const std::string& userName) {
    const auto last = room.lastMemberByUser.find(userName);
    BattleMember member = last != room.lastMemberByUser.end() ? last->second : BattleMember{};
    member.name = userName;
    member.rank = lobbyState.FindUserRank(userName);
    lobbyState.UpsertBattleMember(member);
  };
  for (const std::string& userName : room.battleByUser.UsersIn(room.joinedBattleId)) addMember(userName);
  const std::string own = OwnName();
  if (!own.empty() && room.battleByUser.BattleOf(own) != room.joinedBattleId) {
    room.battleByUser.Set(own, room.joinedBattleId);
    addMember(own);
  }
  if (room.localColour < 0) {
    std::vector<int> used;
    for (const BattleMember& member : lobbyState.battleMembers) {
      if (member.name != own && member.colour >= 0) used.push_back(member.colour);
    }
    room.localColour = LobbyColourPalette[0];
    for (const int colour : LobbyColourPalette) {
      if (std::find(used.begin(), used.end(), colour) == used.end()) {
        room.localColour = colour;
        break;
      }
    }
  }
}

void LobbyClient::RecountBattlePlayers(int battleId) {
  if (CountBattlePlayers(battleId)) SyncBattleRow(battleId);
}

bool LobbyClient::CountBattlePlayers(int battleId) {
  if (battleId < 0) return false;
  const UserBattleMap::Counts counts = room.battleByUser.CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
  if (players + spectators == 0 && battleId == room.joinedBattleId) {
    unknown = 0;
    for (const BattleMember& member : lobbyState.battleMembers) ++(member.spectator ? spectators : players);
  }
  if (players + spectators == 0) return false;
  BattleInfo* battle = FindListedBattle(battleId);
  if (!battle) return false;
  if (unknown > 0) {
    // Users whose status was never heard here (the founder, the rooms the
    // user is not in) may be spectators, and the join notices seen may not
    // be all: the server's spectator count stands, and the players are the
    // rest of the users seen.
    const int total = players + spectators;
    spectators = std::max(battle->spectatorCount, spectators);
    players = std::max(players - unknown, total - spectators);
  }
  battle->playerCount = players;
  battle->spectatorCount = spectators;
  return true;
}

void LobbyClient::ApplyOwnRoomStatus() {
  if (const BattleMember* own = OwnRoomRow()) {
    // A row made from a bare "joined" notice says nothing about the status.
    if (!HasNoStatus(*own)) ApplyOwnRoomRow(BattleMember(*own), true);
  }
}

void LobbyClient::ApplyOwnRoomRow(const BattleMember& member, bool log) {
  const int team = room.localTeam, ally = room.localAlly, side = room.localSide, colour = room.localColour;
  const bool ready = room.localReady, spectator = room.localSpectator;
  if (!room.statusRequestPending) {
    room.localReady = member.ready;
    room.localSpectator = member.spectator;
  } else if (member.ready == settings.last_ready && member.spectator == settings.last_spectator) {
    room.localReady = member.ready;
    room.localSpectator = member.spectator;
    room.statusRequestPending = false;
  } else {
    // The requested status stays until the server echoes it.
    room.localReady = settings.last_ready;
    room.localSpectator = settings.last_spectator;
  }
  room.localTeam = member.team;
  room.localAlly = member.ally;
  if (member.colour > 0) room.localColour = member.colour;
  if (member.side >= 0) {
    if (!room.sideChangePending) {
      room.localSide = member.side;
    } else if (member.side == room.pendingSideIndex) {
      room.localSide = member.side;
      room.sideChangePending = false;
      room.pendingSideIndex = -1;
      room.pendingSideLabel.clear();
    }
  }
  if (!log) return;
  if (team == room.localTeam && ally == room.localAlly && side == room.localSide && colour == room.localColour &&
      ready == room.localReady && spectator == room.localSpectator) {
    return;
  }
  AppendLog("local battle status: team=" + std::to_string(room.localTeam + 1) +
                " ally=" + std::to_string(room.localAlly + 1) + " side=" + LocalSideLabel() +
                (room.localReady ? " ready" : " wait") + (room.localSpectator ? " spectator" : " player"),
            false);
}

bool LobbyClient::HeldByPlayer(int BattleMember::*field, int value, bool skipSelf) const {
  return std::any_of(lobbyState.battleMembers.begin(), lobbyState.battleMembers.end(), [&](const BattleMember& m) {
    return !m.spectator && !(skipSelf && IsSelf(m.name)) && m.*field == value;
  });
}

int LobbyClient::LowestFreeId(int BattleMember::*field, int current, bool skipSelf) const {
  for (int candidate = 0; candidate < 16; ++candidate) {
    if (!HeldByPlayer(field, candidate, skipSelf)) return candidate;
  }
  return std::clamp(current, 0, 15);
}

int LobbyClient::LowestFreeTeam(bool skipSelf) const {
  return LowestFreeId(&BattleMember::team, room.localTeam, skipSelf);
}

int LobbyClient::LowestFreeAlly(bool skipSelf) const {
  return LowestFreeId(&BattleMember::ally, room.localAlly, skipSelf);
}

void LobbyClient::AssignFreePlayerSlot(bool force) {
  const bool teamTaken =
      room.localTeam < 0 || room.localTeam > 15 || HeldByPlayer(&BattleMember::team, room.localTeam, true);
  const bool allyTaken =
      room.localAlly < 0 || room.localAlly > 15 || HeldByPlayer(&BattleMember::ally, room.localAlly, true);
  if (allyTaken) {
    if (force || teamTaken) room.localTeam = LowestFreeTeam(true);
    room.localAlly = LowestFreeAlly(true);
  } else {
    if (!force && !teamTaken) return;
    room.localTeam = LowestFreeTeam(true);
    if (force) room.localAlly = LowestFreeAlly(true);
  }
  if (BattleMember* own = OwnRoomRow()) {
    own->team = room.localTeam;
    own->ally = room.localAlly;
  }
  AppendLog("assigned free player slot: team=" + std::to_string(room.localTeam + 1) +
                " ally=" + std::to_string(room.localAlly + 1),
            false);
}

void LobbyClient::ApplyForcedId(int& local, int BattleMember::*field, int value, const char* logText) {
  room.editAwaitingHost = false;
  local = std::clamp(value, 0, 15);
  if (BattleMember* own = OwnRoomRow()) own->*field = local;
  AppendLog(logText + std::to_string(local + 1), false);
  SendLocalBattleStatus();
}

void LobbyClient::ApplyForcedTeam(int team) {
  ApplyForcedId(room.localTeam, &BattleMember::team, team, "local team forced to ");
}

void LobbyClient::ApplyForcedAlly(int ally) {
  ApplyForcedId(room.localAlly, &BattleMember::ally, ally, "local ally team forced to ");
}

void LobbyClient::ApplyLocalSideName(const std::string& sideName) {
  const std::vector<std::string> sides = SideListForCurrentBattle();
  const std::string key = NormalizeName(sideName);
  const auto found =
      std::find_if(sides.begin(), sides.end(), [&](const std::string& s) { return NormalizeName(s) == key; });
  if (found == sides.end()) return;
  const int index = static_cast<int>(std::distance(sides.begin(), found));
  room.localSide = index;
  if (room.sideChangePending && (room.pendingSideIndex == index || NormalizeName(room.pendingSideLabel) == key)) {
    room.sideChangePending = false;
    room.pendingSideIndex = -1;
    room.pendingSideLabel.clear();
  }
  if (BattleMember* own = OwnRoomRow()) own->side = index;
  AppendLog("local side/faction updated to " + *found, false);
}

void LobbyClient::SetLocalTeam(int team) { RequestTeamOrAllyEdit(true, team); }

void LobbyClient::SetLocalAlly(int ally) { RequestTeamOrAllyEdit(false, ally); }

void LobbyClient::RequestTeamOrAllyEdit(bool team, int value) {
  const std::string what = team ? "team" : "ally";
  if (!RequireLoggedIn(what + " edit")) return;
  if (room.editAwaitingHost) {
    AppendLog(what + " edit ignored: waiting for host confirmation", false);
    return;
  }
  const int wanted = std::clamp(value, 0, 15);
  if (wanted == (team ? room.localTeam : room.localAlly)) return;
  // Two players may share an ally but not a team.
  if (team && HeldByPlayer(&BattleMember::team, wanted, true)) {
    AppendLog("team " + std::to_string(wanted + 1) + " is already occupied; choose a free team id", false);
    return;
  }
  room.editAwaitingHost = true;
  room.editPreviousTeam = room.localTeam;
  room.editPreviousAlly = room.localAlly;
  AppendLog("requested " + what + " " + std::to_string(wanted + 1) + "; waiting for host confirmation", false);
  SendBattleStatusWith(room.localSpectator, team ? wanted : room.localTeam, team ? room.localAlly : wanted);
}

void LobbyClient::SetLocalBattleStatus(bool ready, bool spectator) {
  if (!RequireLoggedIn("battle status update")) return;
  const bool wasSpectator = room.localSpectator;
  room.localReady = ready;
  room.localSpectator = spectator;
  if (!spectator && wasSpectator) AssignFreePlayerSlot(true);
  settings.last_ready = room.localReady;
  settings.last_spectator = room.localSpectator;
  StoreSettings();
  PutLocalStatusInOwnRow();
  AppendLog(std::string("local battle status requested: ") + (room.localSpectator ? "spectator" : "player") +
                (room.localReady ? " ready" : " wait") + " team=" + std::to_string(room.localTeam + 1) +
                " ally=" + std::to_string(room.localAlly + 1),
            false);
  SendLocalBattleStatus();
}

void LobbyClient::LeaveBattle() {
  if (!RequireLoggedIn("leave battle")) return;
  Send(BuildLeaveBattleCommand());
  room.Reset();
  autohost.Reset();
  progress.Reset();
  lobbyState.battleMembers.clear();
  ShowPage(LobbyTab::Battles);
}

bool LobbyClient::IsOwnClientInGame() const {
  const std::string own = OwnName();
  if (own.empty()) return false;
  const LobbyUser* user = lobbyState.FindUser(own);
  return user && user->inGame;
}

bool LobbyClient::IsCurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->founder.empty()) return false;
  const LobbyUser* founder = lobbyState.FindUser(battle->founder);
  return founder && founder->inGame;
}

bool LobbyClient::IsOwnBattle(const BattleInfo& battle) const {
  const std::string own = OwnName();
  return !own.empty() && battle.founder == own;
}
