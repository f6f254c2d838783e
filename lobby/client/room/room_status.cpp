// The joined room's members and the local battle status: rebuilding the
// member rows, counting the players of each battle, taking the server's view
// of the own row, choosing a free team and ally, forced values and the user's
// own edits.

#include <algorithm>
#include <iterator>

#include "lobby/client/room/battle_room.h"
#include "lobby/client/room/colour_palette.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

namespace {

// One known field is enough to make a row a status. The spectator flag is not looked at, so a row
// with nothing but that flag set still counts as empty.
bool HasNoStatus(const BattleMember& member) {
  return member.team < 0 && member.ally < 0 && member.side < 0 && !member.ready;
}

}  // namespace

// Null when the own name is not known yet or the room has no row for it, so callers test it first.
// The pointer leads into the session's list, which RebuildRoomMembers clears; fetch it anew
// instead of holding it.
BattleMember* BattleRoom::OwnRoomRow() {
  const std::string own = wiring_.services->OwnName();
  return own.empty() ? nullptr : wiring_.session->battleMembers.Find(own);
}

// Side and colour are not copied; ChooseSide and ApplyLocalSideName write the side into the row
// themselves.
void BattleRoom::PutLocalStatusInOwnRow() {
  if (BattleMember* own = OwnRoomRow()) {
    own->ready = LocalReady();
    own->spectator = LocalSpectator();
    own->team = LocalTeam();
    own->ally = LocalAlly();
  }
}

void BattleRoom::SendLocalBattleStatus() { SendBattleStatusWith(LocalSpectator(), LocalTeam(), LocalAlly()); }

// Spectator, team and ally are parameters so that an edit can be asked for without changing the
// local values. The sync value is recorded before the command is built, because
// ResendSyncIfChanged later compares against what was sent.
void BattleRoom::SendBattleStatusWith(bool spectator, int team, int ally) {
  SetSentSync(LocalSyncStatus());
  wiring_.services->SendNewest(
      BuildMyBattleStatusCommand(LocalReady(), spectator, team, ally, LocalSide(), LocalColour(), SentSync()));
}

// 1 is synced, 2 unsynced. The joined battle goes before a pending one, and a battle the session
// does not list counts as unsynced.
int BattleRoom::LocalSyncStatus() {
  const int battleId = JoinedBattleId() >= 0 ? JoinedBattleId() : PendingBattleId();
  const BattleInfo* battle = wiring_.session->FindBattle(battleId);
  return battle && battle->syncState == SyncStateReady ? 1 : 2;
}

void BattleRoom::ResendSyncIfChanged() {
  // A sent value of 0 means no status has gone out yet, so there is nothing to correct.
  if (!InRoom() || SentSync() == 0 || !wiring_.session->connected || !wiring_.session->loggedIn) return;
  if (LocalSyncStatus() == SentSync()) return;
  // SentSync still holds the old value here: 2 means the status has just become synced. Sending
  // first would overwrite it and turn the text around.
  wiring_.services->Log(std::string("battle sync status changed: ") + (SentSync() == 2 ? "synced" : "unsynced"));
  SendLocalBattleStatus();
}

void BattleRoom::ForgetOfflineUser(const std::string& user) {
  // Read before ForgetUser, which erases the mapping; afterwards the battle to recount could not
  // be found.
  const int battleId = BattleByUser().BattleOf(user);
  ForgetUser(user);
  RecountBattlePlayers(battleId);
}

void BattleRoom::RecountBattlePlayers(int battleId) {
  if (CountBattlePlayers(battleId)) wiring_.model->FollowBattle(*wiring_.session, battleId);
}

// True when the counts were written to the battle, even if they are the same as before. With a
// negative id, nobody seen or an unlisted battle, the stored counts stay as they were.
bool BattleRoom::CountBattlePlayers(int battleId) {
  if (battleId < 0) return false;
  const UserBattleMap::Counts counts = BattleByUser().CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
  // With nobody mapped to the joined room, the session's rows are counted instead. They carry a
  // spectator flag of their own, so none is treated as unknown.
  if (players + spectators == 0 && battleId == JoinedBattleId()) {
    unknown = 0;
    for (const BattleMember& member : wiring_.session->battleMembers) ++(member.spectator ? spectators : players);
  }
  if (players + spectators == 0) return false;
  BattleInfo* battle = wiring_.session->FindBattle(battleId);
  if (!battle) return false;
  if (unknown > 0) {
    // Users whose status was never heard here (the founder, the rooms the
    // user is not in) may be spectators, and the join notices seen may not
    // be all: the server's spectator count stands, and the players are the
    // rest of the users seen.
    const int total = players + spectators;
    // The unknown users are among the players. With 5 players, 3 of them unknown, 1 spectator and
    // a server count of 2, spectators become 2 and players max(2, 4) = 4. With a server count of
    // 5, players are max(2, 1) = 2: those known to play are not counted away.
    spectators = std::max(battle->spectatorCount, spectators);
    players = std::max(players - unknown, total - spectators);
  }
  battle->playerCount = players;
  battle->spectatorCount = spectators;
  return true;
}

