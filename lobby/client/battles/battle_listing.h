#pragma once
// The list of open battles the server announces: announcements (with the
// host re-opening the user's room under a new id), closes and updates, each
// checked against the local content. The battles stay in the session model
// and the battle list model, which the view reads; the rules that change
// them are here (the room counts the players into them). It reaches the rest
// of the client only through its Wiring.

#include <array>
#include <string>
#include <utility>

#include "lobby/client/services/client_services.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"

namespace palvestrine {

class BattleRoom;
class LocalContent;

class BattleListing {
 public:
  // What the listing takes from the client that holds it, handed over once
  // when the client is made: the shared services and the concerns it calls.
  struct Wiring {
    ClientServices* services = nullptr;
    // The session's battles, users and room members.
    LobbyState* session = nullptr;
    // The battle list model: row for row the listed battles.
    BattleListModel* model = nullptr;
    // Who is in which battle, the joined one (moved along when its host
    // re-opens it) and the current one.
    BattleRoom* room = nullptr;
    // Checks each announced or updated battle.
    const LocalContent* content = nullptr;
  };

  explicit BattleListing(Wiring wiring) : wiring_(std::move(wiring)) {}
  BattleListing(const BattleListing&) = delete;
  BattleListing& operator=(const BattleListing&) = delete;

  // --- readers ----------------------------------------------------------------
  // The listed battle of that id, or null.
  BattleInfo* ListedBattle(int battleId);
  // The listed battle of the battle list's selected row, or null.
  const BattleInfo* SelectedBattle() const;
  // The joined battle when it is listed, else the selected row, else null
  // (the room's rule).
  const BattleInfo* CurrentBattle() const;
  // The founder of the current battle is in game.
  bool CurrentBattleRunning() const;
  // The founder of that battle is in game.
  bool Running(const BattleInfo& battle) const;
  // Join may be used: logged in, and a listed battle selected.
  bool MayJoinSelected() const;
  // The user founded that battle.
  bool IsOwnBattle(const BattleInfo& battle) const;

  // --- server lines -----------------------------------------------------------
  // Whether an announced battle may be listed: its title is cut to
  // kMaxBattleTextBytes; a map, game or engine named past that, or a new
  // battle while kMaxBattles are listed, is not (said once a login).
  bool Admit(BattleInfo& battle);
  // A login: the bounds are said again.
  void AfterLogin() { boundsLogged_ = {}; }
  // An announced battle joins the list (or replaces the battle of its id or
  // founder, moving the user along when it was the user's room); the client
  // parses the line and shows it to the rejoin first.
  void ListBattle(BattleInfo battle);
  void HandleBattleClosed(const ProtocolLine& line);
  void HandleUpdateBattleInfo(const ProtocolLine& line);

  // --- changes ----------------------------------------------------------------
  // The battle list model after the listed battle of that id changed (or
  // was appended); the whole list when it is not listed.
  void SyncBattleRow(int battleId);
  // Selects the listed battle of that id and shows the Battles page; false
  // (selection unchanged) when it is not listed.
  bool SelectBattle(int battleId);
  // An option command or its echo (max units, start resources, presets)
  // becomes the joined battle's script tags.
  void ApplyOptionCommand(const std::string& text);
  // Every listed battle checked again against the local content; the battle
  // list model follows.
  void CheckBattlesAgain();

 private:
  // Says on the Log page, once a login for each bound, why a line was not read.
  void BoundPassed(size_t which, const std::string& why);

  // The announced battle's founder is mapped into it and the counts follow
  // (not the battle list model: the line updates the row itself).
  void SeatFounder(const BattleInfo& battle);

  Wiring wiring_;
  // Which bounds were said this login: a battle text, the battle count.
  std::array<bool, 2> boundsLogged_{};
};

}  // namespace palvestrine
