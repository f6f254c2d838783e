// A player's words and room stay theirs, as the player meets it: the real
// program against the scripted lobby server, driven through its window.
// Another account logged in after a logout starts with nothing of the
// first; a restarted server hands the room's number to a stranger and the
// rejoin follows the host and title, not the number; joining the room one is
// in shows it; Confirm Code works on a connection the server renewed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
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
#include "tests/support/test_time.h"
#include "tests/support/view_dump.h"
#include "tests/support/x_clipboard.h"

using namespace std::chrono_literals;
using palvestrine::FocusField;
using palvestrine::LobbyTab;
using test::BattleOpened;
using test::DumpedPlayer;
using test::PlayRows;
using test::Tail;
using Row = test::PlayerRow;

namespace {

namespace fs = std::filesystem;

// The word after `command` in the last line the connection sent.
std::string WordAfter(const std::vector<std::string>& lines, size_t word) {
  std::string line = lines.empty() ? std::string() : lines.back();
  for (size_t i = 0; i < word; ++i) {
    const size_t blank = line.find(' ');
    line = blank == std::string::npos ? std::string() : line.substr(blank + 1);
  }
  return line.substr(0, line.find(' '));
}

// The server's count of the lines received that begin with `prefix`.
size_t CountReceived(const test::FakeLobbyServer& server, const std::string& prefix) {
  const std::vector<std::string> lines = server.Received();
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The script password of the n-th JOINBATTLE the server received for `id`.
std::string JoinPassword(const test::FakeLobbyServer& server, int id, size_t n = 0) {
  const std::string head = "JOINBATTLE " + std::to_string(id) + " * ";
  for (const std::string& line : server.Received())
    if (line.rfind(head, 0) == 0 && n-- == 0) return line.substr(head.size());
  return {};
}

bool Typed(DumpedPlayer& d, const std::string& text) {
  return d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Type(text);
}

// Drags the pointer over the drawn text holding `part`, as a player selects
// it, then copies the selection with Ctrl+C.
bool SelectAndCopy(DumpedPlayer& d, const std::string& part) {
  const std::vector<std::string> screen = d.DumpLines("screen");
  int width = 0, height = 0;
  if (screen.empty() || std::sscanf(screen.front().c_str(), "%d %d", &width, &height) != 2) return false;
  for (const test::DumpedBox& box : test::ReadDumpedTextBoxes(d.Regions())) {
    if (box.text.find(part) == std::string::npos) continue;
    const long left = std::lround((box.x1 + 1.0) / 2.0 * width), right = std::lround((box.x2 + 1.0) / 2.0 * width);
    const long y = std::lround((1.0 - (box.y1 + box.y2) / 2.0) / 2.0 * height);
    return d.player->Drag(left + 2, y, right - 2, y) && d.player->Key("ctrl+c");
  }
  return false;
}

// A server that logs bob in, names a thousand channels and puts him in
// `forced` channels of its own before it answers his JOIN main.
std::unique_ptr<test::FakeLobbyServer> CrowdedChannelServer(int forced) {
  auto server = std::make_unique<test::FakeLobbyServer>();
  server->SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN", 60s)
      .SendLine("ACCEPTED bob")
      .SendLine("ADDUSER carol DE 0 2 Marvolund")
      .SendLine("ADDUSER bob DE 0 3 Marvolund")
      .SendLine("LOGININFOEND")
      .AwaitLine("JOIN main", 60s);
  for (int i = 0; i < 1000; ++i) server->SendLine("CHANNEL named" + std::to_string(i) + " 3");
  for (int i = 0; i < forced; ++i) server->SendLine("JOIN forced" + std::to_string(i));
  server->SendLine("JOIN main").SendLine("CLIENTS main bob carol");
  return server;
}

}  // namespace

// Bob sends carol a private line, joins #velmarch and talks there, gets
// carol's pin, selects and copies it, half types another private line and
// logs out with a server message still shown; alice logs in in the same
// window and finds none of it: no conversations, no unsent line, no sent
// lines to bring back, no channel joined for her, none of his lines on the
// Log page (the log file keeps them), no toast of his, no selection to copy.
// Also "/join" leaves nothing behind in the conversation it was typed in.
TEST(PlayerWords, AnotherAccountStartsWithNothingOfTheFirst) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  // Anyone logs in, under the name they gave.
  server->SendLine("TASSERVER 0.38 * 8201 0");
  server->Answer("LOGIN", [](const std::vector<std::string>& lines) -> std::vector<std::string> {
    const std::string name = WordAfter(lines, 1);
    return {"ACCEPTED " + name, "ADDUSER carol DE 0 2 Marvolund", "ADDUSER " + name + " DE 0 3 Marvolund",
            "LOGININFOEND"};
  });
  server->Answer("JOIN", [](const std::vector<std::string>& lines) -> std::vector<std::string> {
    const std::string channel = WordAfter(lines, 1);
    return {"JOIN " + channel, "CLIENTS " + channel + " carol"};
  });
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::string half = "only for carol from bob";
  const std::string pin = "hello bob, my pin is 4711";
  const std::string serverNote = "bob, your pin 4711 expires today";
  bool bobsToastShown = false;
  bool bobsToastGone = false;
  const std::vector<Row> rows = {
      {.name = "bob logged in", .titles = {"connected | logged in"}, .received = {"LOGIN bob ", "JOIN main"}},
      {.name = "a private line to carol",
       .player =
           [](DumpedPlayer& d) {
             return d.ShowPage(LobbyTab::Chat) && d.Click("SelectChatTarget", 0, "pm:carol") &&
                    d.SayLine("bob says hi");
           },
       .received = {"SAYPRIVATE carol bob says hi"},
       .shown = {"bob says hi"}},
      {.name = "/join from carol's conversation joins the channel and leaves no unsent line behind",
       .player = [](DumpedPlayer& d) { return d.SayLine("/join velmarch"); },
       .received = {"JOIN velmarch"},
       .shown = {"Channel #velmarch"}},
      {.name = "a line said in #velmarch",
       .player = [](DumpedPlayer& d) { return d.SayLine("bob in velmarch"); },
       .received = {"SAY velmarch bob in velmarch"}},
      {.name = "back in carol's conversation the field is empty",
       .player =
           [](DumpedPlayer& d) {
             return d.Click("SelectChatTarget", 0, "pm:carol") && Typed(d, "again") && d.player->Key("Return");
           },
       .received = {"SAYPRIVATE carol again"},
       .notReceived = {"SAYPRIVATE carol /join"}},
      {.name = "carol answers with a pin",
       .server = [&] { server->Push("SAIDPRIVATE carol " + pin + "\n"); },
       .shown = {pin}},
      {.name = "bob's Log page shows his private lines",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Log); },
       .shown = {"< SAIDPRIVATE carol " + pin, "> SAYPRIVATE carol again"}},
      {.name = "bob selects carol's line and copies it",
       .player =
           [&](DumpedPlayer& d) {
             return d.ShowPage(LobbyTab::Chat) && d.Click("SelectChatTarget", 0, "pm:carol") &&
                    test::WaitFor([&] { return d.Texts().find(pin) != std::string::npos; }, 30s) &&
                    SelectAndCopy(d, pin);
           },
       .holds = [&] { return test::ReadXClipboard().find("4711") != std::string::npos; }},
      {.name = "a server message for bob, a private line half typed, then Logout",
       .server = [&] { server->Push("SERVERMSG " + serverNote + "\n"); },
       .player =
           [&half](DumpedPlayer& d) { return Typed(d, half) && d.ShowPage(LobbyTab::Login) && d.Click("Logout", 0); },
       .titles = {"disconnected"}},
      {.name = "alice logs in in the same window: bob's toasts go at once",
       .player =
           [&](DumpedPlayer& d) {
             bool ok = d.Click("FocusField", static_cast<int>(FocusField::Username)) && d.player->Key("End");
             for (int i = 0; i < 3 && ok; ++i) ok = d.player->Key("BackSpace");
             ok = ok && d.player->Type("alice") && d.Click("FocusField", static_cast<int>(FocusField::Password)) &&
                  d.player->Type("secret");
             // Bob's server message is still shown (it stays 12 s) when the
             // login goes.
             bobsToastShown = d.ShowsNotification("2 Server message: " + serverNote);
             ok = ok && d.player->Key("Return") &&
                  test::WaitFor([&] { return test::ShowsTitle(d.player->Title(), "connected | logged in"); }, 60s);
             std::this_thread::sleep_for(test_time::Scaled(500ms));
             bobsToastGone = !d.ShowsNotification("2 Server message") && !d.ShowsNotification("0 Private message");
             return ok;
           },
       .titles = {"connected | logged in"},
       .received = {"LOGIN alice ", "JOIN main"},
       .notReceived = {"JOIN velmarch"},
       .holds = [&] { return bobsToastShown && bobsToastGone; }},
      {.name = "Ctrl+C copies nothing of bob's",
       .player =
           [&](DumpedPlayer& d) {
             const bool copied = test::WriteXClipboard("nothing yet", dir.path()) && d.player->Key("ctrl+c");
             std::this_thread::sleep_for(test_time::Scaled(1000ms));
             return copied;
           },
       .holds = [] { return test::ReadXClipboard() == "nothing yet"; }},
      {.name = "her Log page holds nothing of bob's; the log file keeps it",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Log); },
       .shown = {"logged in as another account", "> LOGIN alice "},
       .notShown = {"SAIDPRIVATE", "SAYPRIVATE", "velmarch", "4711", serverNote},
       .holds = [&] { return p.SessionLog().find("< SAIDPRIVATE carol " + pin) != std::string::npos; }},
      {.name = "her Chat page holds nothing of bob's",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Chat); },
       .shown = {"Channel #main"},
       .notShown = {"@carol", "#velmarch", "bob says hi", "bob in velmarch", half}},
      {.name = "carol's conversation is new, its field empty: Enter sends nothing",
       .player =
           [](DumpedPlayer& d) {
             return d.Click("SelectChatTarget", 0, "pm:carol") &&
                    d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Key("Return");
           },
       .notReceived = {"SAYPRIVATE", "SAY "},
       .shown = {"Private @carol"},
       .notShown = {"bob says hi", half}},
      {.name = "Up brings back none of bob's sent lines",
       .player = [](DumpedPlayer& d) { return d.player->Key("Up") && d.player->Key("Up") && d.player->Key("Return"); },
       .notReceived = {"SAYPRIVATE", "SAY "},
       .notShown = {"bob says hi", "bob in velmarch", "/join velmarch"}},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// A server names a thousand channels before it answers bob's JOIN main,
