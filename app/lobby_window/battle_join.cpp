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
  const int row = battleList.selected;
  if (row < 0 || row >= static_cast<int>(lobbyState.battles.size())) return nullptr;
  return &lobbyState.battles[static_cast<size_t>(row)];
}

bool PalvestrineWindow::SelectBattleById(int battleId) {
  activeTab = LobbyTab::Battles;
  return battleList.SelectId(battleId);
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
  if (joinedBattleId >= 0 && joinedBattleId != battleId) {
    AppendLog("leaving current battle before joining " + std::to_string(battleId), false);
    Send(BuildLeaveBattleCommand());
    joinedBattleId = -1;
    rejoinPending = false;
    lobbyState.battleMembers.clear();
    startRects.clear();
    autobalanceOn = false;
    editAwaitingHost = false;
  }
  pendingBattleId = battleId;
  localReady = settings.last_ready;
  localSpectator = settings.last_spectator;
  statusRequestPending = true;
  lobbyState.battleMembers.clear();
  rejoinPending = false;

  // One script password per battle: a rejoin of the same battle keeps the
  // one the engine host already knows.
  if (battleId != settings.last_battle_id || settings.last_script_password.empty()) {
    settings.last_battle_id = battleId;
    settings.last_script_password = MakeScriptPassword();
    SaveSettings(settings);
  }
  if (BattleInfo* battle = FindListedBattle(battleId)) {
    battle->scriptPassword = settings.last_script_password;
    SyncBattleRow(battleId);
  }
  Send(BuildJoinBattleCommand(battleId, std::string(), settings.last_script_password));
  activeTab = LobbyTab::Room;
}

void PalvestrineWindow::SetSpectatorPreference(bool spectator) {
  if (spectator != localSpectator) return SetLocalBattleStatus(localReady, spectator);
  if (spectator == settings.last_spectator) return;
  settings.last_spectator = spectator;
  SaveSettings(settings);
}

void PalvestrineWindow::SetLocalColour(int rgb) {
  localColour = std::max(rgb, 0);
  // The own rows change at once, also before the login (the choice is kept
  // for the next room).
  const std::string ownKey = NormalizeName(lobbyState.loginName);
  for (BattleMember& member : lobbyState.battleMembers) {
    if (NormalizeName(member.name) == ownKey) member.colour = localColour;
  }
  if (!RequireLoggedIn("battle color update")) return;
  SendLocalBattleStatus();
}

void PalvestrineWindow::HostBattle() {
  if (!RequireLoggedIn("host battle")) return;
  BattleInfo battle;
  battle.id = -1;
  battle.founder = settings.username;
  battle.title = "Ostrel hosted battle";
  battle.engineName = "recoil";
  battle.engineVersion = localContent.engines.empty() ? "MissingEngine" : localContent.engines.front().version;
  battle.mapName = localContent.maps.empty() ? "MissingMap" : localContent.maps.front().name;
  battle.gameName = localContent.games.empty() ? "MissingGame" : localContent.games.front().name;
  battle.maxPlayers = 8;
  Send(BuildOpenBattleCommand(battle));
}

void PalvestrineWindow::CycleLocalTeam() { SetLocalTeam((localTeam + 1) % 16); }

void PalvestrineWindow::CycleLocalAlly() { SetLocalAlly((localAlly + 1) % 16); }

void PalvestrineWindow::ToggleReady() { SetLocalBattleStatus(!localReady, localSpectator); }

void PalvestrineWindow::ToggleSpectator() { SetLocalBattleStatus(localReady, !localSpectator); }

void PalvestrineWindow::RecountJoinedBattle() { RecountBattlePlayers(joinedBattleId); }

void PalvestrineWindow::ClearViewFactionIcons() {
  if (view) view->ClearFactionIconCache();
}
