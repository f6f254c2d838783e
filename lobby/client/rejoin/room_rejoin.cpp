/*
 * Carries a lost room from relogin to rejoin or farewell, using the ids, flag and deadline that
 * BattleRoom keeps. AfterLogin sets the deadline, and that is what makes Awaiting true. An
 * announced battle then passes through Sight before it is listed and Act afterwards, which calls
 * Rejoin when host and title match. If the deadline passes first, Expire ends the wait through
 * Forget.
 */
#include "lobby/client/rejoin/room_rejoin.h"

#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/room/battle_room.h"

namespace palvestrine {

// A deadline of 0 means no wait, so this is false between the drop and the next login, and again
// once Rejoin has sent the join.
bool RoomRejoin::Awaiting() const {
  const BattleRoom& room = *wiring_.room;
  return room.RejoinPending() && wiring_.session->loggedIn && room.RejoinUntil() > 0;
}

void RoomRejoin::AfterLogin() {
  BattleRoom& room = *wiring_.room;
  // A room is known by its host and title, never by an id alone.
  if (room.PendingBattleId() >= 0 && room.RejoinPending() && !room.Identity().Known())
    return Forget("its host is not known");
  // With Now() at 100 the deadline becomes 160; nothing is sent until the battle is announced.
  if (room.PendingBattleId() >= 0 && room.RejoinPending())
    room.SetRejoinUntil(wiring_.services->Now() + BattleRoom::kRejoinWaitSeconds);
  if (room.PendingBattleId() >= 0 && !room.RejoinPending()) Rejoin();
}

RoomRejoin::Sighting RoomRejoin::Sight(const BattleInfo& battle) const {
  const BattleRoom& room = *wiring_.room;
  Sighting sighting;
  sighting.awaiting = Awaiting();
  // Has to be asked before the battle is listed, since afterwards the id would be found and this
  // would be false.
  sighting.firstOfId = battle.id == room.PendingBattleId() && !wiring_.listing->ListedBattle(battle.id);
  // A restarted server hands the ids out again: the room is known by its
  // host and title, and may come back under another id.
  sighting.sameRoom = room.Identity().Known() && IdentityOf(battle) == room.Identity();
  sighting.id = battle.id;
  sighting.founder = battle.founder;
  return sighting;
}

void RoomRejoin::Act(const Sighting& sighting) {
  BattleRoom& room = *wiring_.room;
  if (!sighting.awaiting) return;
  if (sighting.sameRoom) {
    if (sighting.id != room.PendingBattleId()) {
      wiring_.services->Log("room " + std::to_string(room.PendingBattleId()) + " is open again as battle " +
                            std::to_string(sighting.id));
      // Stored before Rejoin, which reads the pending id for both the script password and the join
      // command.
      room.SetPendingBattleId(sighting.id);
    }
    return Rejoin();
  }
  if (!sighting.firstOfId) return;
  wiring_.services->Log("battle id " + std::to_string(sighting.id) + " now belongs to " + sighting.founder +
                        "; still waiting for " + room.Identity().founder + " to open the room again");
}

void RoomRejoin::HandleLoginInfoEnd(const ProtocolLine&) {
  if (!Awaiting()) return;
  wiring_.services->Log("room " + std::to_string(wiring_.room->PendingBattleId()) + " is not open yet; waiting up to " +
                        std::to_string(static_cast<int>(BattleRoom::kRejoinWaitSeconds)) + " s for its host");
}

void RoomRejoin::Expire() {
  // The deadline itself counts as expired: with 160 set, 159.9 still waits and 160 forgets the
  // room.
  if (!Awaiting() || wiring_.services->Now() < wiring_.room->RejoinUntil()) return;
  Forget("its host did not open it again within " + std::to_string(static_cast<int>(BattleRoom::kRejoinWaitSeconds)) +
         " s");
}

void RoomRejoin::Rejoin() {
  BattleRoom& room = *wiring_.room;
  Settings& settings = *wiring_.settings;
  // Ends the wait at once, so a further announcement of the same room does not send a second join.
  room.SetRejoinUntil(0.0);
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
  room.SetStatusRequestPending(true);
  const std::string password = room.TakeScriptPassword(room.PendingBattleId());
  // The page stays as it is: the room's confirmation says the rejoin. The
  // request waits behind the rest of the login's burst.
  wiring_.services->SendInLoginBurst(BuildJoinBattleCommand(room.PendingBattleId(), "", password));
}

void RoomRejoin::Forget(const std::string& why) {
  BattleRoom& room = *wiring_.room;
  // The id is put into the texts before ForgetRoom ends the room's state.
  const std::string text = "Room " + std::to_string(room.PendingBattleId()) + " is gone: " + why + ".";
  wiring_.services->Log("not rejoining room " + std::to_string(room.PendingBattleId()) + ": " + why);
  wiring_.services->Notify(2, "Room gone", text);
  room.ForgetRoom();
}

}  // namespace palvestrine
