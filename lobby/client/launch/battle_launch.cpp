// Launching the current battle and the user's commands to its autohost:
// start, reconnect into a running game, votes and the launch settings; the
// watch of the user's own autohost commands: a start request, the
// autobalance switch, the option and start-box commands.

#include "lobby/client/launch/battle_launch.h"

#include "framework/core/ascii_text.h"
#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/content/local_content.h"
#include "lobby/client/engine/engine_run.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/name_keys.h"
#include "lobby/session/sync_state.h"

using namespace palvestrine;

const BattleInfo* BattleLaunch::RoomBattle() const {
  const BattleRoom& room = *wiring_.room;
  return room.InRoom() ? wiring_.listing->ListedBattle(room.JoinedBattleId()) : nullptr;
}

bool BattleLaunch::RoomBattleRunning() const {
  const BattleInfo* battle = RoomBattle();
  return battle && wiring_.listing->Running(*battle);
}

bool BattleLaunch::MayLaunch() const { return RoomBattle() != nullptr; }

bool BattleLaunch::MayStart() const { return wiring_.room->InRoom(); }

bool BattleLaunch::MayRequestReconnect() const { return RoomBattleRunning(); }

bool BattleLaunch::MayVote() const {
  const AutohostTalk& autohost = *wiring_.autohost;
  const double expiry = autohost.VotePromptExpiry();
  return wiring_.room->InRoom() && autohost.VotePromptOpen() && (expiry <= 0.0 || expiry > wiring_.services->Now());
}

void BattleLaunch::LaunchBattle(bool hostAnnouncedStart) {
  EngineRun& engineRun = *wiring_.engineRun;
  AutohostTalk& autohost = *wiring_.autohost;
  const BattleRoom& room = *wiring_.room;
  // One engine at a time: a second one would fight the first over the same
  // data folder, and the first would no longer be tracked.
  if (engineRun.IsRunning()) {
    wiring_.services->Log("launch blocked: the engine is running (pid " + std::to_string(engineRun.Pid()) + ")");
    return;
  }
  // Only into the room the player is in: a battle merely selected has not
  // let the player in, and a room left, closed or lost is no longer theirs.
  const BattleInfo* battle = RoomBattle();
  if (!battle) {
    wiring_.services->Log("launch blocked: not in a battle room");
    return;
  }
  if (battle->syncState != SyncStateReady) {
    wiring_.services->Log(std::string("launch blocked: battle is ") + SyncStateName(battle->syncState));
    return;
  }
  // An engine started into a battle its host has not started only waits for
  // a game that is not there. The host starts its own; an autohost's start
  // announcement counts (its in-game status follows it).
  const bool running = wiring_.listing->Running(*battle);
  if (!hostAnnouncedStart && !running && !wiring_.listing->IsOwnBattle(*battle)) {
    wiring_.services->Log("launch blocked: the battle has not started yet");
    wiring_.services->Notify(2, "Launch", "the battle has not started yet");
    return;
  }
  // A launch while the autohost has not answered would start the engine
  // without the authorization it was asked for; the answer (or the deadline)
  // decides instead.
  if (autohost.ReconnectPending()) {
    wiring_.services->Log("launch waiting: the SPADS authorization request is still unanswered");
    return;
  }
  if (running && !autohost.ReconnectAuthorized()) {
    wiring_.services->Log("battle already running; requesting SPADS authorization before local launch");
    RequestGameReconnect(room.LocalSpectator());
    return;
  }
  // One launch per authorization.
  autohost.UseAuthorization();
  wiring_.services->Log(std::string("launch auth: ") +
                        (battle->scriptPassword.empty() ? "no password" : "using script password"));
  engineRun.Start(*battle, wiring_.localContent->Database(), *wiring_.settings);
}

void BattleLaunch::RequestGameReconnect(bool asSpectator) {
  if (!wiring_.services->RequireLoggedIn("game reconnect")) return;
  BattleRoom& room = *wiring_.room;
  if (!room.InRoom()) {
    wiring_.services->Log(room.RejoinPending() ? "reconnect blocked: the room is not joined again yet"
                                               : "reconnect blocked: not in a battle room");
    return;
  }
  if (!RoomBattleRunning()) {
    wiring_.services->Log("reconnect blocked: battle is not running; use Start/Launch");
    return;
  }
  room.SetLocalSpectator(asSpectator);
  wiring_.settings->last_spectator = asSpectator;
  wiring_.services->StoreSettings();
  room.PutLocalStatusInOwnRow();
  room.SendLocalBattleStatus();
  const std::string target = asSpectator ? std::string("spec") : "#" + std::to_string(room.LocalTeam() + 1);
  wiring_.autohost->RequestReconnect(asSpectator, target);
}

