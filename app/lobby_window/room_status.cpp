// The joined room's members and the local battle status: rebuilding the
// member rows, counting players, taking the server's view of the own row,
// choosing a free team and ally, forced values and the user's own edits.

#include <algorithm>
#include <iterator>

#include "app/lobby_window/colour_palette.h"
#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

namespace {

bool HasNoStatus(const BattleMember& member) {
  return member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready;
}

}  // namespace

BattleMember* PalvestrineWindow::OwnRoomRow() {
  const std::string own = OwnName();
  return own.empty() ? nullptr : client.lobbyState.battleMembers.Find(own);
}

bool PalvestrineWindow::IsSelf(const std::string& memberName) const {
  const std::string own = OwnName();
  return !own.empty() && (memberName == own || memberName == client.settings.username);
}

void PalvestrineWindow::PutLocalStatusInOwnRow() {
  if (BattleMember* own = OwnRoomRow()) {
    own->ready = client.room.localReady;
    own->spectator = client.room.localSpectator;
    own->team = client.room.localTeam;
    own->ally = client.room.localAlly;
  }
}

void PalvestrineWindow::SendLocalBattleStatus() { SendBattleStatusWith(client.room.localSpectator, client.room.localTeam, client.room.localAlly); }

void PalvestrineWindow::SendBattleStatusWith(bool spectator, int team, int ally) {
  Send(BuildMyBattleStatusCommand(client.room.localReady, spectator, team, ally, client.room.localSide, client.room.localColour));
}

void PalvestrineWindow::RebuildRoomMembers() {
  client.lobbyState.battleMembers.clear();
  if (client.room.joinedBattleId < 0) return;
  auto addMember = [&](const std::string& userName) {
    const auto last = client.room.lastMemberByUser.find(userName);
    BattleMember member = last != client.room.lastMemberByUser.end() ? last->second : BattleMember{};
    member.name = userName;
    member.rank = client.lobbyState.FindUserRank(userName);
    client.lobbyState.UpsertBattleMember(member);
  };
  for (const std::string& userName : client.room.battleByUser.UsersIn(client.room.joinedBattleId)) addMember(userName);
  const std::string own = OwnName();
  if (!own.empty() && client.room.battleByUser.BattleOf(own) != client.room.joinedBattleId) {
    client.room.battleByUser.Set(own, client.room.joinedBattleId);
    addMember(own);
  }
  if (client.room.localColour < 0) {
    std::vector<int> used;
    for (const BattleMember& member : client.lobbyState.battleMembers) {
      if (member.name != own && member.colour >= 0) used.push_back(member.colour);
    }
    client.room.localColour = LobbyColourPalette[0];
    for (const int colour : LobbyColourPalette) {
      if (std::find(used.begin(), used.end(), colour) == used.end()) {
        client.room.localColour = colour;
        break;
      }
    }
  }
}

void PalvestrineWindow::RecountBattlePlayers(int battleId) {
  if (battleId < 0) return;
  const UserBattleMap::Counts counts = client.room.battleByUser.CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
  if (players + spectators == 0 && battleId == client.room.joinedBattleId) {
    unknown = 0;
    for (const BattleMember& member : client.lobbyState.battleMembers) ++(member.spectator ? spectators : players);
  }
  if (players + spectators == 0) return;
  BattleInfo* battle = FindListedBattle(battleId);
  if (!battle) return;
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
  SyncBattleRow(battleId);
}

void PalvestrineWindow::ApplyOwnRoomStatus() {
  if (const BattleMember* own = OwnRoomRow()) {
    // A row made from a bare "joined" notice says nothing about the status.
    if (!HasNoStatus(*own)) ApplyOwnRoomRow(BattleMember(*own), true);
  }
}

