#pragma once
// The player's own way into a room and out of it, and the choices made in
// it: joining, hosting and leaving, team, ally, colour, ready and spectator.
// The room keeps the status and its rules; this turns the player's commands
// into them, with the stored choices and the login they need. It reaches the
// rest of the client only through its Wiring.

#include <string>

#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class AutohostTalk;
class BattleListing;
class BattleRoom;
class ContentDownloads;
class LocalContent;

class RoomChoices {
 public:
  // What the choices take from the client that holds them, handed over once
  // when the client is made: the shared services and the concerns they call.
  struct Wiring {
    ClientServices* services = nullptr;
    // The session's room member rows and login name.
    LobbyState* session = nullptr;
    // The stored choices (last room, its script password, ready, spectator).
    Settings* settings = nullptr;
    BattleRoom* room = nullptr;
    // The first local engine, map and game, for a hosted battle.
    const LocalContent* localContent = nullptr;
    // The listed battles: the selected one, and a battle's record and row.
    BattleListing* listing = nullptr;
    // The talk with the room's autohost, which ends with the room.
    AutohostTalk* autohost = nullptr;
    // A battle map waiting for its download belongs to the room left.
    ContentDownloads* downloads = nullptr;
  };

  explicit RoomChoices(Wiring wiring) : wiring_(std::move(wiring)) {}
  RoomChoices(const RoomChoices&) = delete;
  RoomChoices& operator=(const RoomChoices&) = delete;

  // --- joining, hosting, leaving ----------------------------------------------
  // Needs the login: the room one is in (or is joining) is shown, nothing
  // sent; any other battle is joined after leaving the current room
  // (LEAVEBATTLE), with JOINBATTLE and the room's script password, and the
  // Room page shows.
  void JoinSelected();
  // Selects that battle and joins it; false when it is not listed.
  bool JoinById(int battleId);
  // Needs the login: OPENBATTLE with the first local engine, map and game.
  void Host();
  bool MayHost() const;
  // Needs the login and a room (BattleRoom::MayLeave): a room joined or
  // asked for is left (LEAVEBATTLE); a room lost with the connection is
  // given up without a word to a server that does not have the player in it.
  void Leave();

  // --- the own status -----------------------------------------------------------
  // Team and ally edits wait for the host; a second edit meanwhile is refused.
  void SetTeam(int team);
  void SetAlly(int ally);
  // 0xRRGGBB; stored and put into the own rows at once (kept for the next
  // room), sent only in the room the player is in.
  void SetColour(int rgb);
  // Each needs the room the player is in (BattleRoom::InRoom):
  // with none nothing is sent, stored or kept for the next room.
  // The local ready and spectator flags are stored, put into the own row
  // and sent (a spectator turning player takes a free slot first).
  void SetStatus(bool ready, bool spectator);
  // Play (false) or spectate (true): a change is sent as the battle status,
  // otherwise only the stored preference follows.
  void SetSpectatorPreference(bool spectator);
  // The launched engine ended: with unready_on_game_end, a ready user in a
  // room turns unready.
  void AfterGameEnded();

 private:
  // The room is there for a choice of the own status; otherwise `what` is
  // logged as ignored.
  bool InRoomFor(const char* what) const;

  Wiring wiring_;
};

}  // namespace palvestrine
