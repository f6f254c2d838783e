// The lobby client without a window: server lines and commands in, the state,
// the lines sent and the notices out.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/client/lobby_client.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/client/client_steps.h"
#include "tests/support/lobby_home.h"

using namespace palvestrine;
using namespace test;

// Each case starts from a logged-in client with no room, runs its steps in order, and then
// compares the joined id, the pending id, the rejoin flag and the lines sent.
TEST_F(LobbyClientTest, RoomLinesAndCommandsMoveTheRoom) {
  // An id of -1 means no room. Joined and pending are separate: a request sets only pending to 7,
  // the server's JOINBATTLE moves the 7 to joined and puts pending back to -1, and a lost
  // connection leaves both at 7 with the rejoin flag set.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int joined;
    int pending;
    bool rejoin;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"the server takes the user in", {L("JOINBATTLE 7 hash")}, 7, -1, false, {}},
      {"a join is pending until confirmed", {C([](LobbyClient& c) { c.choices.JoinById(7); })}, -1, 7, false, {}},
      {"a refused join leaves no room",
       {C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLEFAILED full")},
       -1,
       -1,
       false,
       {}},
      {"the user's own leave line ends the room", {L("JOINBATTLE 7 hash"), L("LEFTBATTLE 7 bob")}, -1, -1, false, {}},
      {"another player's leave line keeps it", {L("JOINBATTLE 7 hash"), L("LEFTBATTLE 7 alice")}, 7, -1, false, {}},
      {"leaving sends LEAVEBATTLE",
       {L("JOINBATTLE 7 hash"), C([](LobbyClient& c) { c.choices.Leave(); })},
       -1,
       -1,
       false,
       {"LEAVEBATTLE"}},
      {"a dropped connection remembers the room to rejoin",
       {L("JOINBATTLE 7 hash"), C([](LobbyClient& c) { c.HandleDisconnected("gone"); })},
       7,
       7,
       true,
       {}},
      {"logging out forgets it",
       {L("JOINBATTLE 7 hash"), C([](LobbyClient& c) { c.account.Logout(); })},
       -1,
       -1,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's client, so the room and the login are cleared first. The
    // logout case expects -1 for both ids right after a case that ends with both at 7.
    client.room.Clear();
    client.account.Clear();
    LogIn();
    Run(c.steps);
    EXPECT_EQ(client.room.JoinedBattleId(), c.joined);
    EXPECT_EQ(client.room.PendingBattleId(), c.pending);
    EXPECT_EQ(client.room.RejoinPending(), c.rejoin);
    std::vector<std::string> sent;
    // A search with rfind from position 0 can match only at the start of the line, so this drops
    // the status and join requests by their first word. The cases therefore list neither, and
    // LEAVEBATTLE still gets through.
    for (const std::string& line : SentSince())
      if (line.rfind("MYBATTLESTATUS", 0) != 0 && line.rfind("JOINBATTLE", 0) != 0) sent.push_back(line);
    EXPECT_EQ(sent, c.sent);
  }
}