void BattleLaunch::RequestSpadsStart() {
  if (!wiring_.services->RequireLoggedIn("start/launch")) return;
  AutohostTalk& autohost = *wiring_.autohost;
  const BattleRoom& room = *wiring_.room;
  // A room lost with the connection hears nothing until it is joined again.
  if (room.RejoinPending()) {
    wiring_.services->Log("start blocked: the room is not joined again yet");
    wiring_.services->Notify(2, "Start", "the room is not joined again yet");
    return;
  }
  // Start asks the room's autohost: with no room there is no one to ask,
  // and a battle merely selected is not the player's to launch.
  if (!room.InRoom()) {
    wiring_.services->Log("start blocked: not in a battle room");
    return;
  }
  if (!RoomBattleRunning()) {
    autohost.RequestStart();
    return;
  }
  if (OwnClientInGame()) {
    wiring_.services->Log("launch skipped: local game already marked running");
  } else if (autohost.ReconnectPending()) {
    wiring_.services->Log("launch waiting: the SPADS authorization request is still unanswered");
  } else {
    wiring_.services->Log("battle already running; requesting SPADS authorization before local launch");
    RequestGameReconnect(room.LocalSpectator());
  }
}

void BattleLaunch::Vote(bool yes) {
  if (!wiring_.services->RequireLoggedIn("vote")) return;
  if (!wiring_.room->InRoom()) return;
  wiring_.autohost->Vote(yes);
}

void BattleLaunch::ToggleAutoLaunchOnSpadsStart() {
  AutohostTalk& autohost = *wiring_.autohost;
  autohost.SetAutoLaunchOnStart(!autohost.AutoLaunchOnStart());
  wiring_.settings->auto_launch_on_start = autohost.AutoLaunchOnStart();
  wiring_.services->StoreSettings();
  wiring_.services->Log(std::string("auto-launch on SPADS start ") +
                        (autohost.AutoLaunchOnStart() ? "enabled" : "disabled"));
}

void BattleLaunch::ToggleUnreadyOnGameEnd() {
  Settings& settings = *wiring_.settings;
  settings.unready_on_game_end = !settings.unready_on_game_end;
  wiring_.services->StoreSettings();
  wiring_.services->Log(std::string("unready on game end ") + (settings.unready_on_game_end ? "enabled" : "disabled"));
}

void BattleLaunch::LaunchOnHostStart(bool requested, const std::string& text) {
  if (OwnClientInGame()) {
    wiring_.services->Log("launch skipped: local game already marked running");
    return;
  }
  wiring_.services->Log((requested ? "SPADS start confirmed: " : "auto-launch trigger from battle chat: ") +
                        std::string(CutField(text, 80)));
  LaunchBattle(true);
}

bool BattleLaunch::OwnClientInGame() const {
  const std::string own = wiring_.services->OwnName();
  if (own.empty()) return false;
  const LobbyUser* user = wiring_.session->FindUser(own);
  return user && user->inGame;
}

bool palvestrine::IsStartCommand(const std::string& line) {
  const std::string key = NormalizeName(AsciiTrim(line));
  return key == "start" || key == "forcestart";
}

void BattleLaunch::WatchOwnRoomLine(const std::string& line) {
  AutohostTalk& autohost = *wiring_.autohost;
  if (IsStartCommand(line)) {
    if (wiring_.listing->CurrentBattleRunning()) {
      wiring_.services->Log("start command sent while battle is running; launching locally");
      if (!OwnClientInGame()) LaunchBattle();
    } else {
      autohost.NoteStartRequested();
      wiring_.services->Log("start command sent; waiting for SPADS start confirmation before launching");
    }
  }
  if (IsAutobalanceOnText(line)) {
    autohost.SetAutobalance(true);
    wiring_.services->Log("autobalance marked enabled; team/ally editing disabled");
  } else if (IsAutobalanceOffText(line)) {
    autohost.SetAutobalance(false);
    wiring_.services->Log("autobalance marked disabled; team/ally editing enabled");
  }
  wiring_.listing->ApplyOptionCommand(line);
  wiring_.room->ApplyStartBoxSplit(line);
}