void PalvestrineWindow::ApplyOwnRoomRow(const BattleMember& member, bool log) {
  const int team = client.room.localTeam, ally = client.room.localAlly, side = client.room.localSide, colour = client.room.localColour;
  const bool ready = client.room.localReady, spectator = client.room.localSpectator;
  if (!client.room.statusRequestPending) {
    client.room.localReady = member.ready;
    client.room.localSpectator = member.spectator;
  } else if (member.ready == client.settings.last_ready && member.spectator == client.settings.last_spectator) {
    client.room.localReady = member.ready;
    client.room.localSpectator = member.spectator;
    client.room.statusRequestPending = false;
  } else {
    // The requested status stays until the server echoes it.
    client.room.localReady = client.settings.last_ready;
    client.room.localSpectator = client.settings.last_spectator;
  }
  client.room.localTeam = member.team;
  client.room.localAlly = member.ally;
  if (member.colour > 0) client.room.localColour = member.colour;
  if (member.side >= 0) {
    if (!client.room.sideChangePending) {
      client.room.localSide = member.side;
    } else if (member.side == client.room.pendingSideIndex) {
      client.room.localSide = member.side;
      client.room.sideChangePending = false;
      client.room.pendingSideIndex = -1;
      client.room.pendingSideLabel.clear();
    }
  }
  if (!log) return;
  if (team == client.room.localTeam && ally == client.room.localAlly && side == client.room.localSide && colour == client.room.localColour && ready == client.room.localReady &&
      spectator == client.room.localSpectator) {
    return;
  }
  AppendLog("local battle status: team=" + std::to_string(client.room.localTeam + 1) + " ally=" + std::to_string(client.room.localAlly + 1) +
                " side=" + LocalSideLabel() + (client.room.localReady ? " ready" : " wait") +
                (client.room.localSpectator ? " spectator" : " player"),
            false);
}

bool PalvestrineWindow::HeldByPlayer(int BattleMember::*field, int value, bool skipSelf) const {
  return std::any_of(client.lobbyState.battleMembers.begin(), client.lobbyState.battleMembers.end(), [&](const BattleMember& m) {
    return !m.spectator && !(skipSelf && IsSelf(m.name)) && m.*field == value;
  });
}

int PalvestrineWindow::LowestFreeId(int BattleMember::*field, int current, bool skipSelf) const {
  for (int candidate = 0; candidate < 16; ++candidate) {
    if (!HeldByPlayer(field, candidate, skipSelf)) return candidate;
  }
  return std::clamp(current, 0, 15);
}

int PalvestrineWindow::LowestFreeTeam(bool skipSelf) const {
  return LowestFreeId(&BattleMember::team, client.room.localTeam, skipSelf);
}

int PalvestrineWindow::LowestFreeAlly(bool skipSelf) const {
  return LowestFreeId(&BattleMember::ally, client.room.localAlly, skipSelf);
}

void PalvestrineWindow::AssignFreePlayerSlot(bool force) {
  const bool teamTaken = client.room.localTeam < 0 || client.room.localTeam > 15 || HeldByPlayer(&BattleMember::team, client.room.localTeam, true);
  const bool allyTaken = client.room.localAlly < 0 || client.room.localAlly > 15 || HeldByPlayer(&BattleMember::ally, client.room.localAlly, true);
  if (allyTaken) {
    if (force || teamTaken) client.room.localTeam = LowestFreeTeam(true);
    client.room.localAlly = LowestFreeAlly(true);
  } else {
    if (!force && !teamTaken) return;
    client.room.localTeam = LowestFreeTeam(true);
    if (force) client.room.localAlly = LowestFreeAlly(true);
  }
  if (BattleMember* own = OwnRoomRow()) {
    own->team = client.room.localTeam;
    own->ally = client.room.localAlly;
  }
  AppendLog("assigned free player slot: team=" + std::to_string(client.room.localTeam + 1) +
                " ally=" + std::to_string(client.room.localAlly + 1),
            false);
}

void PalvestrineWindow::ApplyForcedId(int& local, int BattleMember::*field, int value, const char* logText) {
  client.room.editAwaitingHost = false;
  local = std::clamp(value, 0, 15);
  if (BattleMember* own = OwnRoomRow()) own->*field = local;
  AppendLog(logText + std::to_string(local + 1), false);
  SendLocalBattleStatus();
}

void PalvestrineWindow::ApplyForcedTeam(int team) {
  ApplyForcedId(client.room.localTeam, &BattleMember::team, team, "local team forced to ");
}

