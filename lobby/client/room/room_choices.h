#pragma once
// The player's own way into a room and out of it, and the choices made in
// it: joining, hosting and leaving, team, ally, colour, ready and spectator.
// The room keeps the status and its rules; this turns the player's commands
// into them, with the stored choices and the login they need. It reaches the
// rest of the client only through its Wiring.

#include <functional>
#include <string>

#include "lobby/client/lobby_tab.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class BattleRoom;
class LocalContent;

class RoomChoices {
 public:
  // What the choices take from the client that holds them, handed over once
  // when the client is made.
  struct Wiring {
    // The session's room member rows and login name.
    LobbyState* session = nullptr;
    // The stored choices (last room, its script password, ready, spectator).
    Settings* settings = nullptr;
    BattleRoom* room = nullptr;
    // The first local engine, map and game, for a hosted battle.
    const LocalContent* localContent = nullptr;
    std::function<bool()> storeSettings;
    std::function<void(const std::string&)> send;  // a line to the server
    std::function<void(const std::string&)> log;
    std::function<void(LobbyTab)> showPage;
    // True when logged in; otherwise "<action> blocked" is logged.
    std::function<bool(const std::string& action)> requireLoggedIn;
    // The listed battle of the battle list's selected row, or null; the
    // selection of a battle by id (false when not listed).
    std::function<const BattleInfo*()> selectedBattle;
    std::function<bool(int battleId)> selectBattle;
    // The listed battle of that id or null; its row after it changed.
    std::function<BattleInfo*(int battleId)> listedBattle;
    std::function<void(int battleId)> battleChanged;
    // The joined room is left for another: the autohost's talk of it ends.
    std::function<void()> leftForJoin;
    // The room is left: what belongs to it elsewhere goes.
    std::function<void()> left;
  };

  explicit RoomChoices(Wiring wiring) : wiring_(std::move(wiring)) {}
  RoomChoices(const RoomChoices&) = delete;
  RoomChoices& operator=(const RoomChoices&) = delete;

  // --- joining, hosting, leaving ----------------------------------------------
  // Needs the login: leaves the current room first (LEAVEBATTLE), then
  // JOINBATTLE with the battle's script password (made, saved and reused
  // for a rejoin of the same battle) and shows the Room page.
  void JoinSelected();
  // Selects that battle and joins it; false when it is not listed.
  bool JoinById(int battleId);
  // Needs the login: OPENBATTLE with the first local engine, map and game.
  void Host();
  void Leave();

  // --- the own status -----------------------------------------------------------
  // Team and ally edits wait for the host; a second edit meanwhile is refused.
  void SetTeam(int team);
  void SetAlly(int ally);
  // 0xRRGGBB; stored and put into the own rows at once, sent when logged in.
  void SetColour(int rgb);
  // Needs the login: the local ready and spectator flags are stored, put
  // into the own row and sent (a spectator turning player takes a free
  // slot first).
  void SetStatus(bool ready, bool spectator);
  // Play (false) or spectate (true): a change is sent as the battle status,
  // otherwise only the stored preference follows.
  void SetSpectatorPreference(bool spectator);

 private:
  Wiring wiring_;
};

}  // namespace palvestrine
