// Launching the current battle and the user's commands to its autohost:
// start, reconnect into a running game, votes and the launch settings.

#include "lobby/client/lobby_client.h"
#include "lobby/session/sync_state.h"

using namespace palvestrine;

void LobbyClient::LaunchBattle(bool hostAnnouncedStart) {
  // One engine at a time: a second one would fight the first over the same
  // data folder, and the first would no longer be tracked.
  if (engineRun.IsRunning()) {
    AppendLog("launch blocked: the engine is running (pid " + std::to_string(engineRun.Pid()) + ")", false);
    return;
  }
  const BattleInfo* battle = CurrentBattle();
  if (!battle) {
    AppendLog("no selected battle to launch", false);
    return;
  }
  if (battle->syncState != SyncStateReady) {
    AppendLog(std::string("launch blocked: battle is ") + SyncStateName(battle->syncState), false);
    return;
  }
  // An engine started into a battle its host has not started only waits for
  // a game that is not there. The host starts its own; an autohost's start
  // announcement counts (its in-game status follows it).
  if (!hostAnnouncedStart && !IsCurrentBattleRunning() && !IsOwnBattle(*battle)) {
    AppendLog("launch blocked: the battle has not started yet", false);
    Notify(2, "Launch", "the battle has not started yet");
    return;
  }
  // A launch while the autohost has not answered would start the engine
  // without the authorization it was asked for; the answer (or the deadline)
  // decides instead.
  if (autohost.ReconnectPending()) {
    AppendLog("launch waiting: the SPADS authorization request is still unanswered", false);
    return;
  }
  if (room.JoinedBattleId() >= 0 && IsCurrentBattleRunning() && !autohost.ReconnectAuthorized()) {
    AppendLog("battle already running; requesting SPADS authorization before local launch", false);
    RequestGameReconnect(room.LocalSpectator());
    return;
  }
  // One launch per authorization.
  autohost.UseAuthorization();
  AppendLog(std::string("launch auth: ") + (battle->scriptPassword.empty() ? "no password" : "using script password"),
            false);
  engineRun.Start(*battle, localContent.Database(), settings);
}

void LobbyClient::RequestGameReconnect(bool asSpectator) {
  if (!RequireLoggedIn("game reconnect")) return;
  if (room.JoinedBattleId() < 0) {
    AppendLog("reconnect blocked: not in a battle room", false);
    return;
  }
  if (!IsCurrentBattleRunning()) {
    AppendLog("reconnect blocked: battle is not running; use Start/Launch", false);
    return;
  }
  room.SetLocalSpectator(asSpectator);
  settings.last_spectator = asSpectator;
  StoreSettings();
  room.PutLocalStatusInOwnRow();
  room.SendLocalBattleStatus();
  const std::string target = asSpectator ? std::string("spec") : "#" + std::to_string(room.LocalTeam() + 1);
  autohost.RequestReconnect(asSpectator, target);
}

void LobbyClient::RequestSpadsStart() {
  if (!RequireLoggedIn("start/launch")) return;
  if (room.JoinedBattleId() >= 0 && !IsCurrentBattleRunning()) {
    autohost.RequestStart();
    return;
  }
  const bool running = IsCurrentBattleRunning();
  if (IsOwnClientInGame()) {
    AppendLog("launch skipped: local game already marked running", false);
  } else if (running && autohost.ReconnectPending()) {
    AppendLog("launch waiting: the SPADS authorization request is still unanswered", false);
  } else if (running) {
    AppendLog("battle already running; requesting SPADS authorization before local launch", false);
    RequestGameReconnect(room.LocalSpectator());
  } else {
    LaunchBattle();
  }
}

void LobbyClient::Vote(bool yes) {
  if (!RequireLoggedIn("vote")) return;
  if (room.JoinedBattleId() < 0) return;
  autohost.Vote(yes);
}

void LobbyClient::ToggleAutoLaunchOnSpadsStart() {
  autohost.SetAutoLaunchOnStart(!autohost.AutoLaunchOnStart());
  settings.auto_launch_on_start = autohost.AutoLaunchOnStart();
  StoreSettings();
  AppendLog(std::string("auto-launch on SPADS start ") + (autohost.AutoLaunchOnStart() ? "enabled" : "disabled"),
            false);
}

void LobbyClient::ToggleUnreadyOnGameEnd() {
  settings.unready_on_game_end = !settings.unready_on_game_end;
  StoreSettings();
  AppendLog(std::string("unready on game end ") + (settings.unready_on_game_end ? "enabled" : "disabled"), false);
}