// Makes the rows anew from the user map and the last statuses heard. A user without a status gets
// a default row, and the rank is taken from the session, since the stored one may be older.
void BattleRoom::RebuildRoomMembers() {
  wiring_.session->battleMembers.clear();
  if (JoinedBattleId() < 0) return;
  auto addMember = [&](const std::string& userName) {
    const auto last = LastMemberByUser().find(userName);
    BattleMember member = last != LastMemberByUser().end() ? last->second : BattleMember{};
    member.name = userName;
    member.rank = wiring_.session->FindUserRank(userName);
    wiring_.session->UpsertBattleMember(member);
  };
  for (const std::string& userName : BattleByUser().UsersIn(JoinedBattleId())) addMember(userName);
  const std::string own = wiring_.services->OwnName();
  // The room may be entered before the server's notice has mapped the own user. Without this step
  // the own row would be missing; Bound::None keeps the size limits from refusing it.
  if (!own.empty() && BattleByUser().BattleOf(own) != JoinedBattleId()) {
    MapUser(own, JoinedBattleId(), UserBattleMap::Bound::None);
    addMember(own);
  }
  if (LocalColour() < 0) {
    std::vector<int> used;
    for (const BattleMember& member : wiring_.session->battleMembers) {
      if (member.name != own && member.colour >= 0) used.push_back(member.colour);
    }
    // The first palette colour stands when the others in the room use up the whole palette;
    // otherwise the loop replaces it with the first unused one.
    SetLocalColour(LobbyColourPalette[0]);
    for (const int colour : LobbyColourPalette) {
      if (std::find(used.begin(), used.end(), colour) == used.end()) {
        SetLocalColour(colour);
        break;
      }
    }
  }
}

void BattleRoom::ApplyOwnRoomStatus() {
  if (const BattleMember* own = OwnRoomRow()) {
    // A row made from a bare "joined" notice says nothing about the status.
    if (!HasNoStatus(*own)) ApplyOwnRoomRow(BattleMember(*own));
  }
}

// Takes over the server's view of the own row, except where a request of the user's is still under
// way: the saved ready and spectator choice, or a chosen side.
void BattleRoom::ApplyOwnRoomRow(const BattleMember& member) {
  // The old values are compared at the end, so an echo that changes nothing neither loads the side
  // list nor logs.
  const int team = LocalTeam(), ally = LocalAlly(), side = LocalSide(), colour = LocalColour();
  const bool ready = LocalReady(), spectator = LocalSpectator();
  if (!StatusRequestPending()) {
    SetLocalReady(member.ready);
    SetLocalSpectator(member.spectator);
  } else if (member.ready == wiring_.settings->last_ready && member.spectator == wiring_.settings->last_spectator) {
    SetLocalReady(member.ready);
    SetLocalSpectator(member.spectator);
    SetStatusRequestPending(false);
  } else {
    // The requested status stays until the server echoes it.
    SetLocalReady(wiring_.settings->last_ready);
    SetLocalSpectator(wiring_.settings->last_spectator);
  }
  SetLocalTeam(member.team);
  SetLocalAlly(member.ally);
  // A colour of 0 or below leaves the local one in place.
  if (member.colour > 0) SetLocalColour(member.colour);
  if (member.side >= 0) {
    // While side 2 is pending, a row that still says 0 is passed over, so the choice does not jump
    // back; a row that says 2 ends the change.
    if (!SideChangePending()) {
      SetLocalSide(member.side);
    } else if (member.side == PendingSideIndex()) {
      SetLocalSide(member.side);
      EndSideChange();
    }
  }
  if (team == LocalTeam() && ally == LocalAlly() && side == LocalSide() && colour == LocalColour() &&
      ready == LocalReady() && spectator == LocalSpectator()) {
    return;
  }
  // The side's name as the library gives it.
  LoadSides();
  wiring_.services->Log("local battle status: team=" + std::to_string(LocalTeam() + 1) +
                        " ally=" + std::to_string(LocalAlly() + 1) + " side=" + LocalSideLabel() +
                        (LocalReady() ? " ready" : " wait") + (LocalSpectator() ? " spectator" : " player"));
}

