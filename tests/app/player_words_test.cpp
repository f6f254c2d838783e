// A player's words and room stay theirs, as the player meets it: the real
// program against the scripted lobby server, driven through its window. A
// kick while typing turns no key into an action.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/support/dumped_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;
using palvestrine::FocusField;
using palvestrine::LobbyTab;
using test::BattleOpened;
using test::DumpedPlayer;
using test::PlayRows;
using Row = test::PlayerRow;

namespace {

// The server's count of the lines received that begin with `prefix`.
size_t CountReceived(const test::FakeLobbyServer& server, const std::string& prefix) {
  const std::vector<std::string> lines = server.Received();
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace

// The host removes bob from the room while he types a line: the page turns
// to Battles, and the rest of the line typed there (with the letters of the
// page keys in it, and Enter) joins, launches, connects, logs in and says
// nothing. A toast says the line is kept; back in that room it is in the
// field. A click gives the keys back to the page.
TEST(PlayerWords, AKickWhileTypingTurnsNoKeyIntoAnAction) {
  struct WayOut {
    const char* name;
    std::string lines;
  };
  const std::vector<WayOut> ways = {{"kicked", "FORCEQUITBATTLE\nLEFTBATTLE 7 bob\n"},
                                    {"taken out of the room by the server", "LEFTBATTLE 7 bob\n"}};
  for (const WayOut& way : ways) {
    SCOPED_TRACE(way.name);
    test::TempDir dir;
    auto server = test::RoomServer(0, {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")},
                                   {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob"});
    DumpedPlayer p(dir.path(), server->port());
    ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
    const std::vector<Row> rows = {
        test::InRoom7(),
        {.name = "a line half typed in the room",
         .player = [](DumpedPlayer& d) { return d.player->Type("gl hf"); },
         .shown = {"gl hf"}},
        {.name = "out of the room: the Battles page, and a toast about the line",
         .server = [&] { server->Push(way.lines); },
         .tab = static_cast<int>(LobbyTab::Battles),
         .notification = "2 Line kept: The page changed as you typed: your unsent line is kept for room 7 (A game)"},
        {.name = "the rest of the line, page keys among its letters, and Enter: nothing acts",
         .player = [](DumpedPlayer& d) { return d.player->Type(" all, join cl 1 s") && d.player->Key("Return"); },
         .notReceived = {"JOINBATTLE", "SAYBATTLE", "LOGIN", "SAY "},
         .tab = static_cast<int>(LobbyTab::Battles),
         .holds = [&] { return server->Connections() == 1 && !p.ShowsNotification("2 Launch"); }},
        {.name = "after a click the page keys are back",
         .player = [](DumpedPlayer& d) { return d.Click("SelectBattleRow", 7) && d.player->Key("1"); },
         .tab = static_cast<int>(LobbyTab::Login)},
        {.name = "and the Battles page's own",
         .player = [](DumpedPlayer& d) { return d.player->Key("4"); },
         .tab = static_cast<int>(LobbyTab::Battles)},
        {.name = "back in that room the kept line is in its field, and goes there",
         .player = [](DumpedPlayer& d) { return d.player->Key("j"); },
         .received = {"JOINBATTLE 7 "},
         .tab = static_cast<int>(LobbyTab::Room),
         .shown = {"gl hf"}},
        {.name = "Enter sends it to the room it was typed for",
         .player = [](DumpedPlayer& d) { return d.player->Key("Return"); },
         .received = {"SAYBATTLE gl hf"}},
    };
    PlayRows(p, server, rows);
    EXPECT_EQ(CountReceived(*server, "JOINBATTLE"), 2u);
    ASSERT_TRUE(p.player->Key("Escape"));
    EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
  }
}
