#pragma once
// The list of open battles the server announces: announcements (with the
// host re-opening the user's room under a new id), closes and updates, each
// checked against the local content, and the players counted into each
// listed battle. The battles stay in the session model and the battle list
// model, which the view reads; the rules that change them are here. It
// reaches the rest of the client only through its Wiring.

#include <functional>
#include <string>

#include "lobby/session/chat_message.h"
#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"

namespace palvestrine {

class BattleRoom;
class RoomRejoin;

class BattleListing {
 public:
  // What the listing takes from the client that holds it, handed over once
  // when the client is made.
  struct Wiring {
    // The session's battles, users and room members.
    LobbyState* session = nullptr;
    // The battle list model: row for row the listed battles.
    BattleListModel* model = nullptr;
    BattleRoom* room = nullptr;
    // Sees each announced battle for the room a lost connection left.
    RoomRejoin* rejoin = nullptr;
    std::function<void(const std::string&)> log;
    // The listed battle of that id, or null.
    std::function<BattleInfo*(int battleId)> listedBattle;
    // An announced or updated battle checked against the local content.
    std::function<BattleInfo(BattleInfo)> checkBattle;
    std::function<std::string()> ownName;
    std::function<void()> enterRoomPage;
    // A line the client itself shows in the room's chat.
    std::function<void(const ChatMessage&)> roomNotice;
  };

  explicit BattleListing(Wiring wiring) : wiring_(std::move(wiring)) {}
  BattleListing(const BattleListing&) = delete;
  BattleListing& operator=(const BattleListing&) = delete;

  // --- server lines -----------------------------------------------------------
  void HandleBattleOpened(const ProtocolLine& line);
  void HandleBattleClosed(const ProtocolLine& line);
  void HandleUpdateBattleInfo(const ProtocolLine& line);

  // --- changes ----------------------------------------------------------------
  // Players and spectators of a battle counted into its listed record; the
  // battle list model follows.
  void RecountBattlePlayers(int battleId);
  // The battle list model after the listed battle of that id changed (or
  // was appended); the whole list when it is not listed.
  void SyncBattleRow(int battleId);

 private:
  // An announced battle joins the list (or replaces the battle of its id or
  // founder, moving the user along when it was the user's room).
  void ListBattle(BattleInfo battle);
  // The announced battle's founder is mapped into it and the counts follow
  // (not the battle list model: the line updates the row itself).
  void SeatFounder(const BattleInfo& battle);
  // RecountBattlePlayers without the battle list model, for a line that
  // updates the battle's row anyway; true when the listed record was counted.
  bool CountBattlePlayers(int battleId);

  Wiring wiring_;
};

}  // namespace palvestrine
