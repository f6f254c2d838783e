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

// One non-negative id or a set ready flag is enough to count as a status. The spectator flag and
// the colour are not looked at.
bool HasNoStatus(const BattleMember& member) {
  return member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready;
}

}  // namespace

// Null without an own name or an own row, so callers test it. They use the pointer at once,
// because RebuildRoomMembers and LeaveBattle empty the list it points into.
BattleMember* PalvestrineWindow::OwnRoomRow() {
  const std::string own = OwnName();
  return own.empty() ? nullptr : lobbyState.battleMembers.Find(own);
}

// Both the session's own name and the configured user name count as self. While OwnName() is empty
// nobody does, not even a member called settings.username.
bool PalvestrineWindow::IsSelf(const std::string& memberName) const {
  const std::string own = OwnName();
  return !own.empty() && (memberName == own || memberName == settings.username);
}

// Side and colour are left out: SetLocalSide and ApplyLocalSideName write the side into the row
// themselves. Does nothing when there is no own row.
void PalvestrineWindow::PutLocalStatusInOwnRow() {
  if (BattleMember* own = OwnRoomRow()) {
    own->ready = localReady;
    own->spectator = localSpectator;
    own->team = localTeam;
    own->ally = localAlly;
  }
}

void PalvestrineWindow::SendLocalBattleStatus() { SendBattleStatusWith(localSpectator, localTeam, localAlly); }

// Spectator, team and ally are parameters so that RequestTeamOrAllyEdit can send a wanted id while
// localTeam and localAlly still hold the current one. Ready, side and colour come from the local
// fields.
void PalvestrineWindow::SendBattleStatusWith(bool spectator, int team, int ally) {
  Send(BuildMyBattleStatusCommand(localReady, spectator, team, ally, localSide, localColour));
}

// The rows are cleared before the id is tested, so without a joined battle the list ends up empty.
// Each new row starts from the user's entry in lastMemberByUser, which carries a known status over
// the rebuild; name and rank are then set afresh.
void PalvestrineWindow::RebuildRoomMembers() {
  lobbyState.battleMembers.clear();
  if (joinedBattleId < 0) return;
  auto addMember = [&](const std::string& userName) {
    const auto last = lastMemberByUser.find(userName);
    BattleMember member = last != lastMemberByUser.end() ? last->second : BattleMember{};
    member.name = userName;
    member.rank = lobbyState.FindUserRank(userName);
    lobbyState.UpsertBattleMember(member);
  };
  for (const std::string& userName : battleByUser.UsersIn(joinedBattleId)) addMember(userName);
  const std::string own = OwnName();
  // The user map may not place the own user in this battle yet. Entering it and adding the row
  // here gives OwnRoomRow something to find.
  if (!own.empty() && battleByUser.BattleOf(own) != joinedBattleId) {
    battleByUser.Set(own, joinedBattleId);
    addMember(own);
  }
  // Runs only while no colour is set (negative). The first palette colour that no other member
  // uses wins: with the first two taken, the third is chosen. If all are taken, the first palette
  // colour stays and is shared. The own row is skipped so its old colour does not block itself.
  if (localColour < 0) {
    std::vector<int> used;
    for (const BattleMember& member : lobbyState.battleMembers) {
      if (member.name != own && member.colour >= 0) used.push_back(member.colour);
    }
    localColour = LobbyColourPalette[0];
    for (const int colour : LobbyColourPalette) {
      if (std::find(used.begin(), used.end(), colour) == used.end()) {
        localColour = colour;
        break;
      }
    }
  }
}

