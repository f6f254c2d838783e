// What a player and a hostile server meet in the session: channels after a
// reconnect, "/join" in a chat field, a server changed while connected,
// server messages, the status after a failure, a flood of private
// conversations and a settings file that cannot be written.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/lobby/client/client_steps.h"
#include "tests/lobby/client/live_session.h"
#include "tests/support/cost_growth.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/flood_window.h"
#include "tests/support/server_command_flood.h"
#include "tests/support/test_time.h"

using namespace palvestrine;
using namespace test;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

std::vector<std::string> Texts(const LobbyClient& client, const std::string& channel) {
  std::vector<std::string> texts;
  for (const LobbyChannel& c : client.lobbyState.channels)
    if (c.name == channel)
      for (const ChatLine& m : c.messages) texts.emplace_back(m.text);
  return texts;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST_F(LiveSession, ChannelsJoinedBeforeADropAreJoinedAgain) {
  FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED bob")
      .AwaitLine("JOIN velmarch")
      .SendLine("JOIN velmarch")
      .SendLine("SAID velmarch alice said while you were here");
  ConnectTo(server.port());
  ASSERT_TRUE(PumpUntil([&] { return client.lobbyState.loggedIn; }));
  client.chat.SelectTarget("velmarch");
  ASSERT_TRUE(PumpUntil([&] { return Texts(client, "velmarch").size() == 1; }));

  // The server drops the session; the client comes back on its own.
  server.CloseNow();
  ASSERT_TRUE(PumpUntil([&] { return !client.lobbyState.connected; }));
  now += 3;
  ASSERT_TRUE(PumpUntil([&] { return server.Connections() >= 2 && client.lobbyState.loggedIn; }));
  ASSERT_TRUE(server.WaitForLine("JOIN velmarch", test_time::Scaled(std::chrono::seconds(10))));
  ASSERT_TRUE(PumpUntil([&] { return Texts(client, "velmarch").size() == 2; }));
  EXPECT_TRUE(Has(server.ReceivedOn(1), "JOIN velmarch"));
  const LobbyChannel* velmarch = client.lobbyState.FindChannel("velmarch");
  ASSERT_NE(velmarch, nullptr);
  EXPECT_TRUE(velmarch->joined);
}

TEST_F(LobbyClientTest, OnlyChannelsThePlayerWasInAreJoinedAfterARelogin) {
  struct Case {
    const char* name;
    std::vector<Step> before;
    bool joinedAgain;
  };
  const auto choose = [](LobbyClient& c) { c.chat.SelectTarget("dev"); };
  const std::vector<Case> cases = {
      {"a joined channel", {C(choose), L("JOIN dev")}, true},
      {"a channel only listed", {L("CHANNEL dev 3 talk")}, false},
      {"a channel whose join was refused", {C(choose), L("JOINFAILED dev Channel is locked")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.lobbyState.channels.clear();
    LogIn();
    Run(c.before);
    client.HandleDisconnected("network thread stopped");
    client.lobbyState.connected = true;
    sentBefore = client.connection.QueuedLines().size();
    Run({L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob")});
    EXPECT_EQ(Has(SentSince(), "JOIN dev"), c.joinedAgain);
    EXPECT_TRUE(Has(SentSince(), "JOIN main"));
  }
}

// A reconnect's burst joins again every channel the player was in, and the
// room once its host is listed again: 1,000 names of 20 characters, sent at
// once, pass the real server's flood limit (20,000 bytes in 10 s). Drained as
// the network thread drains them, on the test's clock: the whole burst (the
// status, every JOIN, the room's JOINBATTLE) goes out in the order it was
// made, a server refusing rank requests (whose waiting ones are dropped each
// frame) drops none of it, and no 10 s holds more than the limit.
TEST_F(LobbyClientTest, AReconnectJoinsAThousandChannelsAndItsRoomAgainUnderTheFloodLimit) {
  LogIn();
  Run({C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLE 7 hash")});
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) {
    std::string name = "velmarch" + std::to_string(i);
    name.resize(20, 'x');
    names.push_back(name);
    client.lobbyState.FindOrAddChannel(name).rejoin = true;
  }
  client.HandleDisconnected("network thread stopped");
  // A new connection: nothing of the last one is queued.
  client.connection.Disconnect();
  client.lobbyState.connected = true;
  Run({L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob"), L("ADDUSER alice NL 0 1"),
       L("BATTLEOPENED 7 0 0 host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tA game\tVelmarch 1.4"),
       L("LOGININFOEND"), L("FAILED GETUSERINFO permission denied")});
  // The login and its burst as they were made; the rank requests are the
  // droppable rest.
  std::vector<std::string> burst;
  for (const std::string& line : client.connection.QueuedLines())
    if (line.rfind("GETUSERINFO ", 0) != 0) burst.push_back(line);
  ASSERT_GE(burst.size(), 2u);
  EXPECT_EQ(burst[0].rfind("LOGIN bob ", 0), 0u) << burst[0];
  EXPECT_EQ(burst[1], "MYSTATUS 0");
  EXPECT_EQ(burst.back().rfind("JOINBATTLE 7", 0), 0u) << burst.back();

  const LobbyTimings timings;
  SendPacer pacer(timings.floodWindow.count(), timings.pacedWindowBytes);
  std::vector<std::pair<int64_t, size_t>> writes;
  std::vector<std::string> written;
  std::vector<std::string> joined;
  for (int64_t nowMs = 0; nowMs < 120000; nowMs += 100) {
    client.PumpSessionTimers();
    for (std::string line; client.connection.NextLineToWrite(line, pacer, nowMs);) {
      pacer.Wrote(nowMs, line.size() + 1);
      writes.emplace_back(nowMs, line.size() + 1);
      written.push_back(line);
      if (line.rfind("JOIN ", 0) == 0) joined.push_back(line.substr(5));
    }
  }
  EXPECT_EQ(written, burst);
  std::sort(names.begin(), names.end());
  std::sort(joined.begin(), joined.end());
  joined.erase(std::remove(joined.begin(), joined.end(), "main"), joined.end());
  EXPECT_EQ(joined, names);
  EXPECT_LE(MostInAnyWindow(writes, timings.floodWindow.count()), 20000u);
}

TEST_F(LobbyClientTest, SlashJoinJoinsAChannelAndAnyOtherLineIsText) {
  struct Case {
    const char* name;
    std::string typed;
    bool roomPage;
    bool taken;  // the field empties
    std::vector<std::string> sent;
    std::string current;
    std::string said;  // a line said in the main channel; "" none
  };
  const std::string kAlone = "/join takes a channel name alone (what follows it is not shown, as it may be a key)";
  const std::vector<Case> cases = {
      {"a channel by name", "/join dev", false, true, {"JOIN dev"}, "dev", ""},
      {"with a hash", "/join  #dev ", false, true, {"JOIN dev"}, "dev", ""},
      {"from the room's field", "/join dev", true, true, {"JOIN dev"}, "dev", ""},
      {"a word that begins alike", "/joinery", false, true, {"SAY main /joinery"}, "main", ""},
      {"another case", "/JOIN dev", false, true, {"SAY main /JOIN dev"}, "main", ""},
      {"not at the start", " /join dev", false, true, {"SAY main  /join dev"}, "main", ""},
      {"no name", "/join", false, false, {}, "main", "cannot join: no channel name after /join"},
      {"two words", "/join dev talk", false, false, {}, "main", "cannot join \"dev\": " + kAlone},
      {"a channel key", "/join #dev k3y", false, false, {}, "main", "cannot join \"dev\": " + kAlone},
      {"a key after a tab", "/join dev\tk3y", false, false, {}, "main", "cannot join \"dev\": " + kAlone},
      {"a conversation", "/join pm:alice", false, false, {}, "main", "cannot join \"pm:alice\": not a channel name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.lobbyState.channels.clear();
    client.lobbyState.currentChannel = "main";
    LogIn();
    Run({L("JOIN main"), L("JOINBATTLE 7 hash")});
    sentBefore = client.connection.QueuedLines().size();
    EXPECT_EQ(client.chat.SendLine(c.typed, c.roomPage), c.taken);
    std::vector<std::string> sent;
    for (const std::string& line : SentSince())
      if (line.rfind("MYBATTLESTATUS", 0) != 0) sent.push_back(line);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(client.lobbyState.currentChannel, c.current);
    EXPECT_EQ(Has(Texts(client, "main"), c.said), !c.said.empty());
  }
}

TEST_F(LiveSession, ANewServerAddressClosesTheOldConnectionFirst) {
  FakeLobbyServer oldServer;
  oldServer.SendLine("TASSERVER 0.38 * 8201 0");
  FakeLobbyServer newServer;
  newServer.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
  // Connected and greeted, not logged in.
  client.settings.username = "";
  ConnectTo(oldServer.port());
  ASSERT_TRUE(PumpUntil([&] { return client.lobbyState.connected && client.account.HandshakeSeen(); }));
  client.settings.username = "bob";

  // The player types the new address and presses Enter.
  client.account.ApplyServerAddress("127.0.0.1:" + std::to_string(newServer.port()));
  client.account.Login();
  ASSERT_TRUE(PumpUntil([&] { return client.lobbyState.loggedIn; }));
  EXPECT_TRUE(newServer.WaitForLineStartingWith("LOGIN bob "));
  EXPECT_TRUE(oldServer.WaitForClientCloses(1));
  for (const std::string& line : oldServer.Received()) EXPECT_EQ(line.rfind("LOGIN", 0), std::string::npos) << line;
  EXPECT_TRUE(Logged("lobby server changed from 127.0.0.1:" + std::to_string(oldServer.port()) +
                     " to 127.0.0.1:" + std::to_string(newServer.port()) + "; closing the old connection"));

  // The same address again keeps the connection.
  client.account.ApplyServerAddress("127.0.0.1:" + std::to_string(newServer.port()));
  client.account.Login();
  client.Pump(now);
  EXPECT_TRUE(client.lobbyState.loggedIn);
  EXPECT_EQ(newServer.Connections(), 1);
}

TEST_F(LobbyClientTest, AServerMessageIsSaidWhereThePlayerIs) {
  LogIn();
  page = LobbyTab::Battles;
  Run({C([](LobbyClient& c) { c.choices.Host(); }), L("SERVERMSG A TLS connection is required to host battles")});
  bool shown = false;
  for (const ClientNotice& n : Apply()) {
    if (n.kind != ClientNotice::Kind::Notification || n.title != "Server message") continue;
    EXPECT_EQ(n.text, "A TLS connection is required to host battles");
    shown = true;
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Logged("server message: A TLS connection is required to host battles"));
  // An empty one says nothing.
  Run({L("SERVERMSG")});
  EXPECT_TRUE(NotificationTitles().empty());
}

TEST_F(LobbyClientTest, AFailureIsShownAsOneUntilASuccessReplacesIt) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool failure;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"a denied login", {L("DENIED Bad username/password")}, true, "connected | not logged in | login denied: "},
      {"a denied registration", {L("REGISTRATIONDENIED Taken")}, true, "connected | not logged in | registration"},
      {"a registration accepted after a denied login",
       {L("TASSERVER 0.38 * 8201 0"), L("DENIED Bad username/password"), C([](LobbyClient& c) {
          c.settings.username = "bob";
          c.account.Register();
          c.settings.username.clear();
        }),
        L("REGISTRATIONACCEPTED")},
       false,
       "connected | not logged in"},
      {"a login accepted after it",
       {L("DENIED Bad username/password"), L("ACCEPTED bob")},
       false,
       "connected | logged"},
      {"nothing wrong", {}, false, "connected | not logged in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.account.Clear();
    client.lobbyState.connected = true;
    client.lobbyState.loggedIn = false;
    client.settings.username.clear();  // nothing is sent again on its own
    Run(c.steps);
    client.settings.username = "bob";
    EXPECT_EQ(client.account.StatusIsFailure(), c.failure);
    EXPECT_EQ(client.account.ConnectionStatusText().rfind(c.status, 0), 0u) << client.account.ConnectionStatusText();
  }
  client.lobbyState.connected = false;
  client.account.Clear();
  EXPECT_TRUE(client.account.StatusIsFailure());
}

namespace {

size_t PrivateCount(const LobbyClient& client) {
  return static_cast<size_t>(std::count_if(client.lobbyState.channels.begin(), client.lobbyState.channels.end(),
                                           [](const LobbyChannel& c) { return IsPrivateTarget(c.name); }));
}

}  // namespace

TEST_F(LobbyClientTest, PrivateConversationsAreCappedKeepingTheOpenedOnes) {
  LogIn();
  page = LobbyTab::Battles;
  Run({L("SAIDPRIVATE friend hello"), C([](LobbyClient& c) { c.chat.SelectTarget("pm:friend"); }),
       L("SAIDPRIVATE early hi")});
  page = LobbyTab::Battles;
  Run({C([](LobbyClient& c) { c.lobbyState.currentChannel = "main"; })});
  const size_t flood = kMaxPrivateConversations * 3;
  for (size_t i = 0; i < flood; ++i) client.HandleServerLine("SAIDPRIVATE stranger" + std::to_string(i) + " spam");
  Apply();
  // Never more than the cap, and only the oldest go.
  EXPECT_LE(PrivateCount(client), kMaxPrivateConversations);
  EXPECT_GE(PrivateCount(client), kMaxPrivateConversations * 3 / 4);
  // The opened one stays with its line; the oldest unopened went first.
  EXPECT_EQ(Texts(client, "pm:friend"), std::vector<std::string>{"hello"});
  EXPECT_EQ(client.lobbyState.FindChannel("pm:early"), nullptr);
  EXPECT_EQ(client.lobbyState.FindChannel("pm:stranger0"), nullptr);
  EXPECT_NE(client.lobbyState.FindChannel("pm:stranger" + std::to_string(flood - 1)), nullptr);
  // The first pass, once the cap was passed: "early" and the strangers after
  // it, down to three quarters of the cap ("friend" stays).
  const size_t firstPass = kMaxPrivateConversations + 1 - (kMaxPrivateConversations - kMaxPrivateConversations / 4);
  EXPECT_TRUE(Logged(std::to_string(firstPass) + " private conversations never opened were dropped (more than " +
                     std::to_string(kMaxPrivateConversations) +
                     " kept), the oldest with early, the newest with stranger" + std::to_string(firstPass - 2)));
  // A conversation on screen is not dropped either.
  Run({C([](LobbyClient& c) { c.lobbyState.currentChannel = "pm:stranger" + std::to_string(flood - 1); })});
  for (size_t i = 0; i < flood; ++i) client.HandleServerLine("SAIDPRIVATE other" + std::to_string(i) + " spam");
  EXPECT_NE(client.lobbyState.FindChannel("pm:stranger" + std::to_string(flood - 1)), nullptr);
  EXPECT_NE(client.lobbyState.FindChannel("pm:friend"), nullptr);
  EXPECT_LE(PrivateCount(client), kMaxPrivateConversations);
}

TEST_F(LobbyClientTest, EachNewConversationCostsTheSameOnceCapped) {
  LogIn();
  page = LobbyTab::Battles;
  size_t serial = 0;
  const auto flood = [&](size_t count) {
    return [&, count] {
      for (size_t i = 0; i < count; ++i) client.HandleServerLine("SAIDPRIVATE n" + std::to_string(serial++) + " x");
      client.TakeNotices();
    };
  };
  flood(kMaxPrivateConversations)();
  const double ratio = CostRatio(flood(1000), flood(10000));
  EXPECT_LT(ratio, kLinearGrowthLimit);
  EXPECT_LE(PrivateCount(client), kMaxPrivateConversations);
}

TEST_F(LobbyClientTest, ASettingsSaveThatFailsIsSaidWithItsReason) {
  // A folder where the settings file belongs: no write can replace it.
  const std::filesystem::path file = SettingsFilePath();
  std::filesystem::create_directories(file);
  client.launch.ToggleUnreadyOnGameEnd();
  std::vector<ClientNotice> notices = Apply();
  const auto failed = std::find_if(notices.begin(), notices.end(), [](const ClientNotice& n) {
    return n.kind == ClientNotice::Kind::Notification && n.title == "Settings not saved";
  });
  ASSERT_NE(failed, notices.end());
  EXPECT_THAT(failed->text, HasSubstr("settings not saved: "));
  EXPECT_EQ(failed->level, 3);
  EXPECT_EQ(client.settingsSaveProblem, failed->text);
  EXPECT_TRUE(Logged(failed->text));
  // The same failure again is not said twice.
  client.launch.ToggleUnreadyOnGameEnd();
  EXPECT_TRUE(NotificationTitles().empty());
  EXPECT_FALSE(client.settingsSaveProblem.empty());
  // Once the file can be written the page says so again.
  std::filesystem::remove_all(file);
  client.launch.ToggleUnreadyOnGameEnd();
  EXPECT_TRUE(client.settingsSaveProblem.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(LoadSettings().unready_on_game_end, client.settings.unready_on_game_end);
}

// The server answers a login once: a further ACCEPTED while logged in, for
// the same account, another or none, or a DENIED, as the second line or the
// hundredth, sends nothing (no second burst past the flood limit) and
// changes nothing a player could see (a DENIED taken would stop the chat of
// a live connection), nor the stored name.
TEST_F(LobbyClientTest, ALoginAnswerWhileLoggedInSendsAndChangesNothing) {
  for (const char* again : {"ACCEPTED bob", "ACCEPTED Bob", "ACCEPTED alice", "ACCEPTED", "DENIED stray", "DENIED"}) {
    for (int times : {1, 2, 100}) {
      SCOPED_TRACE(std::string(again) + " x" + std::to_string(times));
      client.HandleDisconnected("network thread stopped");
      client.settings.username = "bob";
      LogIn();
      Run({L("JOIN main"), L("SAID main alice hello bob")});
      sentBefore = client.connection.QueuedLines().size();
      const std::string before = ModelPrint(client);
      for (int i = 0; i < times; ++i) Run({L(again)});
      EXPECT_EQ(SentSince(), std::vector<std::string>{});
      EXPECT_EQ(ModelPrint(client), before);
      EXPECT_EQ(client.settings.username, "bob");
    }
  }
}

// A moderator's removal from a channel stands until the player types /join,
// on every route that joins channels at a login: a second ACCEPTED, a
// reconnect, a second reconnect, a reconnect after a refused login; for the
// home channel and any other. A login as another account forgets it, and a
// /join before the reconnect makes it a channel the login joins again.
TEST_F(LobbyClientTest, ARemovalHoldsOnEveryRouteThatJoinsChannelsAtALogin) {
  const auto reconnect = [](const std::string& name) {
    return std::vector<Step>{C([name](LobbyClient& c) {
                               c.HandleDisconnected("network thread stopped");
                               c.lobbyState.connected = true;
                               c.settings.username = name;
                             }),
                             L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED " + name)};
  };
  const auto join = [](const std::string& channel) {
    return std::vector<Step>{C([channel](LobbyClient& c) { c.chat.SendLine("/join " + channel, false); }),
                             L("JOIN " + channel)};
  };
  const auto then = [](std::vector<Step> first, const std::vector<Step>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  struct Route {
    const char* name;
    std::function<std::vector<Step>(const std::string& channel)> steps;
    // The JOIN lines sent for the home channel, and for another: a login as
    // another account forgets the first one's channels.
    int homeJoins;
    int otherJoins;
  };
  const std::vector<Route> routes = {
      {"a second ACCEPTED", [](const std::string&) { return std::vector<Step>{L("ACCEPTED bob")}; }, 0, 0},
      {"a reconnect", [&](const std::string&) { return reconnect("bob"); }, 0, 0},
      {"two reconnects", [&](const std::string&) { return then(reconnect("bob"), reconnect("bob")); }, 0, 0},
      {"a reconnect after a refused login",
       [&](const std::string&) {
         return then({C([](LobbyClient& c) {
                        c.HandleDisconnected("network thread stopped");
                        c.lobbyState.connected = true;
                      }),
                      L("TASSERVER 0.38 * 8201 0"), L("DENIED Bad password")},
                     {L("ACCEPTED bob")});
       },
       0, 0},
      {"a login as another account", [&](const std::string&) { return reconnect("dave"); }, 1, 0},
      {"/join, then a reconnect", [&](const std::string& channel) { return then(join(channel), reconnect("bob")); }, 2,
       2},
  };
  for (const std::string channel : {"main", "dev"}) {
    for (const Route& route : routes) {
      SCOPED_TRACE(route.name + std::string(" from #") + channel);
      client.HandleDisconnected("network thread stopped");
      client.lobbyState.channels.clear();
      client.settings.username = "bob";
      LogIn();
      Run({L("JOIN main"), C([](LobbyClient& c) { c.chat.SelectTarget("dev"); }), L("JOIN dev"),
           L("FORCELEAVECHANNEL " + channel + " mod")});
      sentBefore = client.connection.QueuedLines().size();
      Run(route.steps(channel));
      const std::vector<std::string> sent = SentSince();
      EXPECT_EQ(std::count(sent.begin(), sent.end(), "JOIN " + channel),
                channel == "main" ? route.homeJoins : route.otherJoins);
    }
  }
}

// What one account left in each concern of the client goes at a login as
// another, and stays at a relogin of the same account.
TEST_F(LobbyClientTest, WhatAnAccountLeftInEachConcernGoesAtALoginAsAnother) {
  struct Row {
    const char* concern;
    std::function<void()> leave;  // under bob
    std::function<bool()> kept;   // bob's state still there
  };
  const auto serverMessageToast = [this] {
    Run({L("SERVERMSG next")});
    const std::vector<std::string> titles = NotificationTitles();
    return std::find(titles.begin(), titles.end(), "Server message") == titles.end();
  };
  const std::vector<Row> rows = {
      {"the account: the server messages' notifications",
       [this] {
         for (int i = 0; i < 6; ++i) Run({L("SERVERMSG message " + std::to_string(i))});
         Apply();
       },
       serverMessageToast},
      {"the account: the verification code", [this] { client.account.SetVerificationCode("12345"); },
       [this] { return !client.account.VerificationCode().empty(); }},
      {"the autohost talk: the vote cool-down", [this] { client.autohost.Vote(true); },
       [this] { return client.autohost.VoteCooldownUntil() > 0; }},
      {"the chat: the last ring",
       [this] {
         Run({L("JOIN main"), L("SAID main alice ring bob")});
       },
       [this] { return client.chat.LastRingTime() > 0; }},
      {"the room: the room joined", [this] { Run({L("JOINBATTLE 7 hash")}); },
       [this] { return client.room.PendingBattleId() >= 0 || client.room.JoinedBattleId() >= 0; }},
  };
  for (const Row& row : rows) {
    for (const char* next : {"bob", "alice"}) {
      SCOPED_TRACE(row.concern + std::string(", then ") + next);
      client.HandleDisconnected("network thread stopped");
      client.settings.username = "bob";
      LogIn();
      row.leave();
      client.HandleDisconnected("network thread stopped");
      client.lobbyState.connected = true;
      client.settings.username = next;
      Run({L("TASSERVER 0.38 * 8201 0"), L(std::string("ACCEPTED ") + next)});
      Apply();
      EXPECT_EQ(row.kept(), std::string(next) == "bob");
    }
  }
}

// REGISTRATIONACCEPTED answers a REGISTER sent on this connection: only that
// answer logs in. One unasked, a second, the hundredth, one after a refusal
// or on a later connection sends nothing (each would send a LOGIN).
TEST_F(LobbyClientTest, OnlyTheAnswerToARegistrationSentLogsIn) {
  const Step greeting = L("TASSERVER 0.38 * 8201 0");
  const Step registration = C([](LobbyClient& c) { c.account.Register(); });
  const Step accepted = L("REGISTRATIONACCEPTED");
  const Step newConnection = C([](LobbyClient& c) {
    c.HandleDisconnected("network thread stopped");
    c.lobbyState.connected = true;
  });
  struct Case {
    const char* name;
    std::vector<Step> steps;
    long logins;
  };
  std::vector<Step> hundred = {greeting, registration};
  hundred.insert(hundred.end(), 100, accepted);
  const std::vector<Case> cases = {
      {"unasked", {greeting, accepted}, 0},
      {"the answer", {greeting, registration, accepted}, 1},
      {"the answer and a second", {greeting, registration, accepted, accepted}, 1},
      {"the answer and 99 more", hundred, 1},
      {"after a refusal", {greeting, registration, L("REGISTRATIONDENIED Taken"), accepted}, 0},
      {"on a later connection", {greeting, registration, newConnection, greeting, accepted}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.account.Clear();
    client.lobbyState.connected = true;
    client.lobbyState.loggedIn = false;
    sentBefore = client.connection.QueuedLines().size();
    Run(c.steps);
    const std::vector<std::string> sent = SentSince();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("LOGIN ", 0) == 0; }),
              c.logins);
  }
}
