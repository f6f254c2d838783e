// The list of open battles: announcements (with the host re-opening the
// user's room under a new id), closes and updates, each checked against the
// local content.

#include <algorithm>

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

bool PalvestrineWindow::MatchReplacedBattle(const BattleInfo& listed, const BattleInfo& announced) const {
  if (announced.id >= 0 && listed.id == announced.id) return true;
  // Founders are told apart by their exact names: "[AB]Foo" and "ABFoo" are
  // two accounts, and one of them re-hosting must not close the other's room.
  return !announced.founder.empty() && listed.founder == announced.founder;
}

BattleInfo* PalvestrineWindow::FindListedBattle(int battleId) {
  return battleId < 0 ? nullptr : client.lobbyState.FindBattle(battleId);
}

void PalvestrineWindow::RefreshBattleSyncStates() {
  for (BattleInfo& battle : client.lobbyState.battles) battle = client.syncChecker.CheckBattle(battle, client.localContent);
  client.battleList.Assign(client.lobbyState.battles);
}

void PalvestrineWindow::IgnoreBattleLine(const ProtocolLine& line) {
  AppendLog("ignored " + line.command + " line without a valid battle id", false);
}

void PalvestrineWindow::HandleBattleOpened(const ProtocolLine& line) {
  BattleInfo battle = ParseBattleOpened(line);
  // Without an id the battle could never be joined, updated or closed, and
  // -1 means "no room" everywhere.
  if (battle.id < 0) return IgnoreBattleLine(line);
  battle = client.syncChecker.CheckBattle(std::move(battle), client.localContent);
  // The usual announcement is a new battle of a new founder: appended
  // without a walk over the list.
  if (!client.lobbyState.HasBattleOfIdOrFounder(battle.id, battle.founder)) {
    client.lobbyState.UpsertBattle(battle);
    client.battleList.AssignChanged(client.lobbyState.battles, client.lobbyState.battles.size() - 1);
    return SeatFounder(battle);
  }

  // The battles it replaces (of its id, of its founder) are found through
  // the list's index, not a walk over the list.
  std::vector<int> removedIds;
  bool rehost = false;
  std::string oldFounder;
  for (const bool byId : {true, false}) {
    const size_t position =
        byId ? client.lobbyState.BattlePosition(battle.id) : client.lobbyState.FounderBattlePosition(battle.founder);
    if (position >= client.lobbyState.battles.size()) continue;
    const BattleInfo& listed = client.lobbyState.battles[position];
    if (!MatchReplacedBattle(listed, battle)) continue;
    const int replacedId = listed.id;
    removedIds.push_back(replacedId);
    if (replacedId == client.room.joinedBattleId && client.room.joinedBattleId >= 0) {
      rehost = true;
      oldFounder = listed.founder;
    }
    client.battleList.Removed(client.lobbyState.battles, client.lobbyState.RemoveBattle(replacedId), replacedId);
  }
  client.lobbyState.UpsertBattle(battle);

  for (const int removedId : removedIds) {
    if (removedId != battle.id) client.room.battleByUser.EraseBattle(removedId);
  }

  if (rehost) {
    client.room.joinedBattleId = battle.id;
    client.room.pendingBattleId = -1;
    client.room.rejoinPending = false;
    const std::string own = OwnName();
    if (!own.empty()) client.room.battleByUser.Set(own, battle.id);
    if (!battle.founder.empty()) client.room.battleByUser.Set(battle.founder, battle.id);
    client.lobbyState.battleMembers.clear();
    client.room.startRects.clear();
    RebuildRoomMembers();
    SwitchToRoomPage();
    const std::string founder = battle.founder.empty() ? oldFounder : battle.founder;
    AppendLog("battle rehost detected for " + founder + ": switched room to battle " + std::to_string(battle.id),
              false);
    const ChatMessage notice{"battle", "system", "battle rehosted by " + founder, true, ClockTimeText()};
    AppendToHistory(client.chatMessages, notice);
    client.lobbyState.AppendChatMessage(notice);
  }
  // The new battle is the last one.
  client.battleList.AssignChanged(client.lobbyState.battles, client.lobbyState.battles.size() - 1);
  SeatFounder(battle);
}

void PalvestrineWindow::SeatFounder(const BattleInfo& battle) {
  // A server names the founder here and in the battle channel's member list
  // but sends no JOINEDBATTLE for it: it is in its room from the start.
  if (battle.founder.empty()) return;
  client.room.battleByUser.Set(battle.founder, battle.id);
  RecountBattlePlayers(battle.id);
}

void PalvestrineWindow::SyncBattleRow(int battleId) {
  const size_t i = client.lobbyState.BattlePosition(battleId);
  if (i < client.lobbyState.battles.size()) return client.battleList.AssignChanged(client.lobbyState.battles, i);
  client.battleList.Assign(client.lobbyState.battles);
}

void PalvestrineWindow::HandleBattleClosed(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  const size_t position = client.lobbyState.RemoveBattle(battleId);
  // Nobody stays in a closed battle (the own room ends with its own lines).
  if (battleId >= 0 && battleId != client.room.joinedBattleId) client.room.battleByUser.EraseBattle(battleId);
  if (position != LobbyState::kNotListed) client.battleList.Removed(client.lobbyState.battles, position, battleId);
}

void PalvestrineWindow::HandleUpdateBattleInfo(const ProtocolLine& line) {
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
    *listed = client.syncChecker.CheckBattle(std::move(updated), client.localContent);
  }
  SyncBattleRow(battleId);
  // The server's spectator count also settles the players among those
  // whose status is not heard here.
  RecountBattlePlayers(battleId);
}