void PalvestrineWindow::RecountBattlePlayers(int battleId) {
  if (battleId < 0) return;
  const UserBattleMap::Counts counts = battleByUser.CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
  // For the joined room the member rows stand in when the map counts nobody. Each row falls on one
  // side by its spectator flag, so no unknowns remain to correct for.
  if (players + spectators == 0 && battleId == joinedBattleId) {
    unknown = 0;
    for (const BattleMember& member : lobbyState.battleMembers) ++(member.spectator ? spectators : players);
  }
  // An empty count leaves the listed numbers alone instead of overwriting them with zeros.
  if (players + spectators == 0) return;
  BattleInfo* battle = FindListedBattle(battleId);
  if (!battle) return;
  if (unknown > 0) {
    // Users whose status was never heard here (the founder, the rooms the
    // user is not in) may be spectators, and the join notices seen may not
    // be all: the server's spectator count stands, and the players are the
    // rest of the users seen.
    const int total = players + spectators;
    // Example: 5 players of whom 3 are unknown, 1 spectator, and a listed spectator count of 2
    // give 2 spectators and max(5 - 3, 6 - 2) = 4 players. With a listed count of 5, the 2 players
    // whose status is known still stand, as max(2, 1).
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

// Team and ally are taken from the row unconditionally, while ready, spectator and side can be
// held back by a pending request. The old values are saved first so that the log line appears only
// when something changed.
void PalvestrineWindow::ApplyOwnRoomRow(const BattleMember& member, bool log) {
  const int team = localTeam, ally = localAlly, side = localSide, colour = localColour;
  const bool ready = localReady, spectator = localSpectator;
  // While a request is pending, a row ends the wait only if both flags match the saved ones. After
  // asking for ready as a player, a row saying not ready as a player leaves localReady true and
  // the wait on.
  if (!statusRequestPending) {
    localReady = member.ready;
    localSpectator = member.spectator;
  } else if (member.ready == settings.last_ready && member.spectator == settings.last_spectator) {
    localReady = member.ready;
    localSpectator = member.spectator;
    statusRequestPending = false;
  } else {
    // The requested status stays until the server echoes it.
    localReady = settings.last_ready;
    localSpectator = settings.last_spectator;
  }
  localTeam = member.team;
  localAlly = member.ally;
  // A row without a positive colour keeps localColour, and with it the choice made in
  // RebuildRoomMembers.
  if (member.colour > 0) localColour = member.colour;
  // A negative side changes nothing. While a side change is pending, only its own index is
  // accepted: with 2 pending, a row still saying 0 is ignored, so an older status does not undo
  // the choice.
  if (member.side >= 0) {
    if (!sideChangePending) {
      localSide = member.side;
    } else if (member.side == pendingSideIndex) {
      localSide = member.side;
      sideChangePending = false;
      pendingSideIndex = -1;
      pendingSideLabel.clear();
    }
  }
  if (!log) return;
  if (team == localTeam && ally == localAlly && side == localSide && colour == localColour && ready == localReady &&
      spectator == localSpectator) {
    return;
  }
  // Ids are stored from 0 and shown from 1, here and in the other log lines.
  AppendLog("local battle status: team=" + std::to_string(localTeam + 1) + " ally=" + std::to_string(localAlly + 1) +
                " side=" + LocalSideLabel() + (localReady ? " ready" : " wait") +
                (localSpectator ? " spectator" : " player"),
            false);
}

// The member pointer selects team or ally. Spectators hold no id, so theirs count as free.
bool PalvestrineWindow::HeldByPlayer(int BattleMember::*field, int value, bool skipSelf) const {
  return std::any_of(lobbyState.battleMembers.begin(), lobbyState.battleMembers.end(), [&](const BattleMember& m) {
    return !m.spectator && !(skipSelf && IsSelf(m.name)) && m.*field == value;
  });
}

// With 0, 1 and 3 held the result is 2. When all 16 ids are held, the current one is returned,
// clamped into range, so the result is valid but may be shared.
int PalvestrineWindow::LowestFreeId(int BattleMember::*field, int current, bool skipSelf) const {
  for (int candidate = 0; candidate < 16; ++candidate) {
    if (!HeldByPlayer(field, candidate, skipSelf)) return candidate;
  }
  return std::clamp(current, 0, 15);
}

int PalvestrineWindow::LowestFreeTeam(bool skipSelf) const {
  return LowestFreeId(&BattleMember::team, localTeam, skipSelf);
}

int PalvestrineWindow::LowestFreeAlly(bool skipSelf) const {
  return LowestFreeId(&BattleMember::ally, localAlly, skipSelf);
}

// An id outside 0..15 counts as taken. With force both ids are chosen anew; without it only the
// taken ones are. Example without force: own team 2 and ally 0 against a player with team 0 and
// ally 0 keeps team 2 and moves to ally 1. Nothing is sent from here; SetLocalBattleStatus sends
// afterwards.
void PalvestrineWindow::AssignFreePlayerSlot(bool force) {
  const bool teamTaken = localTeam < 0 || localTeam > 15 || HeldByPlayer(&BattleMember::team, localTeam, true);
  const bool allyTaken = localAlly < 0 || localAlly > 15 || HeldByPlayer(&BattleMember::ally, localAlly, true);
  if (allyTaken) {
    if (force || teamTaken) localTeam = LowestFreeTeam(true);
    localAlly = LowestFreeAlly(true);
  } else {
    if (!force && !teamTaken) return;
    localTeam = LowestFreeTeam(true);
    if (force) localAlly = LowestFreeAlly(true);
  }
  if (BattleMember* own = OwnRoomRow()) {
    own->team = localTeam;
    own->ally = localAlly;
  }
  AppendLog("assigned free player slot: team=" + std::to_string(localTeam + 1) +
                " ally=" + std::to_string(localAlly + 1),
            false);
}

// A forced value settles any edit still waiting for the host. It is clamped, stored in the local
// field and the own row, and then sent back as the new local status.
void PalvestrineWindow::ApplyForcedId(int& local, int BattleMember::*field, int value, const char* logText) {
  editAwaitingHost = false;
  local = std::clamp(value, 0, 15);
  if (BattleMember* own = OwnRoomRow()) own->*field = local;
  AppendLog(logText + std::to_string(local + 1), false);
  SendLocalBattleStatus();
}

void PalvestrineWindow::ApplyForcedTeam(int team) {
  ApplyForcedId(localTeam, &BattleMember::team, team, "local team forced to ");
}

void PalvestrineWindow::ApplyForcedAlly(int ally) {
  ApplyForcedId(localAlly, &BattleMember::ally, ally, "local ally team forced to ");
}

void PalvestrineWindow::ApplyLocalSideName(const std::string& sideName) {
  const std::vector<std::string> sides = SideListForCurrentBattle();
  const std::string key = NormalizeName(sideName);
  const auto found =
      std::find_if(sides.begin(), sides.end(), [&](const std::string& s) { return NormalizeName(s) == key; });
  // A name the current game's side list does not know changes nothing.
  if (found == sides.end()) return;
  const int index = static_cast<int>(std::distance(sides.begin(), found));
  localSide = index;
  // The pending choice is matched by index or by name, and either one ends the wait.
  if (sideChangePending && (pendingSideIndex == index || NormalizeName(pendingSideLabel) == key)) {
    sideChangePending = false;
    pendingSideIndex = -1;
    pendingSideLabel.clear();
  }
  if (BattleMember* own = OwnRoomRow()) own->side = index;
  AppendLog("local side/faction updated to " + *found, false);
}

void PalvestrineWindow::SetLocalTeam(int team) { RequestTeamOrAllyEdit(true, team); }

void PalvestrineWindow::SetLocalAlly(int ally) { RequestTeamOrAllyEdit(false, ally); }

// One edit may be open at a time. The wanted id travels only in the message; localTeam and
// localAlly keep their values until an answer is applied.
void PalvestrineWindow::RequestTeamOrAllyEdit(bool team, int value) {
  const std::string what = team ? "team" : "ally";
  if (!RequireLoggedIn(what + " edit")) return;
  if (editAwaitingHost) {
    AppendLog(what + " edit ignored: waiting for host confirmation", false);
    return;
  }
  const int wanted = std::clamp(value, 0, 15);
  if (wanted == (team ? localTeam : localAlly)) return;
  // Two players may share an ally but not a team.
  if (team && HeldByPlayer(&BattleMember::team, wanted, true)) {
    AppendLog("team " + std::to_string(wanted + 1) + " is already occupied; choose a free team id", false);
    return;
  }
  editAwaitingHost = true;
  editPreviousTeam = localTeam;
  editPreviousAlly = localAlly;
  AppendLog("requested " + what + " " + std::to_string(wanted + 1) + "; waiting for host confirmation", false);
  SendBattleStatusWith(localSpectator, team ? wanted : localTeam, team ? localAlly : wanted);
}

void PalvestrineWindow::SetLocalBattleStatus(bool ready, bool spectator) {
  if (!RequireLoggedIn("battle status update")) return;
  const bool wasSpectator = localSpectator;
  localReady = ready;
  localSpectator = spectator;
  // Other players may have taken the old ids meanwhile, since a spectator's ids count as free.
  // This must come before the row update and the send, which use the new ids.
  if (!spectator && wasSpectator) AssignFreePlayerSlot(true);
  // ApplyOwnRoomRow compares the server's echo with these two settings.
  settings.last_ready = localReady;
  settings.last_spectator = localSpectator;
  SaveSettings(settings);
  PutLocalStatusInOwnRow();
  AppendLog(std::string("local battle status requested: ") + (localSpectator ? "spectator" : "player") +
                (localReady ? " ready" : " wait") + " team=" + std::to_string(localTeam + 1) +
                " ally=" + std::to_string(localAlly + 1),
            false);
  SendLocalBattleStatus();
}

// The local team, ally, side, colour and ready values are kept; only the room and its open
// requests are dropped.
void PalvestrineWindow::LeaveBattle() {
  if (!RequireLoggedIn("leave battle")) return;
  Send(BuildLeaveBattleCommand());
  joinedBattleId = -1;
  pendingBattleId = -1;
  statusRequestPending = false;
  rejoinPending = false;
  EndRoomRequests();
  ForgetPendingMapDownload();
  autobalanceOn = false;
  editAwaitingHost = false;
  mapDownloadPending = false;
  pendingMapName.clear();
  lobbyState.battleMembers.clear();
  activeTab = LobbyTab::Battles;
}

void PalvestrineWindow::ResetReconnectRequest(bool authorized) {
  spadsAuthPending = false;
  spadsAuthAsSpectator = false;
  spadsAuthorized = authorized;
  spadsAuthDeadline = 0.0;
}

void PalvestrineWindow::EndRoomRequests() {
  ResetReconnectRequest(false);
  startRequested = false;
  votePromptOpen = false;
  votePromptExpiry = 0.0;
}

bool PalvestrineWindow::IsOwnClientInGame() const {
  const std::string own = OwnName();
  if (own.empty()) return false;
  const LobbyUser* user = lobbyState.FindUser(own);
  return user && user->inGame;
}

// The founder's in-game flag stands for the battle. CurrentBattle falls back to the selected
// battle, so the answer may concern a room the user has not joined.
bool PalvestrineWindow::IsCurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->founder.empty()) return false;
  const LobbyUser* founder = lobbyState.FindUser(battle->founder);
  return founder && founder->inGame;
}
