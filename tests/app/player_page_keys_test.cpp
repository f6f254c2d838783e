// A page change the player did not make, as the player meets it: the real
// program against the scripted lobby server, driven through its window.
// Whatever the server does to the page (a kick, a forced leave or join, a
// room its host closed, a room gone after a restart, a login answer under
// another account), the keys typed on act on nothing until a click or
// Escape, however many lines the player types with their Enters, whether
// the message field held a half-typed line or had just sent one; a
// half-typed line stays with the room it was typed for. The server moves
// only a player who is on the page that went away: on another page the keys
// go on into the field there. Where the page stays (the room joined again
// after a reconnect) the keys go on into the room's field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "tests/support/dumped_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/x_clipboard.h"

using namespace std::chrono_literals;
using palvestrine::FocusField;
using palvestrine::LobbyTab;
using test::BattleOpened;
using test::DumpedPlayer;
using Row = test::PlayerRow;

namespace {

// What the player's keys do when they act as page keys, as the Log page
// says it: a join, a scan, a login, a connect, a launch.
const std::vector<std::string> kPageKeyTraces = {"local scan queued",
                                                 "local scan already queued",
                                                 "login ignored",
                                                 "connecting to",
                                                 "launch blocked",
                                                 "no selected battle to launch",
                                                 "no selected battle to join",
                                                 "already in battle ",
                                                 "login queued"};

size_t PageKeyTraces(const std::string& log) {
  size_t count = 0;
  for (const std::string& trace : kPageKeyTraces)
    for (size_t at = log.find(trace); at != std::string::npos; at = log.find(trace, at + 1)) ++count;
  return count;
}

// The word after the command in the last line the connection sent.
std::string LastWord1(const std::vector<std::string>& lines) {
  const std::string line = lines.empty() ? std::string() : lines.back();
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return {};
  return line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1);
}

// A server that logs in `accepted` among these battles and takes bob into
// any battle he asks for, or into `answeredRoom` whatever he asks for.
std::unique_ptr<test::FakeLobbyServer> ServerWith(int port, const std::vector<std::string>& battles,
                                                  const std::string& accepted = "bob",
                                                  const std::string& answeredRoom = "") {
  auto server = std::make_unique<test::FakeLobbyServer>(port);
  server->SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN", 60s)
      .SendLine("ACCEPTED " + accepted)
      .SendLine("ADDUSER host DE 0 1 SPADS")
      .SendLine("ADDUSER carol DE 0 2 SPADS")
      .SendLine("ADDUSER " + accepted + " DE 0 3 Marvolund");
  for (const std::string& battle : battles) server->SendLine(battle);
  server->SendLine("LOGININFOEND").AwaitLine("JOIN main", 60s).SendLine("JOIN main").SendLine("CLIENTS main bob");
  server->Answer("JOINBATTLE", [answeredRoom](const std::vector<std::string>& lines) -> std::vector<std::string> {
    const std::string id = answeredRoom.empty() ? LastWord1(lines) : answeredRoom;
    return {"JOINBATTLE " + id + " hash", "JOINEDBATTLE " + id + " bob"};
  });
  return server;
}

// The server stopped and started again on `port` as ServerWith makes it.
std::function<void()> Restarted(std::unique_ptr<test::FakeLobbyServer>& server, int port,
                                std::vector<std::string> battles, std::string accepted = "bob") {
  return [&server, port, battles = std::move(battles), accepted = std::move(accepted)] {
    server.reset();
    server = ServerWith(port, battles, accepted);
  };
}

// The lines bob goes on typing after the server acted, each with its Enter:
// the rest of the line, then two more, page keys (o k j c l 1 s) among their
// letters.
const std::vector<std::string> kTypedOn = {"ok join cl 1 s", "why j", "c l s 1 j"};

// Bob joins that battle from the Battles page and is in its room once the
// server has let him in (the title says so): a line typed before then would
// be for no room yet.
bool JoinedBattle(DumpedPlayer& d, int id) {
  return d.JoinBattle(id) &&
         test::WaitFor([&] { return test::ShowsTitle(d.player->Title(), "| room " + std::to_string(id)); },
                       test_time::Scaled(std::chrono::seconds(60)));
}

