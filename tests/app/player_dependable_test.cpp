// What a player meets when the lobby server says no, as the player sees it:
// the real program against the scripted lobby server, the reason in the
// desktop's window title (the program runs in full-window mode, with no title
// bar of its own). The tables below drive it through the view's layout dump:
// each row is what the server does, what the player does, what the server
// must receive and what the title, the page or its toasts must show.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/display_player.h"
#include "tests/support/dumped_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"
#include "tests/support/x_clipboard.h"

using namespace std::chrono_literals;
using testing::HasSubstr;

TEST(PlayerDependable, TheReasonALoginFailedIsInTheWindowTitle) {
  struct Case {
    const char* name;
    // The server's script; without one nothing listens on the port.
    std::vector<std::string> script;
    std::string title;
    // The settings file after the program quit holds this digest.
    std::string storedPassword;
  };
  const std::vector<Case> cases = {
      {"a wrong password",
       {"TASSERVER 0.38 * 8201 0", "DENIED Bad username/password"},
       "login denied: Bad username/password",
       "stored"},
      {"no server running", {}, ": connection refused", "stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::FakeLobbyServer server;
    int port = test::UnusedLoopbackPort();
    if (!c.script.empty()) {
      server.SendLine(c.script[0]).AwaitLine("LOGIN");
      for (size_t i = 1; i < c.script.size(); ++i) server.SendLine(c.script[i]);
      port = server.port();
    }
    const auto settingsFile = dir.path() / "config" / "Marvolund" / "marvolund.json";
    test::WriteFile(settingsFile,
                    "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("stored") + "\"}");
    std::vector<std::string> env = test::ProgramEnvironment(dir.path());
    env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(port),
                           "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps"});
    test::DisplayPlayer player(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund"}, dir.path(), env);
    ASSERT_TRUE(player.WaitForWindow(120s)) << player.Output();
    EXPECT_TRUE(test::WaitFor([&] { return player.Title().find(c.title) != std::string::npos; }, 60s))
        << player.Title();
    EXPECT_THAT(player.Title(), HasSubstr("Marvolund | "));
    EXPECT_EQ(player.KeyUntilItQuits("F10"), 0) << player.Output();
    EXPECT_THAT(test::ReadFile(settingsFile), HasSubstr(palvestrine::PasswordDigest(c.storedPassword)));
  }
}

