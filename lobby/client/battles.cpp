// The list of open battles: announcements (with the host re-opening the
// user's room under a new id), closes and updates, each checked against the
// local content.

#include <algorithm>

#include "lobby/client/lobby_client.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

bool LobbyClient::MatchReplacedBattle(const BattleInfo& listed, const BattleInfo& announced) const {
  if (announced.id >= 0 && listed.id == announced.id) return true;
  // Founders are told apart by their exact names: "[AB]Foo" and "ABFoo" are
  // two accounts, and one of them re-hosting must not close the other's room.
  return !announced.founder.empty() && listed.founder == announced.founder;
}

BattleInfo* LobbyClient::FindListedBattle(int battleId) {
  return battleId < 0 ? nullptr : lobbyState.FindBattle(battleId);
}

void LobbyClient::HandleBattleOpened(const ProtocolLine& line) {
  BattleInfo battle = ParseBattleOpened(line);
  // Without an id the battle could never be joined, updated or closed, and
  // -1 means "no room" everywhere.
  if (battle.id < 0) return room.IgnoreBattleLine(line);
  const RoomRejoin::Sighting sighting = rejoin.Sight(battle);
  ListBattle(std::move(battle));
  rejoin.Act(sighting);
}

void LobbyClient::ListBattle(BattleInfo battle) {
  battle = contentDownloads.CheckBattle(std::move(battle));
  // The usual announcement is a new battle of a new founder: appended
  // without a walk over the list.
  if (!lobbyState.HasBattleOfIdOrFounder(battle.id, battle.founder)) {
    lobbyState.UpsertBattle(battle);
    SeatFounder(battle);
    // The new battle is the last one; its row is updated once, counted.
    return battleList.AssignChanged(lobbyState.battles, lobbyState.battles.size() - 1);
  }

  // The battles it replaces (of its id, of its founder) are found through
  // the list's index, not a walk over the list.
  std::vector<int> removedIds;
  bool rehost = false;
  std::string oldFounder;
  for (const bool byId : {true, false}) {
    const size_t position =
        byId ? lobbyState.BattlePosition(battle.id) : lobbyState.FounderBattlePosition(battle.founder);
    if (position >= lobbyState.battles.size()) continue;
    const BattleInfo& listed = lobbyState.battles[position];
    if (!MatchReplacedBattle(listed, battle)) continue;
    const int replacedId = listed.id;
    removedIds.push_back(replacedId);
    if (replacedId == room.JoinedBattleId() && room.JoinedBattleId() >= 0) {
      rehost = true;
      oldFounder = listed.founder;
    }
    battleList.Removed(lobbyState.battles, lobbyState.RemoveBattle(replacedId), replacedId);
  }
  lobbyState.UpsertBattle(battle);

  for (const int removedId : removedIds) {
    if (removedId != battle.id) room.UnmapBattle(removedId);
  }

  if (rehost) {
    room.Enter(battle.id);
    // The same host's room under a new id: its chat goes on.
    room.SetChatBattleId(battle.id);
    const std::string own = OwnName();
    if (!own.empty()) room.MapUser(own, battle.id);
    if (!battle.founder.empty()) room.MapUser(battle.founder, battle.id);
    lobbyState.battleMembers.clear();
    room.ClearStartRects();
    room.RebuildRoomMembers();
    EnterRoomPage();
    const std::string founder = battle.founder.empty() ? oldFounder : battle.founder;
    AppendLog("battle rehost detected for " + founder + ": switched room to battle " + std::to_string(battle.id),
              false);
    const ChatMessage notice{"battle", "system", "battle rehosted by " + founder, true, ClockTimeText()};
    chat.Add(notice);
  }
  SeatFounder(battle);
  // The new battle is the last one.
  battleList.AssignChanged(lobbyState.battles, lobbyState.battles.size() - 1);
}

void LobbyClient::SeatFounder(const BattleInfo& battle) {
  // A server names the founder here and in the battle channel's member list
  // but sends no JOINEDBATTLE for it: it is in its room from the start.
  if (battle.founder.empty()) return;
  room.MapUser(battle.founder, battle.id);
  CountBattlePlayers(battle.id);
}

void LobbyClient::RecountBattlePlayers(int battleId) {
  if (CountBattlePlayers(battleId)) SyncBattleRow(battleId);
}

bool LobbyClient::CountBattlePlayers(int battleId) {
  if (battleId < 0) return false;
  const UserBattleMap::Counts counts = room.BattleByUser().CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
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
    players = std::max(players - unknown, total - spectators);
  }
  battle->playerCount = players;
  battle->spectatorCount = spectators;
  return true;
}

void LobbyClient::SyncBattleRow(int battleId) {
  const size_t i = lobbyState.BattlePosition(battleId);
  if (i < lobbyState.battles.size()) return battleList.AssignChanged(lobbyState.battles, i);
  battleList.Assign(lobbyState.battles);
}

void LobbyClient::HandleBattleClosed(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  const size_t position = lobbyState.RemoveBattle(battleId);
  // Nobody stays in a closed battle (the own room ends with its own lines).
  if (battleId >= 0 && battleId != room.JoinedBattleId()) room.UnmapBattle(battleId);
  if (position != LobbyState::kNotListed) battleList.Removed(lobbyState.battles, position, battleId);
}

void LobbyClient::HandleUpdateBattleInfo(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  if (BattleInfo* listed = FindListedBattle(battleId)) {
    // Moved, not copied: the joined battle carries its script tags.
    BattleInfo updated = std::move(*listed);
    int spectators = 0;
    if (ReadIntWord(line.args[1], spectators)) updated.spectatorCount = spectators;
    updated.locked = line.args[2] != "0";
    updated.mapHash = line.args[3];
    std::string map;
    for (size_t i = 4; i < line.args.size(); ++i) map += (i > 4 ? " " : "") + line.args[i];
    updated.mapName = std::move(map);
    *listed = contentDownloads.CheckBattle(std::move(updated));
  }
  // The server's spectator count also settles the players among those
  // whose status is not heard here; the row is then updated once.
  CountBattlePlayers(battleId);
  SyncBattleRow(battleId);
  // Another map may be one the user has, or lacks.
  if (battleId == room.JoinedBattleId()) room.ResendSyncIfChanged();
}
