#pragma once
// Launching the current battle and the user's requests to its autohost:
// start, reconnect into a running game, votes, the launch settings, and the
// watch of the user's own lines to the room. The autohost talk keeps what
// the autohost answered; this turns the player's commands into requests and
// launches. It reaches the rest of the client only through its Wiring.

#include <string>

#include "lobby/client/services/client_services.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class AutohostTalk;
class BattleListing;
class BattleRoom;
class EngineRun;
class LocalContent;

class BattleLaunch {
 public:
  // What the launch takes from the client that holds it, handed over once
  // when the client is made: the shared services and the concerns it calls.
  struct Wiring {
    ClientServices* services = nullptr;
    // The stored choices (spectator, auto-launch, unready on game end).
    Settings* settings = nullptr;
    // The session's users: whether the user is in game.
    LobbyState* session = nullptr;
    BattleRoom* room = nullptr;
    AutohostTalk* autohost = nullptr;
    // One engine at a time, started on the local content.
    EngineRun* engineRun = nullptr;
    const LocalContent* localContent = nullptr;
    // The current battle, whether it runs and whose it is; the joined
    // battle's script tags that an option command sets.
    BattleListing* listing = nullptr;
  };

  explicit BattleLaunch(Wiring wiring) : wiring_(std::move(wiring)) {}
  BattleLaunch(const BattleLaunch&) = delete;
  BattleLaunch& operator=(const BattleLaunch&) = delete;

  // What the player's actions may be used in: each needs the room the
  // player is in (joined, not waiting for a rejoin), never a battle only
  // selected. Launch and Start: the room (a launch into a battle not
  // started yet is refused with the reason). A reconnect request: its
  // battle running. A vote: the room's autohost asks for one and its time
  // has not run out.
  bool MayLaunch() const;
  bool MayStart() const;
  bool MayRequestReconnect() const;
  bool MayVote() const;
  // Needs the room the player is in, its battle synced and running (its
  // founder in game) or the player's own; `hostAnnouncedStart`: its autohost
  // has just said that the game starts. Otherwise nothing starts and the
  // player is told so.
  void LaunchBattle(bool hostAnnouncedStart = false);
  void RequestGameReconnect(bool asSpectator);
  void RequestSpadsStart();
  // Needs the login and a room: the vote goes to the autohost.
  void Vote(bool yes);
  void ToggleAutoLaunchOnSpadsStart();
  // Whether the end of the engine turns the local status to unready; saved.
  void ToggleUnreadyOnGameEnd();
  // The user's own line to the room: a start request launches a running
  // battle or waits for the autohost's start; the autobalance, option and
  // start-box commands are applied at once.
  void WatchOwnRoomLine(const std::string& line);
  // The autohost announced the game's start after the user's start request
  // (`requested`) or with the auto-launch on, in `text`: the battle launches
  // unless the user's own client is in game already.
  void LaunchOnHostStart(bool requested, const std::string& text);

 private:
  // The user's own client is in game.
  bool OwnClientInGame() const;
  // The listed battle of the room the player is in; null with none.
  const BattleInfo* RoomBattle() const;
  // The room's battle runs.
  bool RoomBattleRunning() const;

  Wiring wiring_;
};

// A room line that asks the autohost to start: exactly "!start" or
// "!forcestart" once reduced to its name key (a line announcing that a game
// is starting is none).
bool IsStartCommand(const std::string& line);

}  // namespace palvestrine