// then puts him in #forced2: both count beside the thousand it merely
// named. #main is listed; #forced2's line is kept and shows when bob turns
// to it ("/join" of a channel he is in sends nothing).
TEST(PlayerWords, ChannelsThePlayerIsInCountBesideTheOnesAServerNames) {
  test::TempDir dir;
  auto server = CrowdedChannelServer(0);
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::vector<Row> rows = {
      {.name = "#main is listed beside the thousand named",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Chat); },
       .titles = {"connected | logged in"},
       .shown = {"Channels 1001", "Channel #main"}},
      {.name = "the server puts bob in #forced2 and carol speaks there",
       .server = [&] { server->Push("JOIN forced2\nSAID forced2 carol hello in forced2\n"); },
       .shown = {"Channels 1002"}},
      {.name = "turning to #forced2 shows its line and joins nothing",
       .player = [](DumpedPlayer& d) { return d.SayLine("/join forced2"); },
       .notReceived = {"JOIN "},
       .shown = {"Channel #forced2", "hello in forced2"}},
  };
  PlayRows(p, server, rows);
  // The log file takes lines in batches: enough lines after a marker write
  // out all before it.
  std::string marker = "NOOP marker\n";
  for (int i = 0; i < 20; ++i) marker += "PONG\n";
  server->Push(marker);
  ASSERT_TRUE(test::WaitFor([&] { return p.SessionLog().find("NOOP marker") != std::string::npos; }, 60s));
  EXPECT_EQ(p.SessionLog().find("which this client is not in"), std::string::npos) << Tail(p.SessionLog());
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// The same server also puts bob in a thousand channels of its own before
// it answers his JOIN main: #main, which he asked for, still counts.
TEST(PlayerWords, TheChannelThePlayerAskedForCountsBesideTheOnesAServerPutsHimIn) {
  test::TempDir dir;
  auto server = CrowdedChannelServer(1000);
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::vector<Row> rows = {
      {.name = "#main is listed beside the two thousand",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Chat); },
       .titles = {"connected | logged in"},
       .shown = {"Channels 2001", "Channel #main"}},
      {.name = "bob is in #main: his line goes there, with no second join",
       .player = [](DumpedPlayer& d) { return d.SayLine("hello all"); },
       .received = {"SAY main hello all"},
       .notReceived = {"JOIN "}},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// The server restarts while bob is in host's room 7 "A game"; host does not
