// The user's way into a battle room and out of it, the selection of the
// battle list by battle id, the user's own status choices (ready, spectator
// preference, colour) and hosting a battle.

#include <algorithm>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/colour_palette.h"
#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/script_password.h"

using namespace palvestrine;

const BattleInfo* PalvestrineWindow::SelectedBattle() const {
  // The list model mirrors the listed battles row for row, and its selected
  // row follows the selected battle's id whenever the list changes.
  const int row = client.battleList.selected;
  if (row < 0 || row >= static_cast<int>(client.lobbyState.battles.size())) return nullptr;
  return &client.lobbyState.battles[static_cast<size_t>(row)];
}

bool PalvestrineWindow::SelectBattleById(int battleId) {
  activeTab = LobbyTab::Battles;
  return client.battleList.SelectId(battleId);
}

bool PalvestrineWindow::JoinBattleById(int battleId) {
  if (!SelectBattleById(battleId)) return false;
  JoinSelectedBattle();
  return true;
}

void PalvestrineWindow::JoinSelectedBattle() {
  if (!RequireLoggedIn("join battle")) return;
  const BattleInfo* selected = SelectedBattle();
  if (!selected) {
    AppendLog("no selected battle to join", false);
    return;
  }
  const int battleId = selected->id;
  if (client.room.joinedBattleId >= 0 && client.room.joinedBattleId != battleId) {
    AppendLog("leaving current battle before joining " + std::to_string(battleId), false);
    Send(BuildLeaveBattleCommand());
    client.room.joinedBattleId = -1;
    client.room.rejoinPending = false;
    client.lobbyState.battleMembers.clear();
    client.room.startRects.clear();
    client.autohost.autobalanceOn = false;
    client.room.editAwaitingHost = false;
  }
  client.room.pendingBattleId = battleId;
  client.room.localReady = client.settings.last_ready;
  client.room.localSpectator = client.settings.last_spectator;
  client.room.statusRequestPending = true;
  client.lobbyState.battleMembers.clear();
  client.room.rejoinPending = false;

  // One script password per battle: a rejoin of the same battle keeps the
  // one the engine host already knows.
  if (battleId != client.settings.last_battle_id || client.settings.last_script_password.empty()) {
    client.settings.last_battle_id = battleId;
    client.settings.last_script_password = MakeScriptPassword();
    SaveSettings(client.settings);
  }
  if (BattleInfo* battle = FindListedBattle(battleId)) {
    battle->scriptPassword = client.settings.last_script_password;
    SyncBattleRow(battleId);
  }
  Send(BuildJoinBattleCommand(battleId, std::string(), client.settings.last_script_password));
  activeTab = LobbyTab::Room;
}

void PalvestrineWindow::SetSpectatorPreference(bool spectator) {
  if (spectator != client.room.localSpectator) return SetLocalBattleStatus(client.room.localReady, spectator);
  if (spectator == client.settings.last_spectator) return;
  client.settings.last_spectator = spectator;
  SaveSettings(client.settings);
}

void PalvestrineWindow::SetLocalColour(int rgb) {
  client.room.localColour = std::max(rgb, 0);
  // The own rows change at once, also before the login (the choice is kept
  // for the next room).
  const std::string ownKey = NormalizeName(client.lobbyState.loginName);
  for (BattleMember& member : client.lobbyState.battleMembers) {
    if (NormalizeName(member.name) == ownKey) member.colour = client.room.localColour;
  }
  if (!RequireLoggedIn("battle color update")) return;
  SendLocalBattleStatus();
}

void PalvestrineWindow::HostBattle() {
  if (!RequireLoggedIn("host battle")) return;
  BattleInfo battle;
  battle.id = -1;
  battle.founder = client.settings.username;
  battle.title = "Ostrel hosted battle";
  battle.engineName = "recoil";
  battle.engineVersion = client.localContent.engines.empty() ? "MissingEngine" : client.localContent.engines.front().version;
  battle.mapName = client.localContent.maps.empty() ? "MissingMap" : client.localContent.maps.front().name;
  battle.gameName = client.localContent.games.empty() ? "MissingGame" : client.localContent.games.front().name;
  battle.maxPlayers = 8;
  Send(BuildOpenBattleCommand(battle));
}

void PalvestrineWindow::CycleLocalTeam() { SetLocalTeam((client.room.localTeam + 1) % 16); }

void PalvestrineWindow::CycleLocalAlly() { SetLocalAlly((client.room.localAlly + 1) % 16); }

void PalvestrineWindow::ToggleReady() { SetLocalBattleStatus(!client.room.localReady, client.room.localSpectator); }

void PalvestrineWindow::ToggleSpectator() { SetLocalBattleStatus(client.room.localReady, !client.room.localSpectator); }

void PalvestrineWindow::RecountJoinedBattle() { RecountBattlePlayers(client.room.joinedBattleId); }

void PalvestrineWindow::ClearViewFactionIcons() {
  if (view) view->ClearFactionIconCache();
}
