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

// A row counts as empty only when all three ids are negative and ready is off, so a single known
// id or a ready flag is enough for a status. The spectator flag and the colour are not looked at.
bool HasNoStatus(const BattleMember& member) {
  return member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready;
}

}  // namespace

// Null when the own name is empty, so each caller tests the result. The row belongs to the shared
// member list, which a rebuild or leaving the room clears, so fetch it afresh and don't keep it.
BattleMember* LobbyClient::OwnRoomRow() {
  const std::string own = OwnName();
  return own.empty() ? nullptr : lobbyState.battleMembers.Find(own);
}

// Shows the user's choice in the list before the server has answered. Side and colour are not
// written here.
void LobbyClient::PutLocalStatusInOwnRow() {
  if (BattleMember* own = OwnRoomRow()) {
    own->ready = room.LocalReady();
    own->spectator = room.LocalSpectator();
    own->team = room.LocalTeam();
    own->ally = room.LocalAlly();
  }
}

void LobbyClient::SendLocalBattleStatus() {
  SendBattleStatusWith(room.LocalSpectator(), room.LocalTeam(), room.LocalAlly());
}

// Spectator, team and ally come from the caller, so an edit can be asked for without changing the
// local values first. Ready, side and colour are the room's own.
void LobbyClient::SendBattleStatusWith(bool spectator, int team, int ally) {
  // Recorded before the command is built, because the command reads it back and
  // ResendSyncIfChanged later compares against it.
  room.SetSentSync(LocalSyncStatus());
  Send(BuildMyBattleStatusCommand(room.LocalReady(), spectator, team, ally, room.LocalSide(), room.LocalColour(),
                                  room.SentSync()));
}

// Gives 1 for a battle whose sync state is ready, else 2, also when the battle is not listed. A
// joined battle goes before a pending one, and id 0 is a valid battle.
int LobbyClient::LocalSyncStatus() {
  const int battleId = room.JoinedBattleId() >= 0 ? room.JoinedBattleId() : room.PendingBattleId();
  const BattleInfo* battle = FindListedBattle(battleId);
  return battle && battle->syncState == SyncStateReady ? 1 : 2;
}

void LobbyClient::ResendSyncIfChanged() {
  // A sent sync of 0 can't come from LocalSyncStatus, so it stands for nothing sent yet and there
  // is nothing to correct.
  if (room.JoinedBattleId() < 0 || room.SentSync() == 0 || !lobbyState.connected || !lobbyState.loggedIn) return;
  if (LocalSyncStatus() == room.SentSync()) return;
  // The text is chosen from the old value: 2 was sent and the status now differs, so it must have
  // become 1, which is synced.
  AppendLog(std::string("battle sync status changed: ") + (room.SentSync() == 2 ? "synced" : "unsynced"), false);
  SendLocalBattleStatus();
}

void LobbyClient::RebuildRoomMembers() {
  // Cleared before the test for a joined battle, so that without a room the list ends up empty.
  lobbyState.battleMembers.clear();
  if (room.JoinedBattleId() < 0) return;
  auto addMember = [&](const std::string& userName) {
    const auto last = room.LastMemberByUser().find(userName);
    // The last status heard from the user is used again, so a rebuild does not lose it. Name and
    // rank are then overwritten with current values.
    BattleMember member = last != room.LastMemberByUser().end() ? last->second : BattleMember{};
    member.name = userName;
    member.rank = lobbyState.FindUserRank(userName);
    lobbyState.UpsertBattleMember(member);
  };
  for (const std::string& userName : room.BattleByUser().UsersIn(room.JoinedBattleId())) addMember(userName);
  const std::string own = OwnName();
  // The own user belongs in the room even when the user map does not place them there yet. The map
  // is corrected too, since CountBattlePlayers counts from it.
  if (!own.empty() && room.BattleByUser().BattleOf(own) != room.JoinedBattleId()) {
    room.MapUser(own, room.JoinedBattleId());
    addMember(own);
  }
  // Runs only while no colour is chosen. The first palette colour no other member uses wins: with
  // the first two taken, the third is set. With all of them taken, the first stays.
  if (room.LocalColour() < 0) {
    std::vector<int> used;
    for (const BattleMember& member : lobbyState.battleMembers) {
      if (member.name != own && member.colour >= 0) used.push_back(member.colour);
    }
    room.SetLocalColour(LobbyColourPalette[0]);
    for (const int colour : LobbyColourPalette) {
      if (std::find(used.begin(), used.end(), colour) == used.end()) {
        room.SetLocalColour(colour);
        break;
      }
    }
  }
}

void LobbyClient::RecountBattlePlayers(int battleId) {
  if (CountBattlePlayers(battleId)) SyncBattleRow(battleId);
}