// come back at once, and carol's battle opens under id 7. Nothing is joined and the room's line stays; once host
// opens "A game" again as battle 9, bob is back in it with his line and the
// room's own script password, its battle shown beside the list; carol's
// battle 7 gets a script password of its own.
TEST(PlayerWords, ARejoinFollowsTheHostAndTitleNotTheNumber) {
  test::TempDir dir;
  const auto serverWith = [](int port, const std::vector<std::string>& battles) {
    auto started = std::make_unique<test::FakeLobbyServer>(port);
    test::ScriptLogin(*started, battles);
    started->Answer("JOINBATTLE", [](const std::vector<std::string>& lines) -> std::vector<std::string> {
      const std::string id = WordAfter(lines, 1);
      return {"JOINBATTLE " + id + " hash", "JOINEDBATTLE " + id + " bob"};
    });
    return started;
  };
  auto server = serverWith(0, {BattleOpened(7, "host", "A game")});
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  std::string roomPassword;
  const std::vector<Row> rows = {
      test::InRoom7(),
      {.name = "a line typed for the room",
       .player =
           [&](DumpedPlayer& d) {
             roomPassword = JoinPassword(*server, 7);
             return d.player->Type("for host only");
           },
       .shown = {"for host only"}},
      {.name = "the server restarts with carol's battle under id 7",
       .server =
           [&] {
             server.reset();
             server = serverWith(port, {BattleOpened(7, "carol", "Delta room")});
           },
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE"},
       .tab = static_cast<int>(LobbyTab::Room),
       .shown = {"for host only"},
       .notShown = {"Room rejoined"}},
      {.name = "Enter sends the room's line nowhere",
       .player = [](DumpedPlayer& d) { return d.player->Key("Return"); },
       .notReceived = {"SAYBATTLE", "JOINBATTLE"}},
      {.name = "host opens the room again as battle 9: bob is back in it, with its line",
       .server = [&] { server->Push(BattleOpened(9, "host", "A game") + "\n"); },
       .titles = {"connected | logged in | room 9"},
       .received = {"JOINBATTLE 9 "},
       .tab = static_cast<int>(LobbyTab::Room),
       .shown = {"for host only"},
       .notification = "1 Room rejoined: Back in room 9 (A game)",
       .holds = [&] { return JoinPassword(*server, 9) == roomPassword && !roomPassword.empty(); }},
      {.name = "Enter sends it to host's room",
       .player = [](DumpedPlayer& d) { return d.player->Key("Return"); },
       .received = {"SAYBATTLE for host only"}},
      {.name = "beside the battle list the room's battle is shown",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Battles); },
       .shown = {"Host: host"},
       .notShown = {"Host: carol"}},
      {.name = "carol's battle 7 joined: a script password of its own",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .titles = {"connected | logged in | room 7"},
       .received = {"LEAVEBATTLE", "JOINBATTLE 7 "},
       .holds = [&] { return !JoinPassword(*server, 7).empty() && JoinPassword(*server, 7) != roomPassword; }},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// Bob is in host's room 7 when host calls a vote; the connection drops and
