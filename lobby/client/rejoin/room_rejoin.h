#pragma once
// The room a lost connection left: whether and when it is joined again
// after the relogin. Its host is waited for a while; a restarted server may
// hand the room back under another id, known by its host and title. The
// room's own state (the id to rejoin, its host and title, the deadline)
// stays the room's; this decides what to do with it.

#include <string>

#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class BattleListing;
class BattleRoom;

class RoomRejoin {
 public:
  // What the decision takes from the client that holds it, handed over once
  // when the client is made: the shared services and the concerns it calls.
  struct Wiring {
    ClientServices* services = nullptr;
    BattleRoom* room = nullptr;
    // The session's logged-in flag.
    const LobbyState* session = nullptr;
    // The last ready and spectator choices.
    Settings* settings = nullptr;
    // Whether a battle is listed.
    BattleListing* listing = nullptr;
  };

  explicit RoomRejoin(Wiring wiring) : wiring_(std::move(wiring)) {}
  RoomRejoin(const RoomRejoin&) = delete;
  RoomRejoin& operator=(const RoomRejoin&) = delete;

  // Logged in: a room lost with the connection waits a while for its
  // battle's announcement; any other pending join goes now.
  void AfterLogin();
  // What an announced battle means for the lost room, seen before the
  // battle is listed (listing it may replace the room's record).
  struct Sighting {
    bool awaiting = false;   // the lost room's host is waited for
    bool firstOfId = false;  // the lost room's id, not listed before
    bool sameRoom = false;   // the lost room's host and title
    int id = -1;
    std::string founder;
  };
  Sighting Sight(const BattleInfo& battle) const;
  // After the battle is listed: the lost room is joined again, or still
  // waited for.
  void Act(const Sighting& sighting);
  // The server has told everything a new login needs: a room to rejoin
  // that it did not announce is still waited for a while (Expire).
  void HandleLoginInfoEnd(const ProtocolLine& line);
  // The room whose host was waited for long enough is forgotten.
  void Expire();
  // After a relogin: JOINBATTLE for the room that the lost connection left.
  void Rejoin();
  // The room that the lost connection left cannot be rejoined: forgotten,
  // and the player is told why.
  void Forget(const std::string& why);

 private:
  // The host of the room to rejoin is waited for now.
  bool Awaiting() const;

  Wiring wiring_;
};

}  // namespace palvestrine