// Returns false, leaving the battle's listed counts as they were, when the id is negative, nobody
// is counted or the battle is not listed.
bool LobbyClient::CountBattlePlayers(int battleId) {
  if (battleId < 0) return false;
  const UserBattleMap::Counts counts = room.BattleByUser().CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
  // The user map knows nobody in the joined room, so the member rows are counted instead. Their
  // spectator flags are taken as they stand, hence no unknowns.
  if (players + spectators == 0 && battleId == room.JoinedBattleId()) {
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
    // Unknown users are counted among the players. With 5 players, 2 of them unknown, 1 spectator
    // and a server count of 3 spectators, the total is 6, spectators become 3 and players max(3,
    // 3) = 3. With a server count of 5, players stay at 3, the number known for certain.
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

// Takes the server's view of the own row into the local status. Ready and spectator, and
// separately the side, are held back while a request of the user's is pending, so an older row
// can't undo it. Team and ally are taken as they come, even when negative.
void LobbyClient::ApplyOwnRoomRow(const BattleMember& member, bool log) {
  const int team = room.LocalTeam(), ally = room.LocalAlly(), side = room.LocalSide(), colour = room.LocalColour();
  const bool ready = room.LocalReady(), spectator = room.LocalSpectator();
  if (!room.StatusRequestPending()) {
    room.SetLocalReady(member.ready);
    room.SetLocalSpectator(member.spectator);
  } else if (member.ready == settings.last_ready && member.spectator == settings.last_spectator) {
    room.SetLocalReady(member.ready);
    room.SetLocalSpectator(member.spectator);
    room.SetStatusRequestPending(false);
  } else {
    // The requested status stays until the server echoes it.
    room.SetLocalReady(settings.last_ready);
    room.SetLocalSpectator(settings.last_spectator);
  }
  room.SetLocalTeam(member.team);
  room.SetLocalAlly(member.ally);
  // A colour of 0 or below leaves the local colour alone.
  if (member.colour > 0) room.SetLocalColour(member.colour);
  if (member.side >= 0) {
    if (!room.SideChangePending()) {
      room.SetLocalSide(member.side);
    } else if (member.side == room.PendingSideIndex()) {
      room.SetLocalSide(member.side);
      room.EndSideChange();
    }
  }
  if (!log) return;
  // Compares with the values saved at the top, so a row that repeats the known status logs
  // nothing.
  if (team == room.LocalTeam() && ally == room.LocalAlly() && side == room.LocalSide() &&
      colour == room.LocalColour() && ready == room.LocalReady() && spectator == room.LocalSpectator()) {
    return;
  }
  AppendLog("local battle status: team=" + std::to_string(room.LocalTeam() + 1) +
                " ally=" + std::to_string(room.LocalAlly() + 1) + " side=" + LocalSideLabel() +
                (room.LocalReady() ? " ready" : " wait") + (room.LocalSpectator() ? " spectator" : " player"),
            false);
}

// Spectators hold no id, whatever their row says. The member pointer lets one search serve both
// team and ally.
bool LobbyClient::HeldByPlayer(int BattleMember::*field, int value, bool skipSelf) const {
  return std::any_of(lobbyState.battleMembers.begin(), lobbyState.battleMembers.end(), [&](const BattleMember& m) {
    return !m.spectator && !(skipSelf && IsSelf(m.name)) && m.*field == value;
  });
}

// Ids run from 0 to 15. With 0, 1 and 3 held the result is 2. With all sixteen held the current id
// is kept, clamped, so -1 becomes 0.
int LobbyClient::LowestFreeId(int BattleMember::*field, int current, bool skipSelf) const {
  for (int candidate = 0; candidate < 16; ++candidate) {
    if (!HeldByPlayer(field, candidate, skipSelf)) return candidate;
  }
  return std::clamp(current, 0, 15);
}

int LobbyClient::LowestFreeTeam(bool skipSelf) const {
  return LowestFreeId(&BattleMember::team, room.LocalTeam(), skipSelf);
}

int LobbyClient::LowestFreeAlly(bool skipSelf) const {
  return LowestFreeId(&BattleMember::ally, room.LocalAlly(), skipSelf);
}

// Without force only an id that is out of range or held by another player is replaced: with team 2
// free and ally 0 held, the team stays 2 and the ally moves. With force both are chosen anew.
// Nothing is sent here; the caller does that.
void LobbyClient::AssignFreePlayerSlot(bool force) {
  const bool teamTaken =
      room.LocalTeam() < 0 || room.LocalTeam() > 15 || HeldByPlayer(&BattleMember::team, room.LocalTeam(), true);
  const bool allyTaken =
      room.LocalAlly() < 0 || room.LocalAlly() > 15 || HeldByPlayer(&BattleMember::ally, room.LocalAlly(), true);
  if (allyTaken) {
    if (force || teamTaken) room.SetLocalTeam(LowestFreeTeam(true));
    room.SetLocalAlly(LowestFreeAlly(true));
  } else {
    if (!force && !teamTaken) return;
    room.SetLocalTeam(LowestFreeTeam(true));
    if (force) room.SetLocalAlly(LowestFreeAlly(true));
  }
  if (BattleMember* own = OwnRoomRow()) {
    own->team = room.LocalTeam();
    own->ally = room.LocalAlly();
  }
  AppendLog("assigned free player slot: team=" + std::to_string(room.LocalTeam() + 1) +
                " ally=" + std::to_string(room.LocalAlly() + 1),
            false);
}

void LobbyClient::ApplyForcedId(void (BattleRoom::*setLocal)(int), int BattleMember::*field, int value,
                                const char* logText) {
  // Any forced id ends the wait, whether or not it is the one the user asked for.
  room.SetEditAwaitingHost(false);
  const int local = std::clamp(value, 0, 15);
  (room.*setLocal)(local);
  if (BattleMember* own = OwnRoomRow()) own->*field = local;
  AppendLog(logText + std::to_string(local + 1), false);
  // Sent last, because the status is read from the room's local values set above.
  SendLocalBattleStatus();
}

void LobbyClient::ApplyForcedTeam(int team) {
  ApplyForcedId(&BattleRoom::SetLocalTeam, &BattleMember::team, team, "local team forced to ");
}

void LobbyClient::ApplyForcedAlly(int ally) {
  ApplyForcedId(&BattleRoom::SetLocalAlly, &BattleMember::ally, ally, "local ally team forced to ");
}

void LobbyClient::ApplyLocalSideName(const std::string& sideName) {
  const std::vector<std::string> sides = SideListForCurrentBattle();
  const std::string key = NormalizeName(sideName);
  const auto found =
      std::find_if(sides.begin(), sides.end(), [&](const std::string& s) { return NormalizeName(s) == key; });
  // A name that is not in the battle's side list changes nothing, so the index below is always
  // valid for that list.
  if (found == sides.end()) return;
  const int index = static_cast<int>(std::distance(sides.begin(), found));
  room.SetLocalSide(index);
  // The pending change may match by index or by name, so it also ends when the label agrees but
  // the index does not.
  if (room.SideChangePending() && (room.PendingSideIndex() == index || NormalizeName(room.PendingSideLabel()) == key)) {
    room.EndSideChange();
  }
  if (BattleMember* own = OwnRoomRow()) own->side = index;
  AppendLog("local side/faction updated to " + *found, false);
}

void LobbyClient::SetLocalTeam(int team) { RequestTeamOrAllyEdit(true, team); }

void LobbyClient::SetLocalAlly(int ally) { RequestTeamOrAllyEdit(false, ally); }

// The local team and ally stay as they are; the wanted value goes out only in the status sent. It
// becomes local when the host forces it or the server's row brings it.
void LobbyClient::RequestTeamOrAllyEdit(bool team, int value) {
  const std::string what = team ? "team" : "ally";
  if (!RequireLoggedIn(what + " edit")) return;
  if (room.EditAwaitingHost()) {
    AppendLog(what + " edit ignored: waiting for host confirmation", false);
    return;
  }
  const int wanted = std::clamp(value, 0, 15);
  // Returns before an edit is begun, so asking for the current id starts no wait.
  if (wanted == (team ? room.LocalTeam() : room.LocalAlly())) return;
  // Two players may share an ally but not a team.
  if (team && HeldByPlayer(&BattleMember::team, wanted, true)) {
    AppendLog("team " + std::to_string(wanted + 1) + " is already occupied; choose a free team id", false);
    return;
  }
  room.BeginEdit();
  AppendLog("requested " + what + " " + std::to_string(wanted + 1) + "; waiting for host confirmation", false);
  SendBattleStatusWith(room.LocalSpectator(), team ? wanted : room.LocalTeam(), team ? room.LocalAlly() : wanted);
}

void LobbyClient::SetLocalBattleStatus(bool ready, bool spectator) {
  if (!RequireLoggedIn("battle status update")) return;
  // Read before it is overwritten, since only the step from spectator to player needs a new slot.
  const bool wasSpectator = room.LocalSpectator();
  room.SetLocalReady(ready);
  room.SetLocalSpectator(spectator);
  if (!spectator && wasSpectator) AssignFreePlayerSlot(true);
  // Stored because ApplyOwnRoomRow compares the server's row with these while a status request is
  // pending.
  settings.last_ready = room.LocalReady();
  settings.last_spectator = room.LocalSpectator();
  StoreSettings();
  PutLocalStatusInOwnRow();
  AppendLog(std::string("local battle status requested: ") + (room.LocalSpectator() ? "spectator" : "player") +
                (room.LocalReady() ? " ready" : " wait") + " team=" + std::to_string(room.LocalTeam() + 1) +
                " ally=" + std::to_string(room.LocalAlly() + 1),
            false);
  SendLocalBattleStatus();
}

// The room is dropped at once, without waiting for an answer. When not logged in, nothing is
// reset.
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

// A battle runs when its founder is in game, so a founder who is not listed means not running.
bool LobbyClient::IsCurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->founder.empty()) return false;
  const LobbyUser* founder = lobbyState.FindUser(battle->founder);
  return founder && founder->inGame;
}

bool LobbyClient::IsOwnBattle(const BattleInfo& battle) const {
  const std::string own = OwnName();
  // The test for an empty name keeps a battle without a founder from passing as the user's own.
  return !own.empty() && battle.founder == own;
}