namespace {

namespace fs = std::filesystem;
using palvestrine::FocusField;
using palvestrine::LobbyTab;
using test::BattleOpened;
using test::DumpedPlayer;
using test::InRoom7;
using test::PlayRows;
using test::RoomServer;
using test::ScriptLogin;
using test::ShowsTitle;
using test::Tail;
using Row = test::PlayerRow;

TEST(PlayerTitle, AReconnectCountdownIsShownByItsAttemptOrALaterOne) {
  const struct {
    const char* shown;
    const char* wanted;
    bool shows;
  } cases[] = {
      {"connected | logged in | room 7", "logged in", true},
      {"connected | logged in", "room 7", false},
      {"reconnecting in 8s (attempt 3)", "reconnecting in 8s (attempt 3)", true},
      {"reconnecting in 3s (attempt 3) | will rejoin room 7", "reconnecting in 8s (attempt 3)", true},
      {"reconnecting in 28s (attempt 6) | will rejoin room 7", "reconnecting in 8s (attempt 3)", true},
      {"reconnecting in 4s (attempt 2) | will rejoin room 7", "reconnecting in 8s (attempt 3)", false},
      {"reconnecting in 9s (attempt 3)", "reconnecting in 8s (attempt 3)", false},
      {"reconnecting in 12s (attempt 4) | will rejoin room 7", "reconnecting in 16s (attempt 4) | will rejoin room 7",
       true},
      {"reconnecting in 12s (attempt 5)", "reconnecting in 16s (attempt 4) | will rejoin room 7", false},
      {"connected | logged in", "reconnecting in 2s (attempt 1)", false},
      {"disconnected | reconnecting in 1s (attempt 1)", "disconnected | reconnecting in 2s (attempt 1)", true},
      {"connected | reconnecting in 1s (attempt 1)", "disconnected | reconnecting in 2s (attempt 1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowsTitle(c.shown, c.wanted), c.shows) << c.shown << " / " << c.wanted;
}

}  // namespace

// Channels, the room's chat, the chat field's focus and refusals said on
// screen, in one session driven through the Chat and Battles pages.
TEST(PlayerDependable, ChannelsRoomChatAndRefusalsAsThePlayerMeetsThem) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  ScriptLogin(*server, {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")});
  server->Reply("CHANNELS", {"CHANNEL main 3", "CHANNEL __battle__7 2", "ENDOFCHANNELS"});
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto push = [&](const std::string& lines) { return [&server, lines] { server->Push(lines); }; };
  const std::vector<Row> rows = {
      {.name = "logged in: the status is in the window title",
       .titles = {"connected | logged in | battles 2"},
       .received = {"LOGIN bob ", "JOIN main", "CHANNELS"}},
      {.name = "a channel announced after the login is listed, a battle room's is not",
       .server = push("CHANNEL dev 2 talk\n"),
       // The channel list opens from its toggle.
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Chat) && d.Click("ToggleChatList", 0); },
       .holds =
           [&p] { return p.HasRegion("SelectChatTarget", "dev") && !p.HasRegion("SelectChatTarget", "__battle__7"); }},
      {.name = "choosing the channel joins it",
       .player = [](DumpedPlayer& d) { return d.Click("SelectChatTarget", 0, "dev"); },
       .received = {"JOIN dev"}},
      {.name = "a line typed before the server confirms waits",
       .player = [](DumpedPlayer& d) { return d.SayLine("hello dev"); },
       .notReceived = {"SAY "}},
      {.name = "and goes out once it confirms",
       .server = push("JOIN dev\nCLIENTS dev bob\n"),
       .received = {"SAY dev hello dev"}},
      {.name = "Tab in the chat field keeps the focus there",
       .server = push("SAID dev bob hello dev\n"),
       .player =
           [](DumpedPlayer& d) {
             return d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Type("abc") &&
                    d.player->Key("Tab") && d.player->Type("def") && d.player->Key("Return");
           },
       .received = {"SAY dev abcdef"},
       .shown = {"hello dev"}},
      {.name = "a line the server refuses",
       .server = push("SAID dev bob abcdef\n"),
       .player = [](DumpedPlayer& d) { return d.SayLine("second line"); },
       .received = {"SAY dev second line"}},
      {.name = "shows the refusal beside the line, which is kept",
       .server = push("FAILED msg=Not present in channel\tcmd=SAY\n"),
       .tab = static_cast<int>(LobbyTab::Chat),
       .shown = {"refused in #dev: Not present in channel", "not sent: second line"}},
      {.name = "and the next line joins the channel again first",
       .player = [](DumpedPlayer& d) { return d.SayLine("third"); },
       .received = {"JOIN dev"},
       .notReceived = {"SAY dev third"}},
      {.name = "a refused battle join",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(8); },
       .received = {"JOINBATTLE 8 "}},
      {.name = "is said in a toast, on the Battles page",
       .server = push("JOINBATTLEFAILED Incorrect password\n"),
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "3 Join refused"},
      {.name = "a battle joined",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .received = {"JOINBATTLE 7 "}},
      {.name = "shows its room with its chat",
       .server = push("JOINBATTLE 7 hash\nJOINEDBATTLE 7 bob\nSAIDBATTLE host hello room seven\n"),
       .titles = {"room 7"},
       .tab = static_cast<int>(LobbyTab::Room),
       .shown = {"hello room seven"}},
      {.name = "a room line while the player is muted",
       .player = [](DumpedPlayer& d) { return d.SayLine("room line"); },
       .received = {"SAYBATTLE room line"}},
      {.name = "is refused in the room, said beside the line",
       .server = push("CHANNELMESSAGE __battle__7 You are muted for 9 minutes.\n"),
       .tab = static_cast<int>(LobbyTab::Room),
       .shown = {"refused in the room: You are muted for 9 minutes.", "not sent: room line"}},
      {.name = "and comes back to the room's field, where Enter sends it again",
       .player =
           [](DumpedPlayer& d) {
             return d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Key("Return");
           },
       .received = {"SAYBATTLE room line"}},
      {.name = "a kick from the room is said in a toast, on the Battles page",
       .server = push("FORCEQUITBATTLE\nLEFTBATTLE 7 bob\n"),
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "3 Removed from the room"},
      {.name = "another battle joined",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(8); },
       .received = {"JOINBATTLE 8 "}},
      {.name = "starts its room chat empty",
       .server = push("JOINBATTLE 8 hash\nJOINEDBATTLE 8 bob\nSAIDBATTLE carol hi from eight\n"),
       .titles = {"room 8"},
       .tab = static_cast<int>(LobbyTab::Room),
       .shown = {"hi from eight"},
       .notShown = {"hello room seven"}},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// Launching needs a battle that runs: Enter and the Launch button start
// nothing while the room's host is idle and say so in a toast; once the host
// is in game the autohost is asked to let the player in and the engine (a
// stand-in that notes each start) runs. Hosting is reachable with battles
// listed, and the server's refusal is said in a toast.
TEST(PlayerDependable, ALaunchWaitsForTheBattleToRunAndARefusedHostingIsSaid) {
  test::TempDir dir;
  const fs::path content = dir.path() / "content";
  const fs::path launched = dir.path() / "launched";
  const fs::path engine = content / "engine" / "105.0" / "spring";
  test::WriteFile(engine, "#!/bin/sh\necho started >> '" + launched.string() + "'\n");
  fs::permissions(engine, fs::perms::owner_all);
  test::WriteFile(content / "games" / "TestGame 1.0.sdz", test::ArchiveBytes("PK\x03\x04", 4096));
  test::WriteFile(content / "maps" / "TestMap.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  auto server = std::make_unique<test::FakeLobbyServer>();
  ScriptLogin(*server,
              {"BATTLEOPENED 7 0 0 host 127.0.0.1 8452 16 0 0 -1234 spring\t105.0\tTestMap\tA game\tTestGame 1.0"});
  server->Reply("JOINBATTLE", {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob"});
  DumpedPlayer p(dir.path(), server->port(),
                 {"SPRING_CONTENT_PATH=" + content.string(), "PALVESTRINE_WORKDIR=" + (dir.path() / "work").string(),
                  "PALVESTRINE_SCRIPTDIR=" + (dir.path() / "scripts").string()});
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto starts = [&launched] { return test::ReadLines(launched).size(); };
  // Out of the room's message field, then Enter.
  const auto enterOnNoField = [](DumpedPlayer& d) { return d.player->Key("Escape") && d.player->Key("Return"); };
  const auto launchButton = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Battles) && d.Click("LaunchBattle", 0); };
  // The toast of an earlier refusal gone first, so that the next is this one's.
  const auto launchButtonAfterToast = [launchButton](DumpedPlayer& d) {
    return test::WaitFor([&d] { return !d.ShowsNotification("2 Launch"); }, 30s) && launchButton(d);
  };
  const std::vector<Row> rows = {
      {.name = "the battle is synced",
       .titles = {"connected | logged in | battles 1"},
       .holds = [&p] { return p.Texts().find("Sync: ready") != std::string::npos; }},
      {.name = "a hosting request the server refuses, from the side panel with a battle listed",
       .server = [&] { server->Reply("OPENBATTLE", {"OPENBATTLEFAILED You are already hosting a battle"}); },
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Battles) && d.Click("HostBattle", 0); },
       .received = {"OPENBATTLE "},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "3 Hosting refused: The server refused to open your battle: You are already hosting a battle"},
      {.name = "in the room of a host not in game",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .titles = {"room 7"},
       .received = {"JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room)},
      {.name = "Enter on no field starts nothing and says why",
       .player = enterOnNoField,
       .notReceived = {"SAYBATTLE"},
       .notification = "2 Launch: the battle has not started yet",
       .holds = [&] { return !fs::exists(launched); }},
      {.name = "nor does the Launch button",
       .player = launchButtonAfterToast,
       .notReceived = {"SAYBATTLE"},
       .notification = "2 Launch: the battle has not started yet",
       .holds = [&] { return !fs::exists(launched); }},
      {.name = "the host in game: Launch asks the autohost, which lets the player in, and the engine runs",
       .server =
           [&] {
             server->Reply("SAYBATTLE", {"SAIDBATTLE host Adding player bob in game"});
             server->Push("CLIENTSTATUS host 1\n");
           },
       .player = launchButton,
       .received = {"SAYBATTLE !joinAs "},
       .holds = [&] { return starts() == 1; }},
      {.name = "and Enter on no field as well",
       .player = enterOnNoField,
       .received = {"SAYBATTLE !joinAs "},
       .holds = [&] { return starts() == 2; }},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
  // Two refusals, both on the Log page too; each running launch its own.
  const std::string log = p.SessionLog();
  const std::string refused = "[Marvolund] launch blocked: the battle has not started yet";
  size_t count = 0;
  for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << Tail(log);
  EXPECT_EQ(starts(), 2u);
}

// A session that drops: reconnects with growing waits, rejoins its room only
// when the battle of that id is still the same room, and stops at a denied
// login. The server comes back on the same port; the real waits run (2, 4,
// 8, then 16 s: the 30 s outage is one real half-minute).
TEST(PlayerDependable, ADroppedSessionComesBackIntoTheSameRoomOnly) {
  test::TempDir dir;
  const std::vector<std::string> sameRoom = {BattleOpened(7, "host", "A game")};
  const auto serverWith = [](int port, const std::vector<std::string>& battles) {
    return RoomServer(port, battles, {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob"});
  };
  auto server = serverWith(0, sameRoom);
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  auto droppedAt = std::chrono::steady_clock::now();
  const std::vector<Row> rows = {
      InRoom7(),
      {.name = "the server restarts at once with the same room",
       .server =
           [&] {
             server.reset();
             server = serverWith(port, sameRoom);
           },
       .titles = {"reconnecting in 2s (attempt 1) | will rejoin room 7", "connected | logged in | room 7"},
       .received = {"LOGIN bob ", "JOIN main", "JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room)},
      {.name = "restarted at once, id 7 is the same host's other battle",
       .server =
           [&] {
             server.reset();
             server = serverWith(port, {BattleOpened(7, "host", "Other game")});
           },
       .titles = {"reconnecting in 2s (attempt 1) | will rejoin room 7", "connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE"}},
      {.name = "its host is waited for a minute, then the room is gone",
       .server = [] { std::this_thread::sleep_for(55s); },
       .notReceived = {"JOINBATTLE"},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "2 Room gone"},
      {.name = "the player joins that one",
       .player = [](DumpedPlayer& d) { return d.JoinBattle(7); },
       .titles = {"connected | logged in | room 7"},
       .received = {"JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Room)},
      {.name = "the server goes down: the attempts wait longer each time",
       .server =
           [&] {
             server.reset();
             droppedAt = std::chrono::steady_clock::now();
           },
       .titles = {"reconnecting in 2s (attempt 1) | will rejoin room 7", "reconnecting in 4s (attempt 2)",
                  "reconnecting in 8s (attempt 3)", "reconnecting in 16s (attempt 4) | will rejoin room 7"}},
      {.name = "back after 30 s with the ids handed out again: id 7 is another host's room",
       .server =
           [&] {
             std::this_thread::sleep_until(droppedAt + std::chrono::seconds(28));
             server = serverWith(port, {BattleOpened(7, "carol", "Other game"), BattleOpened(9, "host", "A game")});
           },
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE"}},
      {.name = "and a minute later the room is gone",
       .server = [] { std::this_thread::sleep_for(55s); },
       .notReceived = {"JOINBATTLE"},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "2 Room gone"},
      {.name = "a denied login ends the attempts and says why",
       .server =
           [&] {
             server.reset();
             server = std::make_unique<test::FakeLobbyServer>(port);
             server->SendLine("TASSERVER 0.38 * 8201 0")
                 .AwaitLine("LOGIN", 60s)
                 .SendLine("DENIED Bad username/password")
                 .Pause(200ms)
                 .CloseConnection();
           },
       .titles = {"disconnected | login denied: Bad username/password"},
       .received = {"LOGIN bob "},
       // The next attempt would have come 2 s after the denial.
       .holds =
           [&] {
             std::this_thread::sleep_for(std::chrono::seconds(5));
             return server->Connections() == 1 && p.player->Title().find("reconnecting") == std::string::npos;
           }},
  };
  PlayRows(p, server, rows);
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
  // The stored login was never replaced by a denied one.
  EXPECT_THAT(test::ReadFile(p.SettingsFile()), HasSubstr(palvestrine::PasswordDigest("hunter2")));
}

// While a rejoin waits, the room is its host's battle of its title, never the
// battle that holds its id on a restarted server: carol's battle under the
// room's id, and the one she opens next, are offered to join, bob is not
// taken into either, and their members are not the room's.
TEST(PlayerDependable, WhileARejoinWaitsTheRoomIsKnownByItsHostAndTitle) {
  test::TempDir dir;
  auto server = RoomServer(0, {BattleOpened(7, "host", "A game")}, {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob"});
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto panelOffersJoinOnly = [&] {
    const std::vector<test::DumpedRegion> regions = test::ReadDumpedRegions(p.Regions());
    const auto offers = [&](const std::string& action) {
      return std::any_of(regions.begin(), regions.end(),
                         [&](const test::DumpedRegion& r) { return r.action == action; });
    };
    return offers("JoinBattle") && !offers("LeaveBattle") && p.Texts().find("dave") == std::string::npos &&
           ShowsTitle(p.player->Title(), "connected | logged in | restoring room 7");
  };
  const std::vector<Row> rows = {
      InRoom7(),
      {.name = "the server restarts with carol's battle under id 7",
       .server =
           [&] {
             server.reset();
             // Answering the rejoin it will ask for.
             server = RoomServer(port, {BattleOpened(7, "carol", "Delta room")},
                                 {"JOINBATTLE 9 hash", "JOINEDBATTLE 9 bob"});
           },
       .titles = {"connected | logged in | restoring room 7"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE"}},
      {.name = "carol opens battle 10, dave in it: the panel offers Join, none of her members, the room waits",
       .server =
           [&] {
             server->Push(BattleOpened(10, "carol", "Delta room") +
                          "\nADDUSER dave DE 0 4 SPADS\nJOINEDBATTLE 10 dave\n");
           },
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Battles) && d.Click("SelectBattleRow", 10); },
       .notReceived = {"JOINBATTLE", "LEAVEBATTLE"},
       .holds = panelOffersJoinOnly},
      {.name = "host opens the room again as battle 9: it is rejoined",
       .server = [&] { server->Push(BattleOpened(9, "host", "A game") + "\n"); },
       .titles = {"connected | logged in | room 9"},
       .received = {"JOINBATTLE 9 "},
       .notification = "1 Room rejoined: Back in room 9"},
  };
  PlayRows(p, server, rows);
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// A server that answers the rejoin with another room has put the player
// there: that room was not rejoined, and a player on the Battles page is
// told where the server put him.
TEST(PlayerDependable, ARejoinAnsweredWithAnotherRoomIsNoRejoin) {
  test::TempDir dir;
  const std::vector<std::string> battles = {BattleOpened(7, "host", "A game"), BattleOpened(8, "carol", "Other game")};
  auto server = RoomServer(0, battles, {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob"});
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::vector<Row> rows = {
      InRoom7(),
      {.name = "on the Battles page", .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Battles); }},
      {.name = "the server restarts and answers the rejoin with carol's room 8",
       .server =
           [&] {
             server.reset();
             server = RoomServer(port, battles, {"JOINBATTLE 8 hash", "JOINEDBATTLE 8 bob"});
           },
       .titles = {"connected | logged in | room 8"},
       .received = {"LOGIN bob ", "JOIN main", "JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Battles),
       .notification = "1 In a room: The server put you in room 8",
       .holds = [&] { return !p.ShowsNotification("1 Room rejoined"); }},
  };
  PlayRows(p, server, rows);
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// A line half typed when the connection drops goes only to the conversation
// it was typed for: the room's rejoin leaves the player on the Chat page
// (a toast says it), Enter sends the private line to its addressee, and the
// room's field holds its own line. A room left is not asked for again.
TEST(PlayerDependable, ALineTypedBeforeADropGoesOnlyToItsConversation) {
  test::TempDir dir;
  // The server puts the room's chat in a channel of its own.
  const auto serverWith = [](int port) {
    return RoomServer(port, {BattleOpened(7, "host", "A game")},
                      {"JOINBATTLE 7 hash", "JOINEDBATTLE 7 bob", "JOIN __battle__7"});
  };
  auto server = serverWith(0);
  const int port = server->port();
  DumpedPlayer p(dir.path(), port);
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const std::string secret = "my pin is 4711";
  const auto restart = [&] {
    server.reset();
    server = serverWith(port);
  };
  const std::vector<Row> rows = {
      InRoom7(),
      {.name = "on the Chat page a private line to carol, half typed",
       .player =
           [&secret](DumpedPlayer& d) {
             return d.ShowPage(LobbyTab::Chat) && d.Click("ToggleChatList", 0) &&
                    d.Click("SelectChatTarget", 0, "pm:carol") &&
                    d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Type(secret);
           },
       .notReceived = {"SAYPRIVATE", "SAYBATTLE"},
       .shown = {secret}},
      {.name = "the server restarts: the room is rejoined, the page and the line stay",
       .server = restart,
       .titles = {"reconnecting in 2s (attempt 1) | will rejoin room 7", "connected | logged in | room 7"},
       .received = {"LOGIN bob ", "JOIN main", "JOINBATTLE 7 "},
       .tab = static_cast<int>(LobbyTab::Chat),
       .shown = {secret},
       .notification = "1 Room rejoined"},
      {.name = "Enter sends it to carol alone",
       .player =
           [](DumpedPlayer& d) {
             return d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) && d.player->Key("Return");
           },
       .received = {"SAYPRIVATE carol " + secret},
       .notReceived = {"SAYBATTLE"}},
      {.name = "the room's field holds its own line",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Room); },
       .tab = static_cast<int>(LobbyTab::Room),
       .notShown = {secret}},
      {.name = "the player leaves the room",
       .player = [](DumpedPlayer& d) { return d.Click("LeaveBattle", 0); },
       .received = {"LEAVEBATTLE"},
       .tab = static_cast<int>(LobbyTab::Battles)},
      {.name = "after the next restart neither the room nor its channel is asked for",
       .server = restart,
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob ", "JOIN main"},
       .notReceived = {"JOINBATTLE", "JOIN __battle__7"}},
  };
  PlayRows(p, server, rows);
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

// The Login page: a registration refused for a taken name and a typed
// password the server denies are said in the title, and only a password the
// server accepted replaces the stored one.
TEST(PlayerDependable, OnlyAnAcceptedPasswordIsKept) {
  test::TempDir dir;
  const std::string stored = palvestrine::PasswordDigest("hunter2");
  auto server = std::make_unique<test::FakeLobbyServer>();
  server->SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN bob " + stored, 60s)
      .SendLine("DENIED Bad username/password")
      .AwaitLine("REGISTER bob ", 120s)
      .SendLine("REGISTRATIONDENIED Username already exists")
      .AwaitLine("LOGIN bob " + palvestrine::PasswordDigest("wrong"), 120s)
      .SendLine("DENIED Bad username/password")
      .AwaitLine("LOGIN bob " + palvestrine::PasswordDigest("right"), 120s)
      .SendLine("ACCEPTED bob")
      .SendLine("LOGININFOEND");
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto settingsHold = [&p](const std::string& password, const std::string& notPassword) {
    return [&p, password, notPassword] {
      const std::string settings = test::ReadFile(p.SettingsFile());
      return settings.find(palvestrine::PasswordDigest(password)) != std::string::npos &&
             settings.find(palvestrine::PasswordDigest(notPassword)) == std::string::npos;
    };
  };
  // The password field emptied, the password typed, Enter.
  const auto typePassword = [](const std::string& password) {
    return [password](DumpedPlayer& d) {
      bool ok = d.ShowPage(LobbyTab::Login) && d.Click("FocusField", static_cast<int>(FocusField::Password)) &&
                d.player->Key("End");
      for (int i = 0; i < 12 && ok; ++i) ok = d.player->Key("BackSpace");
      return ok && d.player->Type(password) && d.player->Key("Return");
    };
  };
  const std::vector<Row> rows = {
      {.name = "the stored login denied, said in a toast as every refusal",
       .titles = {"login denied: Bad username/password"},
       .received = {"LOGIN bob " + stored},
       .notification = "3 Login denied: Bad username/password",
       .holds = settingsHold("hunter2", "wrong")},
      {.name = "a name already taken",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Login) && d.Click("Register", 0); },
       .titles = {"registration denied: Username already exists"},
       .received = {"REGISTER bob "},
       .notification = "3 Registration denied: Username already exists"},
      {.name = "a typed password denied leaves the stored one",
       .player = typePassword("wrong"),
       .titles = {"login denied: Bad username/password"},
       .received = {"LOGIN bob " + palvestrine::PasswordDigest("wrong")},
       .holds = settingsHold("hunter2", "wrong")},
      {.name = "a typed password accepted replaces it",
       .player = typePassword("right"),
       .titles = {"connected | logged in"},
       .received = {"LOGIN bob " + palvestrine::PasswordDigest("right")},
       .holds = settingsHold("right", "hunter2")},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
  EXPECT_TRUE(settingsHold("right", "wrong")());
}

// The host hears the truth about sync, and maps are known by their own
// names: the battle's map "TestMap 1.0" is missing, the player downloads it
// from the room (the mirror's file, TestMap.sd7, leaves the version out), the
// program finds it by the name inside the archive, and the server receives an
// unsynced status first and a synced one after the download; when the host
// switches to the bare file stem "TestMap" (which the engine does not load)
// the status goes back to unsynced, and the Sync page says why.
namespace {

// The sync values (1 synced, 2 unsynced) of the MYBATTLESTATUS lines received.
std::vector<int> SyncSent(const test::FakeLobbyServer& server) {
  std::vector<int> values;
  for (const std::string& line : server.Received()) {
    if (line.rfind("MYBATTLESTATUS ", 0) != 0) continue;
    values.push_back(static_cast<int>((std::stoul(line.substr(15)) >> 22) & 3));
  }
  return values;
}

}  // namespace

TEST(PlayerDependable, TheHostHearsTheTruthAboutSyncAndADownloadedMapIsFoundByItsName) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const fs::path t = dir.path();
  const std::string log = (t / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-map.sh"), (t / "made").string(), "TestMap"}, log), 0)
      << test::ReadFile(log);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), (t / "made").string(), "TestGame", "1.0"}, log), 0);
  // The data folder: the engine and the game, not the map.
  const fs::path data = t / "spring";
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-datadir.sh"), data.string(), "--game",
                              (t / "made" / "TestGame-1.0.sdz").string()},
                             log),
            0)
      << test::ReadFile(log);
  std::string engineVersion;
  for (const auto& e : fs::directory_iterator(data / "engine")) engineVersion = e.path().filename().string();
  fs::create_directories(t / "site" / "maps");
  fs::copy_file(t / "made" / "TestMap.sd7", t / "site" / "maps" / "TestMap.sd7");
  test::WriteFile(t / "site" / "maps" / "index.html", "<a href=\"TestMap.sd7\">TestMap.sd7</a>\n");
  test::LoopbackHttpServer mirror(t / "site");

  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED bob")
      .SendLine("ADDUSER Host DE 0 1 SPADS")
      .SendLine("ADDUSER bob DE 0 4 Marvolund")
      .SendLine("BATTLEOPENED 7 0 0 Host 10.0.0.5 8452 16 0 0 -1234 spring\t" + engineVersion +
                "\tTestMap 1.0\tTruth\tTestGame 1.0")
      .SendLine("LOGININFOEND")
      .SendLine("JOINBATTLE 7 hash")
      .SendLine("JOINEDBATTLE 7 bob")
      .SendLine("REQUESTBATTLESTATUS");
  const fs::path regions = t / "view-regions.txt";
  test::WriteFile(t / "config" / "Marvolund" / "marvolund.json",
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  std::vector<std::string> env = test::ProgramEnvironment(t);
  env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server.port()),
                         "SPRING_MAP_MIRROR_URL=" + mirror.url() + "/maps", "SPRING_CONTENT_PATH=" + data.string(),
                         "MARVOLUND_VIEW_REGIONS=" + regions.string()});
  test::DisplayPlayer player(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund"}, t, env);
  ASSERT_TRUE(player.WaitForWindow(120s)) << player.Output();
  const auto shows = [&](const std::string& text) { return test::DumpShowsText(regions, text); };
  const auto click = [&](const std::string& action, int arg) {
    test::DumpedRegion region;
    if (!test::WaitFor([&] { return test::FindLeftmostRegion(regions, action, arg, region); }, 30s)) return false;
    long cx = 0, cy = 0;
    test::RegionCentrePixels(region, 1600, 900, cx, cy);
    return player.Click(cx, cy);
  };
  // The server put bob in the room: the player turns to its page.
  ASSERT_TRUE(test::WaitFor([&] { return test::ShowsTitle(player.Title(), "| room 7"); }, 60s)) << player.Title();
  ASSERT_TRUE(click("SelectTab", static_cast<int>(palvestrine::LobbyTab::Room)));

  // The room lists the map as missing; the host was told "unsynced", never
  // "synced".
  ASSERT_TRUE(test::WaitFor([&] { return shows("map: TestMap 1.0"); }, 60s)) << test::JoinedDumpedTexts(regions, "\n");
  ASSERT_TRUE(test::WaitFor([&] { return !SyncSent(server).empty(); }, 30s));
  // The first scan's end may come after the first status: the engine and
  // game it finds change nothing while the map is missing.
  std::this_thread::sleep_for(1s);
  for (const int sync : SyncSent(server)) EXPECT_EQ(sync, 2);

  // Download map, from the room: found by its name inside the archive, the
  // host is told "synced".
  test::DumpedRegion button;
  ASSERT_TRUE(test::WaitFor([&] { return test::FindLeftmostRegion(regions, "DownloadBattleMap", 0, button); }, 30s));
  long x = 0, y = 0;
  test::RegionCentrePixels(button, 1600, 900, x, y);
  ASSERT_TRUE(player.Click(x, y)) << player.XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return SyncSent(server).back() == 1; }, 90s))
      << test::JoinedDumpedTexts(regions, "\n") << player.Output();
  EXPECT_TRUE(fs::exists(data / "maps" / "TestMap.sd7"));
  EXPECT_TRUE(test::WaitFor([&] { return !shows("map: TestMap 1.0") && !shows("Missing content"); }, 30s))
      << test::JoinedDumpedTexts(regions, "\n");

  // The host switches to the archive's file stem: the engine loads no map
  // of that name, though the file goes by it.
  server.Push("UPDATEBATTLEINFO 7 0 0 99 TestMap\n");
  ASSERT_TRUE(test::WaitFor([&] { return SyncSent(server).back() == 2; }, 30s));
  EXPECT_TRUE(test::WaitFor([&] { return shows("map: TestMap"); }, 30s)) << test::JoinedDumpedTexts(regions, "\n");
  const std::vector<int> sent = SyncSent(server);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 1), 1);
  // The battle's row, then the Sync page: missing, and why.
  ASSERT_TRUE(click("SelectTab", static_cast<int>(palvestrine::LobbyTab::Battles)));
  ASSERT_TRUE(click("SelectBattleRow", 7));
  ASSERT_TRUE(click("SelectTab", static_cast<int>(palvestrine::LobbyTab::Sync)));
  EXPECT_TRUE(test::WaitFor(
      [&] {
        std::string flat = test::JoinedDumpedTexts(regions, " ");
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        return flat.find("map: TestMap") != std::string::npos &&
               flat.find("the local TestMap.sd7 is the map \"TestMap 1.0\"") != std::string::npos;
      },
      30s))
      << test::JoinedDumpedTexts(regions, "\n");

  ASSERT_TRUE(player.Key("Escape"));
  EXPECT_EQ(player.KeyUntilItQuits("F10"), 0) << player.Output();
}