bool BattleRoom::HeldByPlayer(int BattleMember::*field, int value, bool skipSelf) const {
  return std::any_of(wiring_.session->battleMembers.begin(), wiring_.session->battleMembers.end(),
                     [&](const BattleMember& m) {
                       return !m.spectator && !(skipSelf && wiring_.services->IsSelf(m.name)) && m.*field == value;
                     });
}

// With 0, 1 and 3 held the result is 2. When all sixteen ids are held, the current one is kept
// within range, so -1 gives 0.
int BattleRoom::LowestFreeId(int BattleMember::*field, int current, bool skipSelf) const {
  for (int candidate = 0; candidate < 16; ++candidate) {
    if (!HeldByPlayer(field, candidate, skipSelf)) return candidate;
  }
  return std::clamp(current, 0, 15);
}

// With force, team and ally are both chosen anew. Without it, each is replaced only when it is out
// of 0..15 or held by another player, and nothing happens when both are free.
void BattleRoom::AssignFreePlayerSlot(bool force) {
  const bool teamTaken = LocalTeam() < 0 || LocalTeam() > 15 || HeldByPlayer(&BattleMember::team, LocalTeam(), true);
  const bool allyTaken = LocalAlly() < 0 || LocalAlly() > 15 || HeldByPlayer(&BattleMember::ally, LocalAlly(), true);
  if (allyTaken) {
    if (force || teamTaken) SetLocalTeam(LowestFreeId(&BattleMember::team, LocalTeam(), true));
    SetLocalAlly(LowestFreeId(&BattleMember::ally, LocalAlly(), true));
  } else {
    if (!force && !teamTaken) return;
    SetLocalTeam(LowestFreeId(&BattleMember::team, LocalTeam(), true));
    if (force) SetLocalAlly(LowestFreeId(&BattleMember::ally, LocalAlly(), true));
  }
  if (BattleMember* own = OwnRoomRow()) {
    own->team = LocalTeam();
    own->ally = LocalAlly();
  }
  wiring_.services->Log("assigned free player slot: team=" + std::to_string(LocalTeam() + 1) +
                        " ally=" + std::to_string(LocalAlly() + 1));
}

// The setter and the field must name the same value, or the local status and the own row drift
// apart. A forced id also ends the wait for an edit, and the new status is sent back at once.
void BattleRoom::ApplyForcedId(void (LocalStatus::*setLocal)(int), int BattleMember::*field, int value,
                               const char* logText) {
  SetEditAwaitingHost(false);
  const int local = std::clamp(value, 0, 15);
  (this->*setLocal)(local);
  if (BattleMember* own = OwnRoomRow()) own->*field = local;
  wiring_.services->Log(logText + std::to_string(local + 1));
  SendLocalBattleStatus();
}

// Names are compared in normalised form, and one that is not in the game's list changes nothing.
// The list is loaded first because SideList alone may give the one made without the library.
void BattleRoom::ApplyLocalSideName(const std::string& sideName) {
  LoadSides();
  const std::vector<std::string> sides = SideList();
  const std::string key = NormalizeName(sideName);
  const auto found =
      std::find_if(sides.begin(), sides.end(), [&](const std::string& s) { return NormalizeName(s) == key; });
  if (found == sides.end()) return;
  const int index = static_cast<int>(std::distance(sides.begin(), found));
  SetLocalSide(index);
  if (SideChangePending() && (PendingSideIndex() == index || NormalizeName(PendingSideLabel()) == key)) {
    EndSideChange();
  }
  if (BattleMember* own = OwnRoomRow()) own->side = index;
  wiring_.services->Log("local side/faction updated to " + *found);
}

// Asks for a team or ally, counted from 0, and leaves the local value alone until the server
// reports it. One request runs at a time; the own status line, a forced id or joining a room ends
// the wait.
void BattleRoom::RequestTeamOrAllyEdit(bool team, int value) {
  const std::string what = team ? "team" : "ally";
  if (!wiring_.services->RequireLoggedIn(what + " edit")) return;
  if (!InRoom()) return wiring_.services->Log(what + " edit ignored: not in a battle room");
  if (EditAwaitingHost()) {
    wiring_.services->Log(what + " edit ignored: waiting for host confirmation");
    return;
  }
  const int wanted = std::clamp(value, 0, 15);
  if (wanted == (team ? LocalTeam() : LocalAlly())) return;
  // Two players may share an ally but not a team.
  if (team && HeldByPlayer(&BattleMember::team, wanted, true)) {
    wiring_.services->Log("team " + std::to_string(wanted + 1) + " is already occupied; choose a free team id");
    return;
  }
  BeginEdit();
  wiring_.services->Log("requested " + what + " " + std::to_string(wanted + 1) + "; waiting for host confirmation");
  SendBattleStatusWith(LocalSpectator(), team ? wanted : LocalTeam(), team ? LocalAlly() : wanted);
}
