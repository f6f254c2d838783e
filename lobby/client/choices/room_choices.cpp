// The player's way into a battle room and out of it, and the own status
// choices (team, ally, colour, ready, spectator preference).

#include "lobby/client/choices/room_choices.h"

#include <algorithm>

#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/content/local_content.h"
#include "lobby/client/downloads/content_downloads.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/protocol.h"

using namespace palvestrine;

// Carries out the player's choices about battle rooms. Joining, hosting and leaving check the
// login, send the command and set up or clear the room's state, while status choices change the
// room's local values first and then send them. The ready and spectator choices are also kept in
// the settings, from which JoinSelected seeds the next room. A room waiting to be rejoined after a
// lost connection is treated as one the server no longer has the player in. JoinById returns true
// once the battle could be selected, even if JoinSelected then sends nothing.
bool RoomChoices::JoinById(int battleId) {
  if (!wiring_.listing->SelectBattle(battleId)) return false;
  JoinSelected();
  return true;
}

void RoomChoices::JoinSelected() {
  if (!wiring_.services->RequireLoggedIn("join battle")) return;
  const BattleInfo* selected = wiring_.listing->SelectedBattle();
  if (!selected) {
    wiring_.services->Log("no selected battle to join");
    return;
  }
  BattleRoom& room = *wiring_.room;
  Settings& settings = *wiring_.settings;
  LobbyState& session = *wiring_.session;
  const int battleId = selected->id;
  // The server keeps a player in one battle and refuses a join of another
  // until a leave: the room one is in, or is joining, is only shown.
  if (battleId == room.JoinedBattleId() && !room.RejoinPending()) {
    wiring_.services->Log("already in battle " + std::to_string(battleId) + "; showing its room");
    wiring_.services->EnterRoomPage();
    return;
  }
  // A join already under way is only shown, not sent twice. With a rejoin pending the same id
  // passes this check, so the join is sent anew.
  if (battleId == room.PendingBattleId() && !room.RejoinPending()) {
    wiring_.services->ShowPage(LobbyTab::Room);
    return;
  }
  // Moving from battle 7 to battle 9 sends the leave for 7 and clears what belonged to it before
  // the join for 9 goes out. Rejoining 7 itself skips this block.
  if (room.JoinedBattleId() >= 0 && room.JoinedBattleId() != battleId) {
    // A room lost with the connection is not the server's to leave: it
    // has the player in no battle.
    if (room.RejoinPending()) {
      wiring_.services->Log("giving up the room to rejoin before joining " + std::to_string(battleId));
    } else {
      wiring_.services->Log("leaving current battle before joining " + std::to_string(battleId));
      wiring_.services->Send(BuildLeaveBattleCommand());
    }
    room.LeaveForJoin();
    session.battleMembers.clear();
    room.ClearStartRects();
    wiring_.autohost->SetAutobalance(false);
    room.SetEditAwaitingHost(false);
  }
  room.SetPendingBattleId(battleId);
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
  room.SetStatusRequestPending(true);
  session.battleMembers.clear();
  // Cleared only after the checks above have read it: cleared earlier, a rejoin of the same room
  // would pass for a room the player is still in and would only be shown.
  room.SetRejoinPending(false);

  // One script password per room: a join of the same room again keeps the
  // one the engine host already knows.
  const std::string password = room.TakeScriptPassword(battleId);
  // The listing keeps the same password that goes out with the join. A battle no longer listed has
  // no row to update, but the join is still sent.
  if (BattleInfo* battle = wiring_.listing->ListedBattle(battleId)) {
    battle->scriptPassword = password;
    wiring_.listing->SyncBattleRow(battleId);
  }
  wiring_.services->Send(BuildJoinBattleCommand(battleId, std::string(), password));
  wiring_.services->ShowPage(LobbyTab::Room);
}

void RoomChoices::Host() {
  if (!wiring_.services->RequireLoggedIn("host battle")) return;
  BattleInfo battle;
  // Battle ids from 0 up count as real here, so -1 marks a battle that has none yet.
  battle.id = -1;
  battle.founder = wiring_.settings->username;
  battle.title = "Ostrel hosted battle";
  battle.engineName = "recoil";
  const LocalContentDatabase& local = wiring_.localContent->Database();
  // The first local engine, map and game are offered; the empty checks matter because front() on
  // an empty list is undefined.
  battle.engineVersion = local.engines.empty() ? "MissingEngine" : local.engines.front().version;
  battle.mapName = local.maps.empty() ? "MissingMap" : MapServerName(local.maps.front());
  battle.gameName = local.games.empty() ? "MissingGame" : local.games.front().name;
  battle.maxPlayers = 8;
  wiring_.services->Send(BuildOpenBattleCommand(battle));
  wiring_.room->NoteHostAsked();
}