// Bob in #main on the Chat page, a line half typed there, or one just sent
// (`half` empty).
test::PlayerRow InMainOnTheChatPage(const char* name, const std::string& half) {
  return {
      .name = name,
      .player =
          [half](DumpedPlayer& d) {
            return d.ShowPage(LobbyTab::Chat) &&
                   (half.empty()
                        ? d.SayLine("in main")
                        : d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Type(half));
          },
      .received = half.empty() ? std::vector<std::string>{"SAY main in main"} : std::vector<std::string>{},
      .shown = half.empty() ? std::vector<std::string>{} : std::vector<std::string>{half.substr(0, half.size() - 1)}};
}

struct FieldState {
  const char* name;
  // The line half typed when the server acts; empty: the field had just
  // sent a line and still has the keys.
  std::string half;
};

class PlayerPageKeys : public ::testing::TestWithParam<FieldState> {};

}  // namespace

TEST_P(PlayerPageKeys, NoKeyActsAfterAPageChangeThePlayerDidNotMake) {
  const std::string half = GetParam().half;
  // The rest of the line: page keys among its letters (o k j c l 1 s),
  // then Enter (which launches, with no field), and two lines more.
  const std::string rest = kTypedOn.front();
  const std::string line = half + rest;
  const std::string keptToast =
      "2 Line kept: The page changed as you typed: your unsent line is kept for the room "
      "\"A game\" of host";
  const std::string toast = half.empty() ? "2 Page changed" : keptToast;
  test::TempDir dir;
  const std::vector<std::string> battles = {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")};
  auto server = ServerWith(0, battles);
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  // The Log page's lines of the server's lines so far, on disk: a marker
  // line and enough after it for the log to write them out.
  int markers = 0;
  const auto logCaughtUp = [&] {
    const std::string marker = "NOOP marker" + std::to_string(++markers);
    std::string lines = marker + "\n";
    for (int i = 0; i < 20; ++i) lines += "PONG\n";
    server->Push(lines);
    return test::WaitFor([&] { return p.SessionLog().find(marker) != std::string::npos; },
                         test_time::Scaled(std::chrono::seconds(60)));
  };
  // The message field as the server finds it: a line half typed, or one
  // just sent; the program has taken every key before the server acts.
  int sent = 0;
  const auto ready = [&](const char* name) {
    if (!half.empty())
      return Row{.name = name,
                 .player =
                     [&](DumpedPlayer& d) {
                       return d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Type(half);
                     },
                 .shown = {half.substr(0, half.size() - 1)}};
    const std::string said = "line " + std::to_string(++sent);
    return Row{
        .name = name, .player = [said](DumpedPlayer& d) { return d.SayLine(said); }, .received = {"SAYBATTLE " + said}};
  };
  // The rest of the line and two lines more, each with its Enter, typed
  // after the server acted; the traces a page key would leave are counted
  // before, and the Log page has had time to show them after.
  size_t tracesBefore = 0;
  int connectionsBefore = 0;
  const auto typeOn = [&](DumpedPlayer& d) {
    tracesBefore = PageKeyTraces(d.SessionLog());
    connectionsBefore = server->Connections();
    bool typed = true;
    for (const std::string& typedLine : kTypedOn) typed = typed && d.player->Type(typedLine) && d.player->Key("Return");
    std::this_thread::sleep_for(test_time::Scaled(1500ms));
    return typed && logCaughtUp();
  };
  const auto nothingActed = [&](LobbyTab page) {
    return [&, page] {
      return p.Tab() == static_cast<int>(page) && PageKeyTraces(p.SessionLog()) == tracesBefore &&
             server->Connections() == connectionsBefore;
    };
  };
  const std::vector<std::string> noAction = {"JOINBATTLE", "LEAVEBATTLE", "SAY", "LOGIN", "MYBATTLESTATUS"};
  const auto clickTab = [](LobbyTab tab) { return [tab](DumpedPlayer& d) { return d.ShowPage(tab); }; };
  // Back in room 7: a half-typed line is back in its field and goes there.
  const auto backIn7 = [&](const char* name) {
    return Row{.name = name,
               .player =
                   [&](DumpedPlayer& d) {
                     return JoinedBattle(d, 7) &&
                            (half.empty() || (d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) &&
                                              d.player->Key("Return")));
                   },
               .titles = {"connected | logged in | room 7"},
               .received = half.empty() ? std::vector<std::string>{"JOINBATTLE 7 "}
                                        : std::vector<std::string>{"JOINBATTLE 7 ",
                                                                   "SAYBATTLE " + half.substr(0, half.size() - 1)},
               .tab = static_cast<int>(LobbyTab::Room)};
  };
  const std::vector<Row> rows = {
      test::InRoom7(),
      // --- the room's page went away: the battle list, keys held ---
      ready("kicked"),
      {.name = "the host kicks bob: the Battles page, and a toast",
       .server = [&] { server->Push("FORCEQUITBATTLE\nLEFTBATTLE 7 bob\n"); },
       .titles = {"connected | logged in"},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = toast},
      {.name = "the rest of the line and Enter after the kick: nothing acts",
       .player = typeOn,
       .notReceived = noAction,
       .holds = nothingActed(LobbyTab::Battles)},
      {.name = "a click gives the page keys back",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Battles) && d.player->Key("2"); },
       .tab = static_cast<int>(LobbyTab::Log)},
      backIn7("back in room 7 after the kick"),
      ready("forced out"),
      {.name = "the server takes bob out of the room",
       .server = [&] { server->Push("LEFTBATTLE 7 bob\n"); },
       .titles = {"connected | logged in"},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = toast},
      {.name = "the rest of the line and Enter after the forced leave: nothing acts",
       .player = typeOn,
       .notReceived = noAction,
       .holds = nothingActed(LobbyTab::Battles)},
      {.name = "a click", .player = clickTab(LobbyTab::Battles)},
      backIn7("back in room 7 after the forced leave"),
      // --- the Room page shows another room: keys held ---
      ready("forced into another room"),
      {.name = "the server puts bob into carol's room 8",
       .server = [&] { server->Push("JOINBATTLE 8 hash\nJOINEDBATTLE 8 bob\n"); },
       .titles = {"connected | logged in | room 8"},
       .tab = static_cast<int>(LobbyTab::Room),
       .notification = toast},
      {.name = "the rest of the line and Enter in room 8: nothing is said there",
       .player = typeOn,
       .notReceived = noAction,
       .tab = static_cast<int>(LobbyTab::Room),
       .notShown = {rest},
       .holds = nothingActed(LobbyTab::Room)},
      {.name = "a click", .player = clickTab(LobbyTab::Room)},
      backIn7("back in room 7 from room 8, the line with it"),
      // --- a player on another page stays there: the keys go into its field ---
      InMainOnTheChatPage("on the Chat page", half),
      {.name = "out of the room while on the Chat page: the page stays",
       .server = [&] { server->Push("LEFTBATTLE 7 bob\n"); },
       .titles = {"connected | logged in"},
       .tab = static_cast<int>(LobbyTab::Chat)},
      {.name = "the lines go on in #main, and go there",
       .player = typeOn,
       .received = {"SAY main " + line, "SAY main " + kTypedOn[1], "SAY main " + kTypedOn[2]},
       .notReceived = {"JOINBATTLE", "LEAVEBATTLE", "SAYBATTLE", "LOGIN"},
       .holds = nothingActed(LobbyTab::Chat)},
      {.name = "back in room 7 from the Chat page",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .titles = {"connected | logged in | room 7"},
       .received = {"JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room)},
      // --- the host closes the room: it ends, keys held ---
      ready("battle closed"),
      {.name = "the host closes the room: the Battles page, and the room is over",
       .server = [&] { server->Push("BATTLECLOSED 7\nLEFT __battle__7 bob\n"); },
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "2 Room closed: The host closed the room \"A game\"",
       .holds = [&] { return p.ShowsNotification(toast) && p.player->Title().find("room 7") == std::string::npos; }},
      {.name = "three lines and their Enters after the close: nothing acts, nothing is said",
       .player = typeOn,
       .notReceived = noAction,
       .holds = nothingActed(LobbyTab::Battles)},
      {.name = "a click", .player = clickTab(LobbyTab::Battles)},
      {.name = "the host opens it again: bob is not taken into it",
       .server = [&] { server->Push(BattleOpened(7, "host", "A game") + "\n"); },
       .notReceived = {"JOINBATTLE", "LEAVEBATTLE"},
       .holds = [&] { return logCaughtUp() && p.player->Title().find("room 7") == std::string::npos; }},
      [&] {
        Row back = backIn7("back in room 7 after the close, with no leave first");
        back.notReceived = {"LEAVEBATTLE"};
        return back;
      }(),
      ready("a reconnect"),
      {.name = "the server restarts with the room: bob is back in it, the page stays",
       .server = Restarted(server, port, battles),
       .titles = {"connected | logged in | room 7"},
       .received = {"LOGIN bob ", "JOIN main", "JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room),
       .notification = "1 Room rejoined"},
      {.name = "the line goes on in the room's field, and to the room",
       .player = typeOn,
       .received = {"SAYBATTLE " + line},
       .notReceived = {"JOINBATTLE", "LEAVEBATTLE", "SAY ", "LOGIN"},
       .holds = nothingActed(LobbyTab::Room)},
      // --- a reconnect whose room is gone: the battle list, keys held ---
      ready("the room gone after a restart"),
      {.name = "the server restarts, carol's battle under id 7",
       .server = Restarted(server, port, {BattleOpened(7, "carol", "Delta room")}),
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE"},
       .tab = static_cast<int>(LobbyTab::Room)},
      {.name = "host is waited for a minute: Room gone, the Battles page",
       .server = [] { std::this_thread::sleep_for(55s); },
       .notReceived = {"JOINBATTLE"},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "2 Room gone",
       .holds = [&] { return p.ShowsNotification(toast); }},
      {.name = "the rest of the line and Enter: carol's battle, listed first, is not joined",
       .player = typeOn,
       .notReceived = noAction,
       .holds = nothingActed(LobbyTab::Battles)},
      {.name = "a click", .player = clickTab(LobbyTab::Battles)},
      {.name = "carol's battle 7: its field holds nothing of host's room",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .titles = {"connected | logged in | room 7"},
       .received = {"JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room),
       .notShown = {half.empty() ? rest : half}},
      {.name = "host opens the room again as battle 9: its line is in its field, and goes there",
       .server = [&] { server->Push(BattleOpened(9, "host", "A game") + "\n"); },
       .player =
           [&](DumpedPlayer& d) {
             return JoinedBattle(d, 9) &&
                    (half.empty() ||
                     (d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Key("Return")));
           },
       .titles = {"connected | logged in | room 9"},
       .received = half.empty() ? std::vector<std::string>{"LEAVEBATTLE", "JOINBATTLE 9 "}
                                : std::vector<std::string>{"LEAVEBATTLE", "JOINBATTLE 9 ",
                                                           "SAYBATTLE " + half.substr(0, half.size() - 1)},
       .tab = static_cast<int>(LobbyTab::Room)},
      // --- a login answer under another account: the room goes, keys held ---
      ready("a login answer"),
      {.name = "the server restarts and logs the connection in as alice: the Battles page",
       .server = Restarted(server, port, {BattleOpened(9, "host", "A game")}, "alice"),
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE"},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = half.empty() ? "2 Page changed"
                                    : "2 Line gone: Another account logged in as you typed: your unsent line went "
                                      "with the last one"},
      {.name = "the rest of the line and Enter: nothing acts, nothing of bob's is said",
       .player = typeOn,
       .notReceived = noAction,
       .holds = nothingActed(LobbyTab::Battles)},
  };
  test::PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// The same page under another account: bob on the Chat page in #main when
// the server restarts and logs the connection in as alice. #main is on
// screen still, but it is alice's: what bob goes on typing says nothing
// there.
TEST_P(PlayerPageKeys, NoKeyActsAfterALoginAsAnotherAccountOnTheSamePage) {
  const std::string half = GetParam().half;
  const std::string rest = "ok join cl 1 s";
  test::TempDir dir;
  auto server = ServerWith(0, {BattleOpened(7, "host", "A game")});
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::vector<Row> rows = {
      // Logged in as bob before a key is typed: a line typed earlier has no
      // server to go to.
      {.name = "bob logged in", .titles = {"connected | logged in"}},
      InMainOnTheChatPage("bob in #main, a line half typed or just sent", half),
      {.name = "the server restarts and logs the connection in as alice: #main is hers",
       .server = Restarted(server, port, {BattleOpened(7, "host", "A game")}, "alice"),
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .tab = static_cast<int>(LobbyTab::Chat),
       .notification = half.empty() ? "2 Page changed" : "2 Line gone"},
      {.name = "the rest of bob's line and two more, with their Enters: nothing is said as alice",
       .player =
           [&](DumpedPlayer& d) {
             bool typed = true;
             for (const std::string& line : kTypedOn) typed = typed && d.player->Type(line) && d.player->Key("Return");
             return typed;
           },
       .notReceived = {"SAY", "JOIN", "LOGIN"},
       .tab = static_cast<int>(LobbyTab::Chat),
       .notShown = {rest}},
  };
  test::PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

INSTANTIATE_TEST_SUITE_P(Fields, PlayerPageKeys,
                         ::testing::Values(FieldState{"EmptyField", ""}, FieldState{"HalfTypedField", "half a line "}),
                         [](const ::testing::TestParamInfo<FieldState>& param) { return param.param.name; });

// The field's own shortcuts are keys too: a paste, a cut or a select-all
// after the server moved bob into another room lands nothing in that room's
// field, so the Enter that gives the keys back and the next one say nothing
// there.
TEST(PlayerPageKeysShortcuts, APasteAfterAPageChangeLandsInNoField) {
  test::TempDir dir;
  auto server = ServerWith(0, {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")});
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::string pasted = "pasted for room seven";
  const std::vector<Row> rows = {
      test::InRoom7(),
      {.name = "a line said in room 7; the field keeps the keys",
       .player = [](DumpedPlayer& d) { return d.SayLine("line 1"); },
       .received = {"SAYBATTLE line 1"}},
      {.name = "the server puts bob into carol's room 8",
       .server = [&] { server->Push("JOINBATTLE 8 hash\nJOINEDBATTLE 8 bob\n"); },
       .titles = {"connected | logged in | room 8"},
       .tab = static_cast<int>(LobbyTab::Room),
       .notification = "2 Page changed"},
      {.name = "Ctrl+V, Ctrl+A, Ctrl+X, then Enter twice: nothing is said in room 8",
       .player =
           [&](DumpedPlayer& d) {
             return test::WriteXClipboard(pasted, dir.path()) && d.player->Key("ctrl+v") && d.player->Key("ctrl+a") &&
                    d.player->Key("ctrl+x") && d.player->Key("ctrl+v") && d.player->Key("Return") &&
                    d.player->Key("Return");
           },
       .notReceived = {"SAYBATTLE", "SAY "},
       .tab = static_cast<int>(LobbyTab::Room),
       .notShown = {pasted},
       .holds = [&] { return test::ReadXClipboard() == pasted; }},
  };
  test::PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// Bob asks for host's room 7 and starts greeting it as its page opens; the
// server puts him into carol's room 8 instead. The Room page then shows a
// room he did not ask for: his keys say nothing there.
TEST(PlayerPageKeysUnaskedRoom, ARoomOtherThanTheOneAskedForHoldsTheKeys) {
  test::TempDir dir;
  auto server = ServerWith(0, {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")}, "bob", "8");
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::vector<Row> rows = {
      {.name = "bob asks for room 7; the server puts him into room 8",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .titles = {"connected | logged in | room 8"},
       .received = {"JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room),
       .notification = "2 Page changed"},
      {.name = "his greeting for room 7 and Enter: nothing is said in room 8",
       .player = [](DumpedPlayer& d) { return d.player->Type("hello host") && d.player->Key("Return"); },
       .notReceived = {"SAYBATTLE", "SAY ", "JOINBATTLE", "LEAVEBATTLE"},
       .tab = static_cast<int>(LobbyTab::Room),
       .notShown = {"hello host"}},
      {.name = "a click gives the keys back: the field of room 8 takes a line",
       .player = [](DumpedPlayer& d) { return d.SayLine("hello carol"); },
       .received = {"SAYBATTLE hello carol"}},
  };
  test::PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}