// The session as the player meets it around the chat and the server: "/join"
// typed in the chat field, a server message, the channels joined again after
// the server dropped the session, a settings save that fails and a paste too
// long for the chat field, each said where the player is.
TEST(PlayerDependable, JoinsServerMessagesReconnectsAndFailedSavesAreSaid) {
  test::TempDir dir;
  auto server = std::make_unique<test::FakeLobbyServer>();
  ScriptLogin(*server, {BattleOpened(7, "host", "A game")});
  DumpedPlayer p(dir.path(), server->port());
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  const auto push = [&](const std::string& lines) { return [&server, lines] { server->Push(lines); }; };
  const std::string longPaste(600, 'x');
  const std::vector<Row> rows = {
      {.name = "logged in", .titles = {"connected | logged in"}, .received = {"LOGIN bob ", "JOIN main"}},
      {.name = "/join in the chat field joins the channel and shows it",
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Chat) && d.SayLine("/join velmarch"); },
       .received = {"JOIN velmarch"},
       .notReceived = {"SAY main /join", "SAY velmarch /join"}},
      {.name = "lines said there show",
       .server = push("JOIN velmarch\nSAID velmarch alice before the drop\n"),
       .tab = static_cast<int>(LobbyTab::Chat),
       .shown = {"Channel #velmarch", "before the drop"}},
      {.name = "a server message is said in a toast",
       .server = push("SERVERMSG A TLS connection is required to host battles\n"),
       .notification = "2 Server message: A TLS connection is required to host battles"},
      {.name = "after the server drops the session the channel is joined again",
       .server = [&server] { server->CloseNow(); },
       .received = {"LOGIN bob ", "JOIN main", "JOIN velmarch"}},
      {.name = "and what is said there meanwhile shows",
       .server = push("JOIN velmarch\nSAID velmarch alice after the drop\n"),
       .shown = {"after the drop"}},
      {.name = "a settings save that fails is said with its reason",
       .server =
           [&p] {
             // A folder where the settings file belongs: it cannot be replaced.
             fs::remove(p.SettingsFile());
             fs::create_directories(p.SettingsFile());
           },
       .player = [](DumpedPlayer& d) { return d.ShowPage(LobbyTab::Settings) && d.Click("ToggleUnreadyOnGameEnd", 0); },
       .shown = {"settings not saved: "},
       .notShown = {"Settings are saved in"},
       .notification = "3 Settings not saved: settings not saved: "},
      {.name = "a paste too long for the chat field is cut and said",
       .player =
           [&](DumpedPlayer& d) {
             return d.ShowPage(LobbyTab::Chat) && d.Click("FocusField", static_cast<int>(FocusField::ChatInput)) &&
                    test::WriteXClipboard(longPaste, dir.path()) && d.player->Key("ctrl+v");
           },
       .notification = "2 Paste cut: Only 480 of the 600 bytes pasted were kept"},
  };
  PlayRows(p, server, rows);
  ASSERT_TRUE(p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}