void PalvestrineWindow::ApplyForcedAlly(int ally) {
  ApplyForcedId(client.room.localAlly, &BattleMember::ally, ally, "local ally team forced to ");
}

void PalvestrineWindow::ApplyLocalSideName(const std::string& sideName) {
  const std::vector<std::string> sides = SideListForCurrentBattle();
  const std::string key = NormalizeName(sideName);
  const auto found =
      std::find_if(sides.begin(), sides.end(), [&](const std::string& s) { return NormalizeName(s) == key; });
  if (found == sides.end()) return;
  const int index = static_cast<int>(std::distance(sides.begin(), found));
  client.room.localSide = index;
  if (client.room.sideChangePending && (client.room.pendingSideIndex == index || NormalizeName(client.room.pendingSideLabel) == key)) {
    client.room.sideChangePending = false;
    client.room.pendingSideIndex = -1;
    client.room.pendingSideLabel.clear();
  }
  if (BattleMember* own = OwnRoomRow()) own->side = index;
  AppendLog("local side/faction updated to " + *found, false);
}

void PalvestrineWindow::SetLocalTeam(int team) { RequestTeamOrAllyEdit(true, team); }

void PalvestrineWindow::SetLocalAlly(int ally) { RequestTeamOrAllyEdit(false, ally); }

void PalvestrineWindow::RequestTeamOrAllyEdit(bool team, int value) {
  const std::string what = team ? "team" : "ally";
  if (!RequireLoggedIn(what + " edit")) return;
  if (client.room.editAwaitingHost) {
    AppendLog(what + " edit ignored: waiting for host confirmation", false);
    return;
  }
  const int wanted = std::clamp(value, 0, 15);
  if (wanted == (team ? client.room.localTeam : client.room.localAlly)) return;
  // Two players may share an ally but not a team.
  if (team && HeldByPlayer(&BattleMember::team, wanted, true)) {
    AppendLog("team " + std::to_string(wanted + 1) + " is already occupied; choose a free team id", false);
    return;
  }
  client.room.editAwaitingHost = true;
  client.room.editPreviousTeam = client.room.localTeam;
  client.room.editPreviousAlly = client.room.localAlly;
  AppendLog("requested " + what + " " + std::to_string(wanted + 1) + "; waiting for host confirmation", false);
  SendBattleStatusWith(client.room.localSpectator, team ? wanted : client.room.localTeam, team ? client.room.localAlly : wanted);
}

void PalvestrineWindow::SetLocalBattleStatus(bool ready, bool spectator) {
  if (!RequireLoggedIn("battle status update")) return;
  const bool wasSpectator = client.room.localSpectator;
  client.room.localReady = ready;
  client.room.localSpectator = spectator;
  if (!spectator && wasSpectator) AssignFreePlayerSlot(true);
  client.settings.last_ready = client.room.localReady;
  client.settings.last_spectator = client.room.localSpectator;
  SaveSettings(client.settings);
  PutLocalStatusInOwnRow();
  AppendLog(std::string("local battle status requested: ") + (client.room.localSpectator ? "spectator" : "player") +
                (client.room.localReady ? " ready" : " wait") + " team=" + std::to_string(client.room.localTeam + 1) +
                " ally=" + std::to_string(client.room.localAlly + 1),
            false);
  SendLocalBattleStatus();
}

void PalvestrineWindow::LeaveBattle() {
  if (!RequireLoggedIn("leave battle")) return;
  Send(BuildLeaveBattleCommand());
  client.room.Reset();
  client.autohost.Reset();
  client.progress.Reset();
  client.lobbyState.battleMembers.clear();
  activeTab = LobbyTab::Battles;
}

bool PalvestrineWindow::IsOwnClientInGame() const {
  const std::string own = OwnName();
  if (own.empty()) return false;
  const LobbyUser* user = client.lobbyState.FindUser(own);
  return user && user->inGame;
}

bool PalvestrineWindow::IsCurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->founder.empty()) return false;
  const LobbyUser* founder = client.lobbyState.FindUser(battle->founder);
  return founder && founder->inGame;
}