TEST_F(LobbyClientTest, TheRoomPageIsAskedForThroughNotices) {
  LogIn();
  // Asking to join shows the room but leaves the keys where they were, so
  // that F10 and the page keys still work while the server has not answered.
  Run({C([](LobbyClient& c) { c.choices.JoinById(7); })});
  std::vector<ClientNotice> notices = Apply();
  // Stops the test on an empty list, since back() on an empty vector is undefined.
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().kind, ClientNotice::Kind::PageSwitch);
  EXPECT_EQ(notices.back().page, LobbyTab::Room);
  EXPECT_FALSE(notices.back().focusChat);
  // The server's answer enters the room: its message field takes the keys.
  Run({L("JOINBATTLE 7 hash")});
  notices = Apply();
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back().kind, ClientNotice::Kind::PageSwitch);
  EXPECT_EQ(notices.back().page, LobbyTab::Room);
  EXPECT_TRUE(notices.back().focusChat);
  EXPECT_TRUE(Logged("joined battle room 7"));
  Run({L("LEFTBATTLE 7 bob")});
  notices = Apply();
  // The user's own leave line must give exactly one notice, the one that goes back to the battle
  // list.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].page, LobbyTab::Battles);
  // The server moves only a player who is on the page that went away.
  Run({C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLE 7 hash")});
  // Takes the notices of the join, so that the empty result expected below speaks of the leave
  // line alone.
  Apply();
  page = LobbyTab::Chat;
  Run({L("LEFTBATTLE 7 bob")});
  EXPECT_TRUE(Apply().empty());
  EXPECT_EQ(page, LobbyTab::Chat);
}

TEST_F(LobbyClientTest, TheAccountWaitsForTheGreeting) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool loggedIn;
    bool loginPending;
    // Only the start of each line is compared, in sending order, so a case need not spell out what
    // follows the user's name in LOGIN.
    std::vector<std::string> sentPrefixes;
  };
  const std::vector<Case> cases = {
      {"a login before the greeting waits for it", {C([](LobbyClient& c) { c.account.Login(); })}, false, true, {}},
      {"the greeting sends the waiting login",
       {C([](LobbyClient& c) { c.account.Login(); }), L("TASSERVER 0.38 * 8201 0")},
       false,
       false,
       {"LOGIN bob "}},
      {"the server's acceptance logs in and asks for the channels",
       {C([](LobbyClient& c) { c.account.Login(); }), L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob")},
       true,
       false,
       {"LOGIN bob ", "MYSTATUS 0", "JOIN main", "CHANNELS"}},
      {"a denied login stays logged out",
       {C([](LobbyClient& c) { c.account.Login(); }), L("TASSERVER 0.38 * 8201 0"), L("DENIED Bad password")},
       false,
       false,
       {"LOGIN bob "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The greeting and the waiting login are state of the client, so each case gets a new one,
    // with the fixture's clock and settings.
    LobbyClient fresh;
    fresh.SetClock([this] { return now; });
    fresh.settings = client.settings;
    // Set by hand, as no socket is opened here; what the client sends is read back from the
    // connection's queue.
    fresh.lobbyState.connected = true;
    // A step is either a command or a server line: the command runs if there is one, otherwise the
    // line is handled.
    for (const Step& step : c.steps) step.command ? step.command(fresh) : fresh.HandleServerLine(step.line);
    EXPECT_EQ(fresh.lobbyState.loggedIn, c.loggedIn);
    EXPECT_EQ(fresh.account.LoginPending(), c.loginPending);
    const std::vector<std::string> sent = fresh.connection.QueuedLines();
    // The sizes must agree before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(sent.size(), c.sentPrefixes.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].rfind(c.sentPrefixes[i], 0), 0u) << sent[i];
  }
}

TEST_F(LobbyClientTest, ADroppedSessionReconnectsOnceOnThePumpClock) {
  LogIn();
  client.HandleDisconnected("gone");
  EXPECT_EQ(client.account.ConnectionStatusText(), "reconnecting in 2s (attempt 1)");
  // The due time is a point on the test's clock, not a delay: 2 s from 100 gives 102.
  EXPECT_EQ(client.account.ReconnectDue(), 102.0);
  // A second report of the same loss schedules nothing more.
  client.HandleDisconnected("socket watchdog noticed closed connection");
  EXPECT_EQ(client.account.ReconnectDue(), 102.0);
}

TEST_F(LobbyClientTest, TheAutohostTalkFollowsTheFoundersLines) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool autobalance;
    bool startRequested;
  };
  const std::vector<Case> cases = {
      {"the founder turns autobalance on", {L("SAIDBATTLE host Autobalance is ON")}, true, false},
      {"another player cannot", {L("SAIDBATTLE alice Autobalance is ON")}, false, false},
      {"the user's own start request waits for the host",
       {C([](LobbyClient& c) { c.chat.SendLine("!start", true); })},
       false,
       true},
      {"leaving the room ends the talk",
       {L("SAIDBATTLE host Autobalance is ON"), C([](LobbyClient& c) { c.chat.SendLine("!start", true); }),
        C([](LobbyClient& c) { c.choices.Leave(); })},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.room.Clear();
    // The first case ends with autobalance on and the second expects it off, so the talk is reset
    // between them.
    client.autohost.Reset();
    client.autohost.SetAutoLaunchOnStart(false);
    LogIn();
    // Host and user must both be in battle 7 before the steps, which speak in that room or leave
    // it.
    Run({L("JOINEDBATTLE 7 host"), L("JOINBATTLE 7 hash"), L("JOINEDBATTLE 7 bob")});
    Run(c.steps);
    EXPECT_EQ(client.autohost.AutobalanceOn(), c.autobalance);
    EXPECT_EQ(client.autohost.StartRequested(), c.startRequested);
  }
}

// The event pump's time per frame: half the time since the last frame within
// 8..40 ms, and never more than 40 ms, however slow the frame rate or long a
// stall.
TEST_F(LobbyClientTest, TheEventPumpSpendsAtMost40MsAFrameAtAnyRate) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    int gapMs;
    int allowanceMs;
  };
  // The gaps cover both limits and the range between: half of 8 is 4, raised to 8; half of 33 is
  // 16.5, counted as 16 whole milliseconds; half of 333 is over 166, cut to 40.
  for (const Case c : {Case{"120 frames a second get the floor", 8, 8}, Case{"30 a second: half of 33 ms", 33, 16},
                       Case{"3 a second get the ceiling", 333, 40}, Case{"1 a second get the ceiling", 1000, 40},
                       Case{"after a stall of 5 s still the ceiling", 5000, 40}}) {
    // A copy for each case, so no case sees the frame times of the one before.
    WallClockBudget budget = client.eventTimeBudget;
    // An invented time point: the budget takes the time as an argument, so a stall of 5 s is
    // tested without waiting.
    const auto start = WallClockBudget::Clock::time_point(std::chrono::seconds(100));
    // The first call has no earlier frame to measure from and gets the floor of 8 ms. It must come
    // before the next call, which measures its gap from this start.
    EXPECT_EQ(budget.Allowance(start), milliseconds(8)) << c.what;
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(budget.Allowance(start + milliseconds(c.gapMs))).count(),
              c.allowanceMs)
        << c.what;
  }
}
