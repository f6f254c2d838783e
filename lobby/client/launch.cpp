// Launching the current battle and the requests to its autohost: start,
// reconnect into a running game, votes, and the per-frame end of the waits
// for the autohost's answers.

#include "lobby/client/lobby_client.h"
#include "lobby/session/sync_state.h"

using namespace palvestrine;

void LobbyClient::LaunchBattle(bool hostAnnouncedStart) {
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
  if (autohost.spadsAuthPending) {
    AppendLog("launch waiting: the SPADS authorization request is still unanswered", false);
    return;
  }
  if (room.JoinedBattleId() >= 0 && IsCurrentBattleRunning() && !autohost.spadsAuthorized) {
    AppendLog("battle already running; requesting SPADS authorization before local launch", false);
    RequestGameReconnect(room.LocalSpectator());
    return;
  }
  // One launch per authorization.
  autohost.spadsAuthorized = false;
  AppendLog(std::string("launch auth: ") + (battle->scriptPassword.empty() ? "no password" : "using script password"),
            false);
  StartBattleEngine(*battle);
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
  autohost.spadsAuthAsSpectator = asSpectator;
  room.SetLocalSpectator(asSpectator);
  settings.last_spectator = asSpectator;
  StoreSettings();
  room.PutLocalStatusInOwnRow();
  room.SendLocalBattleStatus();
  const std::string target = asSpectator ? std::string("spec") : "#" + std::to_string(room.LocalTeam() + 1);
  Send(BuildSayBattleCommand("!joinAs " + target));
  autohost.spadsAuthPending = true;
  autohost.spadsAuthDeadline = Now() + 8.0;
  AppendLog("requested SPADS reconnect as " + target + "; waiting for authorization response", false);
}

void LobbyClient::RequestSpadsStart() {
  if (!RequireLoggedIn("start/launch")) return;
  if (room.JoinedBattleId() >= 0 && !IsCurrentBattleRunning()) {
    Send(BuildSayBattleCommand("!start"));
    autohost.startRequested = true;
    AppendLog("requested SPADS !start; waiting for start confirmation before launching", false);
    return;
  }
  const bool running = IsCurrentBattleRunning();
  if (IsOwnClientInGame()) {
    AppendLog("launch skipped: local game already marked running", false);
  } else if (running && autohost.spadsAuthPending) {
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
  autohost.votePromptOpen = false;
  autohost.votePromptExpiry = 0.0;
  // The autohost's answer to this vote repeats vote phrases; the cool-down
  // keeps it from opening the prompt again.
  autohost.voteCooldownUntil = Now() + 10.0;
  Send(BuildSayBattleCommand(yes ? "!vote y" : "!vote n"));
  AppendLog(std::string("sent vote: ") + (yes ? "yes" : "no"), false);
}

void LobbyClient::ToggleAutoLaunchOnSpadsStart() {
  autohost.autoLaunchOnStart = !autohost.autoLaunchOnStart;
  settings.auto_launch_on_start = autohost.autoLaunchOnStart;
  StoreSettings();
  AppendLog(std::string("auto-launch on SPADS start ") + (autohost.autoLaunchOnStart ? "enabled" : "disabled"), false);
}

void LobbyClient::ToggleUnreadyOnGameEnd() {
  settings.unready_on_game_end = !settings.unready_on_game_end;
  StoreSettings();
  AppendLog(std::string("unready on game end ") + (settings.unready_on_game_end ? "enabled" : "disabled"), false);
}

void LobbyClient::ExpireAutohostWaits() {
  const double now = Now();
  if (autohost.spadsAuthPending && now >= autohost.spadsAuthDeadline) {
    const bool spectator = autohost.spadsAuthAsSpectator;
    autohost.EndReconnectRequest(spectator);
    if (spectator) {
      AppendLog("no explicit SPADS reconnect response; launching spectator locally", false);
      LaunchBattle();
    } else {
      AppendLog("reconnect launch cancelled: no SPADS authorization response received", false);
    }
  }
  if (autohost.votePromptOpen && autohost.votePromptExpiry > 0 && now >= autohost.votePromptExpiry) {
    autohost.votePromptOpen = false;
    autohost.votePromptExpiry = 0.0;
  }
  if (autohost.voteCooldownUntil > 0 && now >= autohost.voteCooldownUntil) autohost.voteCooldownUntil = 0.0;
}