// bob is logged in again, host's room listed, but the server has not yet
// answered his rejoin. Until he is back in the room, neither the vote's
// buttons, Start nor Enter send the room anything; once he is back, a new
// vote takes his word.
TEST(PlayerWords, ARoomLostWithTheConnectionHearsNothingUntilItIsJoinedAgain) {
  test::TempDir dir;
  const std::string joined = "JOINBATTLE 7 hash\nJOINEDBATTLE 7 bob\n";
  auto server = std::make_unique<test::FakeLobbyServer>();
  test::ScriptLogin(*server, {BattleOpened(7, "host", "A game")});
  server->Reply("JOINBATTLE", {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob"});
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::string vote = "SAIDBATTLE host Vote in progress: say !vote y or !vote n\n";
  const auto voteShown = [&] {
    const std::vector<test::DumpedRegion> regions = test::ReadDumpedRegions(p.Regions());
    return std::any_of(regions.begin(), regions.end(),
                       [](const test::DumpedRegion& r) { return r.action == "VoteYes"; });
  };
  const std::vector<Row> rows = {
      test::InRoom7(),
      {.name = "host calls a vote", .server = [&] { server->Push(vote); }, .holds = voteShown},
      {.name = "the connection drops; bob is logged in again and asks to rejoin",
       .server =
           [&] {
             server.reset();
             server = std::make_unique<test::FakeLobbyServer>(port);
             test::ScriptLogin(*server, {BattleOpened(7, "host", "A game")});
           },
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main", "JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room),
       .shown = {"Restoring"}},
      {.name = "the vote's buttons, Start (dimmed: it may not be used) and Enter send the room nothing",
       .player =
           [&](DumpedPlayer& d) {
             if (voteShown() && !d.Click("VoteYes", 0)) return false;
             return d.Click("StartBattle", 0) && d.player->Key("Return");
           },
       .notReceived = {"SAYBATTLE"},
       .holds = [&] { return !voteShown(); }},
      {.name = "the server answers the rejoin: bob is back in the room",
       .server = [&] { server->Push(joined); },
       .titles = {"connected | logged in | room 7"},
       .holds = [&] { return p.Texts().find("Restoring") == std::string::npos; }},
      {.name = "a new vote takes his word",
       .server = [&] { server->Push(vote); },
       .player = [](DumpedPlayer& d) { return d.Click("VoteYes", 0); },
       .received = {"SAYBATTLE !vote y"}},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// The server confirms bob's join to room 7 with a script password of a
// megabyte: its line is not read (the Log page says so), so the password is
// neither kept in the settings file nor sent back when bob rejoins the room
// after the connection drops.
TEST(PlayerWords, AScriptPasswordOfAMegabyteIsNeitherKeptNorSentBack) {
  test::TempDir dir;
  const std::string huge(1000000, 'p');
  auto server =
      test::RoomServer(0, {BattleOpened(7, "host", "A game")}, {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob " + huge});
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto joinsShort = [&] {
    const std::vector<std::string> lines = server->Received();
    return std::none_of(lines.begin(), lines.end(),
                        [](const std::string& l) { return l.rfind("JOINBATTLE", 0) == 0 && l.size() > 200; });
  };
  const std::vector<Row> rows = {
      test::InRoom7(),
      {.name = "the connection drops: bob logs in again and rejoins room 7",
       .server = [&] { server->CloseNow(); },
       .titles = {"connected | logged in | room 7"},
       .received = {"LOGIN bob ", "JOINBATTLE 7 "},
       .holds = [&] { return test::ReadFile(p.SettingsFile()).size() < 4096 && joinsShort(); }},
  };
  PlayRows(p, server, rows);
  EXPECT_TRUE(joinsShort());
  EXPECT_THAT(p.SessionLog(), testing::HasSubstr("a JOINEDBATTLE line names something by a word of 1000000 bytes"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
  const std::string settings = test::ReadFile(p.SettingsFile());
  EXPECT_LT(settings.size(), 4096u);
  EXPECT_EQ(settings.find(huge.substr(0, 200)), std::string::npos);
}

// The server keeps a player in one battle at a time and refuses a join
// until the player leaves: `j` and a double click on the room's own row show
// the room, and joining another battle leaves this one first.
TEST(PlayerWords, JoiningTheRoomOneIsInShowsIt) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  test::ScriptLogin(*server, {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")});
  server->Answer("JOINBATTLE", [](const std::vector<std::string>& lines) -> std::vector<std::string> {
    // In a battle from a join the server took until a LEAVEBATTLE.
    bool inBattle = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      if (lines[i].rfind("JOINBATTLE ", 0) == 0) inBattle = true;
      if (lines[i] == "LEAVEBATTLE") inBattle = false;
    }
    if (inBattle) return {"JOINBATTLEFAILED You are already in a battle"};
    const std::string id = WordAfter(lines, 1);
    return {"JOINBATTLE " + id + " hash", "JOINEDBATTLE " + id + " bob"};
  });
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto doubleClickRow = [](int id) {
    return [id](DumpedPlayer& d) {
      long x = 0, y = 0;
      return d.Find("SelectBattleRow", id, x, y) && d.player->DoubleClick(x, y);
    };
  };
  // Each way back to the room's own row from the Battles page: the row
  // selected first, or (`select` false) the way acts on the row itself. A
  // double click after the row's own click would be three clicks: the third
  // selects the row again, and shows the Battles page.
  const auto onOwnRow = [](const char* name, std::function<bool(DumpedPlayer&)> act, bool select = true) {
    return Row{.name = name,
               .player =
                   [act, select](DumpedPlayer& d) {
                     return d.ShowPage(LobbyTab::Battles) && (!select || d.Click("SelectBattleRow", 7)) && act(d);
                   },
               .titles = {"connected | logged in | room 7"},
               .notReceived = {"JOINBATTLE", "LEAVEBATTLE"},
               .tab = static_cast<int>(LobbyTab::Room)};
  };
  const std::vector<Row> rows = {
      test::InRoom7(),
      onOwnRow("Join on the room's own row shows the room", [](DumpedPlayer& d) { return d.Click("JoinBattle", 0); }),
      onOwnRow("so does j", [](DumpedPlayer& d) { return d.player->Key("j"); }),
      onOwnRow("and a double click", doubleClickRow(7), false),
      {.name = "another battle: left first, then joined",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(8); },
       .titles = {"connected | logged in | room 8"},
       .received = {"LEAVEBATTLE", "JOINBATTLE 8 "},
       .tab = static_cast<int>(LobbyTab::Room)},
  };
  PlayRows(p, server, rows);
  EXPECT_FALSE(p.ShowsNotification("3 Join refused")) << testing::PrintToString(p.Notifications());
  EXPECT_EQ(CountReceived(*server, "JOINBATTLE"), 2u) << testing::PrintToString(server->Received());
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// A new account: Register, the server's terms on the Login page, and the
// server drops the connection that has not logged in (as a real one does
// after a minute) while the player reads the mail. Confirm Code then logs
// in on a new connection: the server hears the login that brings its terms
// up again before the code, as it must.
TEST(PlayerWords, ConfirmCodeWorksOnAConnectionTheServerRenewed) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  std::atomic<bool> confirmed{false};
  server->SendLine("TASSERVER 0.38 * 8201 0");
  server->Reply("REGISTER", {"REGISTRATIONACCEPTED"});
  server->Answer("LOGIN", [&confirmed](const std::vector<std::string>&) -> std::vector<std::string> {
    if (confirmed) return {"ACCEPTED newbie", "LOGININFOEND"};
    return {"AGREEMENT Play fair and be kind.", "AGREEMENTEND"};
  });
  // A code is taken only on a connection whose login brought the terms up.
  server->Answer("CONFIRMAGREEMENT", [&confirmed](const std::vector<std::string>& lines) -> std::vector<std::string> {
    const bool loginSeen =
        std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("LOGIN ", 0) == 0; });
    if (!loginSeen) return {"SERVERMSG CONFIRMAGREEMENT failed. Insufficient rights."};
    if (WordAfter(lines, 1) != "4711") return {"DENIED Wrong verification code"};
    confirmed = true;
    return {"ACCEPTED newbie", "LOGININFOEND"};
  });
  DumpedPlayer p(dir.path(), server->port(), {}, false);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto typeInto = [](FocusField field, const std::string& text) {
    return [field, text](DumpedPlayer& d) {
      bool ok = d.Click("FocusField", static_cast<int>(field)) && d.player->Key("End");
      for (int i = 0; i < 12 && ok; ++i) ok = d.player->Key("BackSpace");
      return ok && d.player->Type(text) && d.player->Key("Escape");
    };
  };
  const std::vector<Row> rows = {
      {.name = "the new account's name, password and e-mail, then Register",
       .player =
           [&](DumpedPlayer& d) {
             return typeInto(FocusField::Username, "newbie")(d) && typeInto(FocusField::Password, "pw123")(d) &&
                    typeInto(FocusField::Email, "newbie@example.org")(d) && d.Click("Register", 0);
           },
       .received = {"REGISTER newbie ", "LOGIN newbie "},
       .tab = static_cast<int>(LobbyTab::Login),
       .shown = {"Play fair and be kind."}},
      {.name = "the server drops the connection that has not logged in",
       .server = [&] { server->CloseNow(); },
       .titles = {"disconnected"}},
      {.name = "the code typed, Confirm Code: logged in",
       .player =
           [&](DumpedPlayer& d) {
             return typeInto(FocusField::VerificationCode, "4711")(d) && d.Click("ConfirmCode", 0);
           },
       .titles = {"connected | logged in"},
       .holds =
           [&] {
             return server->Connections() == 2 &&
                    test::ReceivedInOrder(server->ReceivedOn(1), 0, {"LOGIN newbie ", "CONFIRMAGREEMENT 4711"});
           }},
  };
  PlayRows(p, server, rows);
  EXPECT_FALSE(p.ShowsNotification("2 Server message")) << testing::PrintToString(p.Notifications());
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}
