#pragma once
// A headless lobby window with local content and the lines that open battles
// and put the user into one of them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/room_lines.h"

using test::EnterRoomLines;
using test::ListRoomLines;
using test::OpenedLine;
using test::ReadyContent;
using test::StatusWord;

class BattleRoomTest : public LobbyWindowTest {
 protected:
  BattleRoomTest() {
    window.client.localContent.TakeOver(ReadyContent());
    // The tests start after that scan: its log line and notices are taken.
    window.client.lobbyState.protocolLog = {};
    window.client.TakeNotices();
  }

  // Logged in as Bob with the autohost "Host" and the player "alice" online
  // and battle 12 of Host listed; the lines sent so far are dropped.
  void ListRoom() {
    LogIn("Bob");
    Feed(ListRoomLines());
    sentBefore = Sent().size();
  }
  // ListRoom, then Bob joins battle 12 from its row and the server takes him
  // in, where Host and alice are already.
  void EnterRoom() {
    ListRoom();
    window.actions.selectBattle.Activate(12);
    window.actions.join.Activate();
    Feed(EnterRoomLines());
    sentBefore = Sent().size();
  }
  palvestrine::BattleInfo* Battle(int id) { return window.client.listing.ListedBattle(id); }
};