bool RoomChoices::MayHost() const { return wiring_.session->connected && wiring_.session->loggedIn; }

void RoomChoices::Leave() {
  if (!wiring_.services->RequireLoggedIn("leave battle")) return;
  BattleRoom& room = *wiring_.room;
  if (!room.MayLeave()) {
    wiring_.services->Log("leave ignored: not in a battle room");
    return;
  }
  // The flag has to be read before the Reset below. While a rejoin is pending the server has no
  // battle to take the player out of, so only the local state is cleared.
  if (!room.RejoinPending()) wiring_.services->Send(BuildLeaveBattleCommand());
  wiring_.room->Reset();
  wiring_.autohost->Reset();
  wiring_.downloads->ForgetPendingMap();
  // The member list lives in the session, not in the room, so it is cleared separately.
  wiring_.session->battleMembers.clear();
  wiring_.services->ShowPage(LobbyTab::Battles);
}

// The flag tells the shared request which value is meant: true for the team, false for the ally.
void RoomChoices::SetTeam(int team) { wiring_.room->RequestTeamOrAllyEdit(true, team); }

void RoomChoices::SetAlly(int ally) { wiring_.room->RequestTeamOrAllyEdit(false, ally); }

// The own status is chosen in a room: with none the choice is dropped.
bool RoomChoices::InRoomFor(const char* what) const {
  // The caller's phrase starts the log line, as in "spectator choice ignored: not in a battle
  // room".
  if (wiring_.room->InRoom()) return true;
  wiring_.services->Log(std::string(what) + " ignored: not in a battle room");
  return false;
}

void RoomChoices::SetColour(int rgb) {
  BattleRoom& room = *wiring_.room;
  // Negative values become 0, so -5 is stored as 0.
  room.SetLocalColour(std::max(rgb, 0));
  // The own rows change at once, also before the login (the colour is kept
  // for the next room).
  const std::string ownKey = NormalizeName(wiring_.session->loginName);
  // Both names are normalized before comparing, and the colour is read back from the room so that
  // the row shows what the room holds.
  for (BattleMember& member : wiring_.session->battleMembers) {
    if (NormalizeName(member.name) == ownKey) member.colour = room.LocalColour();
  }
  if (!wiring_.services->RequireLoggedIn("battle color update") || !InRoomFor("battle color update")) return;
  room.SendLocalBattleStatus();
}

void RoomChoices::SetStatus(bool ready, bool spectator) {
  if (!InRoomFor("battle status update")) return;
  BattleRoom& room = *wiring_.room;
  Settings& settings = *wiring_.settings;
  // Read before the new value overwrites it, since the slot step below depends on the change.
  const bool wasSpectator = room.LocalSpectator();
  room.SetLocalReady(ready);
  room.SetLocalSpectator(spectator);
  // Only a spectator turning player gets a free slot; a player who just toggles ready keeps team
  // and ally.
  if (!spectator && wasSpectator) room.AssignFreePlayerSlot(true);
  // Taken from the room after the slot step, not from the arguments, so the settings hold what the
  // room ended up with.
  settings.last_ready = room.LocalReady();
  settings.last_spectator = room.LocalSpectator();
  wiring_.services->StoreSettings();
  room.PutLocalStatusInOwnRow();
  // Team and ally count from 0 inside and from 1 in the log: team 0 reads "team=1".
  wiring_.services->Log(std::string("local battle status requested: ") +
                        (room.LocalSpectator() ? "spectator" : "player") + (room.LocalReady() ? " ready" : " wait") +
                        " team=" + std::to_string(room.LocalTeam() + 1) +
                        " ally=" + std::to_string(room.LocalAlly() + 1));
  room.SendLocalBattleStatus();
}

// A choice that differs from the room's goes through SetStatus, which stores and sends it. If the
// room already agrees but the stored preference does not, only the preference is saved; if both
// agree, nothing happens.
void RoomChoices::SetSpectatorPreference(bool spectator) {
  if (!InRoomFor("spectator choice")) return;
  const BattleRoom& room = *wiring_.room;
  if (spectator != room.LocalSpectator()) return SetStatus(room.LocalReady(), spectator);
  if (spectator == wiring_.settings->last_spectator) return;
  wiring_.settings->last_spectator = spectator;
  wiring_.services->StoreSettings();
}

// Does nothing for a player who is already unready. Going through SetStatus also stores the
// unready state, so the next room joined starts unready too.
void RoomChoices::AfterGameEnded() {
  const BattleRoom& room = *wiring_.room;
  if (!wiring_.settings->unready_on_game_end || !room.InRoom() || !room.LocalReady()) return;
  wiring_.services->Log("game ended; setting local state to unready");
  SetStatus(false, room.LocalSpectator());
}
