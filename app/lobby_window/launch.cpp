// Launching the current battle and the requests to its autohost: start,
// reconnect into a running game, votes, and the per-frame end of the waits
// for the autohost's answers.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/sync_state.h"

using namespace palvestrine;

void PalvestrineWindow::LaunchBattle() {
  // One engine at a time: a second one would fight the first over the same
  // data folder, and the first would no longer be tracked.
  if (IsEngineRunning()) {
    AppendLog("launch blocked: the engine is running (pid " + std::to_string(enginePid) + ")", false);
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
  // A launch while the autohost has not answered would start the engine
  // without the authorization it was asked for; the answer (or the deadline)
  // decides instead.
  if (spadsAuthPending) {
    AppendLog("launch waiting: the SPADS authorization request is still unanswered", false);
    return;
  }
  if (joinedBattleId >= 0 && IsCurrentBattleRunning() && !spadsAuthorized) {
    AppendLog("battle already running; requesting SPADS authorization before local launch", false);
    RequestGameReconnect(localSpectator);
    return;
  }
  // One launch per authorization.
  spadsAuthorized = false;
  AppendLog(std::string("launch auth: ") + (battle->scriptPassword.empty() ? "no password" : "using script password"),
            false);
  StartBattleEngine(*battle);
}

void PalvestrineWindow::RequestGameReconnect(bool asSpectator) {
  if (!RequireLoggedIn("game reconnect")) return;
  if (joinedBattleId < 0) {
    AppendLog("reconnect blocked: not in a battle room", false);
    return;
  }
  if (!IsCurrentBattleRunning()) {
    AppendLog("reconnect blocked: battle is not running; use Start/Launch", false);
    return;
  }
  spadsAuthAsSpectator = asSpectator;
  localSpectator = asSpectator;
  settings.last_spectator = asSpectator;
  SaveSettings(settings);
  PutLocalStatusInOwnRow();
  SendLocalBattleStatus();
  const std::string target = asSpectator ? std::string("spec") : "#" + std::to_string(localTeam + 1);
  Send(BuildSayBattleCommand("!joinAs " + target));
  spadsAuthPending = true;
  spadsAuthDeadline = Now() + 8.0;
  AppendLog("requested SPADS reconnect as " + target + "; waiting for authorization response", false);
}

void PalvestrineWindow::RequestSpadsStart() {
  if (!RequireLoggedIn("start/launch")) return;
  if (joinedBattleId >= 0 && !IsCurrentBattleRunning()) {
    Send(BuildSayBattleCommand("!start"));
    startRequested = true;
    AppendLog("requested SPADS !start; waiting for start confirmation before launching", false);
    return;
  }
  const bool running = IsCurrentBattleRunning();
  if (IsOwnClientInGame()) {
    AppendLog("launch skipped: local game already marked running", false);
  } else if (running && spadsAuthPending) {
    AppendLog("launch waiting: the SPADS authorization request is still unanswered", false);
  } else if (running) {
    AppendLog("battle already running; requesting SPADS authorization before local launch", false);
    RequestGameReconnect(localSpectator);
  } else {
    LaunchBattle();
  }
}

void PalvestrineWindow::Vote(bool yes) {
  if (!RequireLoggedIn("vote")) return;
  if (joinedBattleId < 0) return;
  votePromptOpen = false;
  votePromptExpiry = 0.0;
  // The autohost's answer to this vote repeats vote phrases; the cool-down
  // keeps it from opening the prompt again.
  voteCooldownUntil = Now() + 10.0;
  Send(BuildSayBattleCommand(yes ? "!vote y" : "!vote n"));
  AppendLog(std::string("sent vote: ") + (yes ? "yes" : "no"), false);
}

void PalvestrineWindow::ToggleAutoLaunchOnSpadsStart() {
  autoLaunchOnStart = !autoLaunchOnStart;
  settings.auto_launch_on_start = autoLaunchOnStart;
  SaveSettings(settings);
  AppendLog(std::string("auto-launch on SPADS start ") + (autoLaunchOnStart ? "enabled" : "disabled"), false);
}

void PalvestrineWindow::ToggleUnreadyOnGameEnd() {
  settings.unready_on_game_end = !settings.unready_on_game_end;
  SaveSettings(settings);
  AppendLog(std::string("unready on game end ") + (settings.unready_on_game_end ? "enabled" : "disabled"), false);
}

void PalvestrineWindow::ExpireAutohostWaits() {
  const double now = Now();
  if (spadsAuthPending && now >= spadsAuthDeadline) {
    const bool spectator = spadsAuthAsSpectator;
    ResetReconnectRequest(spectator);
    if (spectator) {
      AppendLog("no explicit SPADS reconnect response; launching spectator locally", false);
      LaunchBattle();
    } else {
      AppendLog("reconnect launch cancelled: no SPADS authorization response received", false);
    }
  }
  if (votePromptOpen && votePromptExpiry > 0 && now >= votePromptExpiry) {
    votePromptOpen = false;
    votePromptExpiry = 0.0;
  }
  if (voteCooldownUntil > 0 && now >= voteCooldownUntil) voteCooldownUntil = 0.0;
}
