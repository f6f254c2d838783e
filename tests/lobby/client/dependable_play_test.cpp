// What a player met against a real lobby server: failures said where the
// player looks, credentials kept, the reconnect, the room, the channels and
// the launch rules, driven through the client without a window.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/session/chat_rules.h"
#include "lobby/session/field_bounds.h"
#include "tests/lobby/client/client_steps.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/test_time.h"

using namespace palvestrine;
using namespace test;
using testing::HasSubstr;

TEST_F(LobbyClientTest, FailuresAreSaidWhereThePlayerLooks) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // On the status line (the Login page and the title); "" none.
    std::string status;
    // The notification's title; "" none.
    std::string notification;
    LobbyTab page;
  };
  const auto failedConnect = [](LobbyClient& c) {
    c.lobbyState.connected = false;
    c.lobbyState.loggedIn = false;
    c.HandleConnectionEvent({LobbyEventKind::Error, "connect failed: connection refused"});
  };
  const std::vector<Case> cases = {
      {"a wrong password",
       {L("DENIED Bad username/password")},
       "login denied: Bad username/password",
       "Login denied",
       LobbyTab::Battles},
      {"a name already taken",
       {L("REGISTRATIONDENIED Username already exists")},
       "registration denied: Username already exists",
       "Registration denied",
       LobbyTab::Battles},
      {"a registration that needs an e-mail address says that once",
       {L("REGISTRATIONDENIED An email address is required")},
       "registration denied: An email address is required",
       "Email required",
       LobbyTab::Battles},
      {"a server that is not running",
       {C(failedConnect)},
       "disconnected | cannot reach 127.0.0.1:",
       "",
       LobbyTab::Battles},
      {"a refused join goes back to the battle list",
       {C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLEFAILED Incorrect password")},
       "",
       "Join refused",
       LobbyTab::Battles},
      {"a kick from the room",
       {C([](LobbyClient& c) { c.choices.JoinById(7); }), L("JOINBATTLE 7 hash"), L("FORCEQUITBATTLE"),
        L("LEFTBATTLE 7 bob")},
       "",
       "Removed from the room",
       LobbyTab::Battles},
      {"a refused hosting request",
       {C([](LobbyClient& c) { c.choices.Host(); }), L("OPENBATTLEFAILED You are already hosting")},
       "",
       "Hosting refused",
       LobbyTab::Battles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.account.Clear();
    client.room.Clear();
    client.settings.server_host = "127.0.0.1";
    LogIn();
    page = LobbyTab::Battles;
    // The account's answers come to a player not logged in yet.
    if (!c.status.empty()) client.lobbyState.loggedIn = false;
    Run(c.steps);
    const std::vector<std::string> titles = NotificationTitles();
    if (!c.status.empty()) {
      EXPECT_THAT(client.account.ConnectionStatusText(), HasSubstr(c.status));
    }
    if (c.notification.empty()) {
      EXPECT_TRUE(titles.empty()) << testing::PrintToString(titles);
    } else {
      EXPECT_EQ(titles, std::vector<std::string>{c.notification});
    }
    EXPECT_EQ(page, c.page);
  }
}

// A refusal the player asked for is said once, its text bounded and cut
// between letters; the same refusal unasked (no join, no hosting request, no
// room), once or a hundred times, is only logged: a server's repeats cannot
// cover the toasts that matter.
TEST_F(LobbyClientTest, ARefusalIsSaidOnlyWhenAskedForAndItsToastIsBounded) {
  // A reason of 5,000 bytes whose cut falls inside three-byte letters.
  std::string reason = "x";
  while (reason.size() < 5000) reason += "\u20ac";
  struct Case {
    const char* name;
    std::function<void(LobbyClient&)> ask;
    std::string line;
    const char* title;
  };
  const auto join = [](LobbyClient& c) { c.choices.JoinById(7); };
  const auto inRoom = [](LobbyClient& c) {
    c.choices.JoinById(7);
    c.HandleServerLine("JOINBATTLE 7 hash");
  };
  const auto host = [](LobbyClient& c) { c.choices.Host(); };
  const std::vector<Case> cases = {
      {"a join", join, "JOINBATTLEFAILED " + reason, "Join refused"},
      {"a hosting request", host, "OPENBATTLEFAILED " + reason, "Hosting refused"},
      {"a room", inRoom, "FORCEQUITBATTLE", "Removed from the room"},
  };
  for (const Case& c : cases) {
    for (int times : {1, 100}) {
      SCOPED_TRACE(std::string(c.name) + " unasked x" + std::to_string(times));
      client.room.Clear();
      LogIn();
      Apply();
      for (int i = 0; i < times; ++i) client.HandleServerLine(c.line);
      EXPECT_THAT(NotificationTitles(), testing::IsEmpty());
    }
    SCOPED_TRACE(std::string(c.name) + " asked");
    client.room.Clear();
    LogIn();
    c.ask(client);
    Apply();
    client.HandleServerLine(c.line);
    std::vector<ClientNotice> toasts;
    for (ClientNotice& n : Apply())
      if (n.kind == ClientNotice::Kind::Notification) toasts.push_back(std::move(n));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, c.title);
    EXPECT_LE(toasts[0].text.size(), kMaxToastTextBytes);
    EXPECT_EQ(CutField(toasts[0].text, toasts[0].text.size()).size(), toasts[0].text.size()) << "cut in a letter";
  }
}

TEST_F(LobbyClientTest, OnlyAPasswordTheServerAcceptedIsSaved) {
  struct Case {
    const char* name;
    const char* typed;
    const char* answer;
    const char* stored;
  };
  const Case cases[] = {
      {"a denied password leaves the stored one", "wrong", "DENIED Bad username/password", "hunter2"},
      {"an accepted one replaces it", "right", "ACCEPTED bob", "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings stored;
    stored.username = "bob";
    SetPassword(stored, "hunter2");
    ASSERT_TRUE(SaveSettings(stored));
    LobbyClient fresh;
    fresh.Open();
    SetTypedPassword(fresh.settings, c.typed);
    fresh.lobbyState.connected = true;
    // Connecting and logging in save the settings on the way.
    fresh.account.Connect();
    fresh.HandleServerLine("TASSERVER 0.38 * 8201 0");
    EXPECT_EQ(LoadSettings().password_digest, PasswordDigest("hunter2"));
    fresh.HandleServerLine(c.answer);
    EXPECT_EQ(LoadSettings().password_digest, PasswordDigest(c.stored));
    fresh.Close();
  }
}

// The session drops and the server stays down: the client keeps trying on
// its own clock (2, 4, 8, 16, then every 30 s) until a login succeeds, and
// stops when it is denied, when the player logs out or changes the server.
class Reconnect : public LobbyClientTest {
 protected:
  Reconnect() {
    client.settings.server_host = "127.0.0.1";
    client.settings.server_port = UnusedLoopbackPort();
    LogIn();
    Run({L("JOINBATTLE 7 hash")});
    client.HandleDisconnected("network thread stopped");
  }
  ~Reconnect() override { client.Close(); }
  // Moves the clock to the due attempt, which is refused; true once the
  // refusal scheduled the next one.
  bool FailNextAttempt() {
    now = client.account.ReconnectDue();
    client.Pump(now);
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(10));
    while (client.account.ReconnectDue() <= 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      client.Pump(now);
    }
    return client.account.ReconnectDue() > 0;
  }
};

TEST_F(Reconnect, KeepsTryingWithGrowingWaitsUntilTheLoginIsAccepted) {
  const std::vector<std::string> statuses = {
      "reconnecting in 2s (attempt 1) | will rejoin room 7",  "reconnecting in 4s (attempt 2) | will rejoin room 7",
      "reconnecting in 8s (attempt 3) | will rejoin room 7",  "reconnecting in 16s (attempt 4) | will rejoin room 7",
      "reconnecting in 30s (attempt 5) | will rejoin room 7", "reconnecting in 30s (attempt 6) | will rejoin room 7"};
  for (size_t i = 0; i < statuses.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(client.account.ConnectionStatusText(), statuses[i]);
    ASSERT_TRUE(FailNextAttempt());
  }
  EXPECT_THAT(client.account.ConnectionStatusText(), HasSubstr("(attempt 7)"));
  // The server is back: the attempt connects and the greeting sends the login.
  now = client.account.ReconnectDue();
  client.Pump(now);
  client.HandleConnectionEvent(ConnectedOverTls());
  Run({L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob")});
  EXPECT_FALSE(client.account.Reconnecting());
  EXPECT_EQ(client.account.ReconnectDue(), 0.0);
  EXPECT_EQ(client.account.ConnectionStatusText(), "connected | logged in | restoring room 7");
}

TEST_F(Reconnect, StopsWhenDeniedLoggedOutOrTheServerChanges) {
  struct Case {
    const char* name;
    std::function<void(LobbyClient&)> step;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"a denied login",
       [](LobbyClient& c) {
         c.HandleConnectionEvent(ConnectedOverTls());
         c.HandleServerLine("TASSERVER 0.38 * 8201 0");
         c.HandleServerLine("DENIED Bad username/password");
         c.HandleConnectionEvent({LobbyEventKind::Disconnected, "network thread stopped"});
       },
       "disconnected | login denied: Bad username/password"},
      {"the player logs out", [](LobbyClient& c) { c.account.Logout(); }, "disconnected"},
      {"the player changes the server", [](LobbyClient& c) { c.account.ApplyServerAddress("127.0.0.1:1"); },
       "disconnected"},
  };
  ASSERT_TRUE(FailNextAttempt());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.lobbyState.connected = false;
    // The first case meets the fixture's reconnect, each later one a new one.
    if (!client.account.Reconnecting()) {
      ASSERT_TRUE(client.account.ScheduleReconnect(true, now, client.account.ServerAddressText()));
    }
    ASSERT_TRUE(client.account.Reconnecting());
    ASSERT_GT(client.account.ReconnectDue(), 0.0);
    c.step(client);
    now += 60;
    client.Pump(now);
    EXPECT_FALSE(client.account.Reconnecting());
    EXPECT_EQ(client.account.ConnectionStatusText().rfind(c.status, 0), 0u) << client.account.ConnectionStatusText();
  }
}

TEST_F(LobbyClientTest, ARelogRejoinsOnlyTheSameRoom) {
  const std::string rest = " 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\t";
  const auto opened = [&](int id, const std::string& host, const std::string& title) {
    return "BATTLEOPENED " + std::to_string(id) + " 0 0 " + host + rest + title + "\tVelmarch 1.4";
  };
  struct Case {
    const char* name;
    // Server lines after the relogin, each after a wait of that many seconds.
    std::vector<std::pair<double, std::string>> lines;
    int rejoined;  // the battle joined again, -1 none
  };
  const std::vector<Case> cases = {
      {"the same host and title", {{0, opened(7, "host", "A game")}, {0, "LOGININFOEND"}}, 7},
      {"the host back a little later under another id", {{0, "LOGININFOEND"}, {30, opened(9, "host", "A game")}}, 9},
      {"the id went to another host",
       {{0, opened(7, "carol", "A game")}, {0, "LOGININFOEND"}, {61, "LOGININFOEND"}},
       -1},
      {"the same host with another battle",
       {{0, opened(7, "host", "Other")}, {0, "LOGININFOEND"}, {61, "LOGININFOEND"}},
       -1},
      {"no battle of that id", {{0, "LOGININFOEND"}, {61, "LOGININFOEND"}}, -1},
      {"the host back too late", {{0, "LOGININFOEND"}, {61, opened(9, "host", "A game")}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogInAgainAfterLosingRoom7();
    ASSERT_EQ(page, LobbyTab::Room);
    // A player who went on to the Chat page stays there.
    if (c.rejoined >= 0) page = LobbyTab::Chat;
    sentBefore = client.connection.QueuedLines().size();
    std::vector<std::string> titles;
    for (const auto& [wait, line] : c.lines) {
      now += wait;
      client.PumpSessionTimers();
      // Nothing is given up while the host may still come back.
      if (wait < BattleRoom::kRejoinWaitSeconds) {
        EXPECT_TRUE(NotificationTitles().empty());
      }
      client.HandleServerLine(line);
      for (const std::string& title : NotificationTitles()) titles.push_back(title);
    }
    std::vector<std::string> joins;
    for (const std::string& sent : SentSince())
      if (sent.rfind("JOINBATTLE ", 0) == 0) joins.push_back(sent.substr(0, sent.find(' ', 11)));
    if (c.rejoined >= 0) {
      EXPECT_EQ(joins, std::vector<std::string>{"JOINBATTLE " + std::to_string(c.rejoined)});
      EXPECT_TRUE(titles.empty());
      EXPECT_EQ(client.account.ConnectionStatusText(),
                "connected | logged in | restoring room " + std::to_string(c.rejoined));
      // The server's confirmation is said, and the page stays.
      client.SetShownPage(page);
      client.HandleServerLine("JOINBATTLE " + std::to_string(c.rejoined) + " hash");
      client.HandleServerLine("JOINEDBATTLE " + std::to_string(c.rejoined) + " bob");
      EXPECT_EQ(NotificationTitles(), std::vector<std::string>{"Room rejoined"});
      EXPECT_EQ(page, LobbyTab::Chat);
      EXPECT_EQ(client.room.JoinedBattleId(), c.rejoined);
    } else {
      EXPECT_TRUE(joins.empty());
      EXPECT_EQ(titles, std::vector<std::string>{"Room gone"});
      EXPECT_EQ(page, LobbyTab::Battles);
      EXPECT_EQ(client.room.PendingBattleId(), -1);
      EXPECT_EQ(client.account.ConnectionStatusText(), "connected | logged in");
    }
    now += 120;
    client.PumpSessionTimers();
    EXPECT_TRUE(NotificationTitles().empty());
  }
}

// A battle room's channel comes and goes with its room: after a relogin
// only the channels the player is in are joined again, never the channel
// of a room the player left, nor one the room's own rejoin brings back.
TEST_F(LobbyClientTest, ARelogJoinsNoBattleRoomChannel) {
  struct Case {
    const char* name;
    std::vector<Step> before;         // in room 7 with its channel, then this
    std::vector<std::string> joined;  // the JOIN lines sent after the relogin
  };
  const std::vector<Case> cases = {
      {"the room left, the server says so in the channel",
       {C([](LobbyClient& c) { c.choices.Leave(); }), L("LEFT __battle__7 bob"), L("LEFTBATTLE 7 bob")},
       {"JOIN main", "JOIN dev"}},
      {"the room left, the server silent about its channel",
       {C([](LobbyClient& c) { c.choices.Leave(); }), L("LEFTBATTLE 7 bob")},
       {"JOIN main", "JOIN dev"}},
      {"still in the room: its rejoin brings the channel", {}, {"JOIN main", "JOIN dev"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.room.Clear();
    LogIn();
    Run({L("JOIN dev"), L("JOINBATTLE 7 hash"), L("JOIN __battle__7"), L("SAID __battle__7 host hi")});
    Run(c.before);
    client.HandleDisconnected("network thread stopped");
    client.lobbyState.connected = true;
    sentBefore = client.connection.QueuedLines().size();
    Run({L("TASSERVER 0.38 * 8201 0"), L("ACCEPTED bob")});
    std::vector<std::string> joins;
    for (const std::string& sent : SentSince())
      if (sent.rfind("JOIN ", 0) == 0) joins.push_back(sent);
    EXPECT_EQ(joins, c.joined);
  }
}

TEST_F(LobbyClientTest, EachRoomStartsWithItsOwnChat) {
  const auto roomChat = [this] {
    std::vector<std::string> texts;
    if (const LobbyChannel* chat = client.lobbyState.FindChannel("battle"))
      for (const ChatLine& m : chat->messages) texts.emplace_back(m.text);
    return texts;
  };
  LogIn();
  Run({L("BATTLEOPENED 8 0 0 carol 10.0.0.6 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tOther\tVelmarch 1.4"),
       L("JOINBATTLE 7 hash"), L("SAIDBATTLE host hello room seven")});
  ASSERT_EQ(roomChat(), std::vector<std::string>{"hello room seven"});
  // Back in the same room (a rejoin) the chat stays.
  Run({L("JOINBATTLE 7 hash")});
  EXPECT_EQ(roomChat(), std::vector<std::string>{"hello room seven"});
  // Another room starts empty.
  Run({L("LEFTBATTLE 7 bob"), L("JOINBATTLE 8 hash")});
  EXPECT_TRUE(roomChat().empty());
  Run({L("SAIDBATTLE carol hi from eight")});
  EXPECT_EQ(roomChat(), std::vector<std::string>{"hi from eight"});
}

// A room line heard in no room is only logged: the room entered next, the
// same as the one left before, holds none of it.
TEST_F(LobbyClientTest, ARoomLineHeardInNoRoomIsOnlyLogged) {
  const auto strayLines = [this] {
    size_t stray = 0;
    if (const LobbyChannel* chat = client.lobbyState.FindChannel("battle"))
      for (const ChatLine& m : chat->messages) stray += std::string(m.text).find("stray") != std::string::npos;
    return stray;
  };
  LogIn();
  Run({L("SAIDBATTLE carol stray before any room"), L("JOINBATTLE 7 hash"), L("SAIDBATTLE host hello room seven")});
  EXPECT_EQ(strayLines(), 0u);
  EXPECT_TRUE(Logged("room line from carol heard in no room, not kept: stray before any room"));
  Run({L("LEFTBATTLE 7 bob"), L("SAIDBATTLEEX carol stray action"), L("JOIN __battle__7"),
       L("SAID __battle__7 carol stray in the room's channel"), L("JOINBATTLE 7 hash")});
  EXPECT_EQ(strayLines(), 0u);
  EXPECT_TRUE(Logged("room line from carol heard in no room, not kept: stray action"));
}

TEST_F(LobbyClientTest, ChannelsAreJoinedBeforeTheyAreTalkedTo) {
  const auto channelTexts = [this](const std::string& name) {
    std::vector<std::string> texts;
    if (const LobbyChannel* channel = client.lobbyState.FindChannel(name))
      for (const ChatLine& m : channel->messages) texts.emplace_back(m.text);
    return texts;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> sent;
    // The channel's own lines on the Chat page.
    std::vector<std::string> shown;
  };
  const auto choose = [](LobbyClient& c) { c.chat.SelectTarget("dev"); };
  const auto say = [](LobbyClient& c) { c.chat.SendLine("hello dev", false); };
  const auto sayAgain = [](LobbyClient& c) { c.chat.SendLine("again", false); };
  const auto sayMain = [](LobbyClient& c) {
    c.lobbyState.currentChannel = "main";
    c.chat.SendLine("hi main", false);
    c.lobbyState.currentChannel = "dev";
  };
  const std::vector<Case> cases = {
      {"choosing a channel joins it", {L("CHANNEL dev 3 talk"), C(choose)}, {"JOIN dev"}, {}},
      {"a line waits for the confirmation", {C(choose), C(say)}, {"JOIN dev"}, {}},
      {"and is sent once confirmed", {C(choose), C(say), L("JOIN dev")}, {"JOIN dev", "SAY dev hello dev"}, {}},
      {"a joined channel is talked to at once",
       {C(choose), L("JOIN dev"), C(say)},
       {"JOIN dev", "SAY dev hello dev"},
       {}},
      {"a refusal shows beside the kept line",
       {C(choose), C(say), L("JOINFAILED dev Channel is locked")},
       {"JOIN dev"},
       {"cannot join #dev: Channel is locked", "not sent: hello dev"}},
      {"a refused line shows beside it and is kept",
       {C(choose), L("JOIN dev"), C(say), L("FAILED msg=Not present in channel\tcmd=SAY")},
       {"JOIN dev", "SAY dev hello dev"},
       {"refused in #dev: Not present in channel", "not sent: hello dev"}},
      {"and the next line joins the channel first",
       {C(choose), L("JOIN dev"), C(say), L("FAILED cmd=SAY\tmsg=Not present in channel"), C(sayAgain)},
       {"JOIN dev", "SAY dev hello dev", "JOIN dev"},
       {"refused in #dev: Not present in channel", "not sent: hello dev"}},
      {"the refusal is matched to the oldest line not echoed",
       {C(choose), L("JOIN dev"), L("JOIN main"), C(say), C(sayMain), C(sayAgain), L("SAID dev bob hello dev"),
        L("SAID main bob hi main"), L("FAILED SAY Channel is muted")},
       {"JOIN dev", "SAY dev hello dev", "SAY main hi main", "SAY dev again"},
       {"hello dev", "refused in #dev: Channel is muted", "not sent: again"}},
      {"a refusal of another command is no chat line's",
       {C(choose), L("JOIN dev"), C(say), L("FAILED msg=Not present in channel\tcmd=LEAVE")},
       {"JOIN dev", "SAY dev hello dev"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.lobbyState.channels.clear();
    client.lobbyState.currentChannel.clear();
    client.lobbyState.unansweredLines.clear();
    LogIn();
    Run(c.steps);
    EXPECT_EQ(SentSince(), c.sent);
    EXPECT_EQ(channelTexts("dev"), c.shown);
    EXPECT_EQ(client.lobbyState.currentChannel, "dev");
  }
  // Battle rooms' channels and conversations are not chat channels.
  EXPECT_TRUE(IsListedChatChannel("dev"));
  EXPECT_FALSE(IsListedChatChannel("__battle__7"));
  EXPECT_FALSE(IsListedChatChannel("battle"));
  EXPECT_FALSE(IsListedChatChannel("pm:alice"));
}

TEST_F(LobbyClientTest, TheChannelListIsAskedForAgainWhileLoggedIn) {
  LogIn();
  client.PumpSessionTimers();
  EXPECT_TRUE(SentSince().empty());
  now += 61;
  client.PumpSessionTimers();
  EXPECT_EQ(SentSince(), std::vector<std::string>{"CHANNELS"});
  Run({L("CHANNEL newroom 1")});
  EXPECT_NE(client.lobbyState.FindChannel("newroom"), nullptr);
}

TEST_F(LobbyClientTest, TheAgreementIsKeptReadableUntilTheLoginIsAccepted) {
  client.lobbyState.connected = true;
  page = LobbyTab::Battles;
  Run({L("TASSERVER 0.38 * 8201 0"), L(R"(AGREEMENT {\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Terms of use\par)"),
       L(R"(AGREEMENT Be nice.\par})")});
  EXPECT_TRUE(client.account.AgreementText().empty()) << "shown once complete";
  Run({L("AGREEMENTEND")});
  std::vector<ClientNotice> notices = Apply();
  EXPECT_EQ(client.account.AgreementText(), "Terms of use\nBe nice.");
  // The terms wait on the Login page, beside Confirm Code; a player on
  // another page stays there and is told.
  EXPECT_EQ(page, LobbyTab::Battles);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Terms to accept");
  EXPECT_TRUE(Logged("server agreement complete: enter the email verification code and press Confirm Code"));

  // A second agreement replaces the first; a refusal keeps it; the accepted
  // login ends it.
  page = LobbyTab::Login;
  Run({L("AGREEMENT New terms"), L("AGREEMENTEND")});
  EXPECT_TRUE(Apply().empty()) << "read where the player is";
  EXPECT_EQ(client.account.AgreementText(), "New terms");
  Run({L("DENIED Wrong code")});
  EXPECT_EQ(client.account.AgreementText(), "New terms");
  Run({L("ACCEPTED bob")});
  EXPECT_TRUE(client.account.AgreementText().empty());
  EXPECT_TRUE(client.account.AgreementLines().empty());
}

// Only into the room the player is in: a battle selected in the list, even
// one running, is never launched.
TEST_F(LobbyClientTest, OnlyARunningBattleOrTheOwnIsLaunched) {
  const auto ready = [](int id) {
    return C([id](LobbyClient& c) {
      c.listing.ListedBattle(id)->syncState = SyncStateReady;
      c.listing.SelectBattle(id);
    });
  };
  const Step launch = C([](LobbyClient& c) { c.launch.LaunchBattle(); });
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The launch went past every check (the engine start follows).
    bool launched;
    // Sent to the autohost; "" nothing.
    std::string sent;
    // A launch was refused as not started, in the log and a notification.
    bool refused;
  };
  const std::vector<Case> cases = {
      {"an idle host's battle from the list", {ready(7), launch}, false, "", false},
      {"an idle host's room", {ready(7), L("JOINBATTLE 7 hash"), launch}, false, "", true},
      {"a host in game, from the list", {L("CLIENTSTATUS host 1"), ready(7), launch}, false, "", false},
      // In its room the running game needs the autohost's leave first.
      {"a host in game, in its room",
       {L("CLIENTSTATUS host 1"), ready(7), L("JOINBATTLE 7 hash"), launch},
       false,
       "SAYBATTLE !joinAs #1",
       false},
      {"the autohost lets the player into the running game",
       {L("CLIENTSTATUS host 1"), ready(7), L("JOINBATTLE 7 hash"), launch,
        L("SAIDBATTLE host Adding player bob in game")},
       true,
       "SAYBATTLE !joinAs #1",
       false},
      {"the player's own battle",
       {L("BATTLEOPENED 8 0 0 bob 10.0.0.6 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tMine\tVelmarch 1.4"), ready(8),
        L("JOINBATTLE 8 hash"), launch},
       true,
       "",
       false},
      {"the player's own battle from the list",
       {L("BATTLEOPENED 8 0 0 bob 10.0.0.6 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tMine\tVelmarch 1.4"), ready(8),
        launch},
       false,
       "",
       false},
      {"the autohost announces the start",
       {ready(7), L("JOINBATTLE 7 hash"), C([](LobbyClient& c) { c.autohost.SetAutoLaunchOnStart(true); }),
        L("SAIDBATTLE host Game starting, launching game")},
       true,
       "",
       false},
      {"somebody else announces the start",
       {ready(7), L("JOINBATTLE 7 hash"), C([](LobbyClient& c) { c.autohost.SetAutoLaunchOnStart(true); }),
        L("ADDUSER carol NL 0 8"), L("SAIDBATTLE carol Game starting, launching game")},
       false,
       "",
       false},
      {"the host goes in game after an attempt: the autohost is asked",
       {ready(7), L("JOINBATTLE 7 hash"), launch, L("CLIENTSTATUS host 1"), launch},
       false,
       "SAYBATTLE !joinAs #1",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client.room.Reset();
    client.autohost.Reset();
    client.autohost.SetAutoLaunchOnStart(false);
    client.lobbyState.protocolLog.clear();
    LogIn();
    Run({L("ADDUSER host NL 0 7"), L("CLIENTSTATUS host 0")});
    Apply();
    Run(c.steps);
    bool launched = false;
    for (const auto& m : client.lobbyState.protocolLog) launched |= m.text.rfind("launch auth: ", 0) == 0;
    EXPECT_EQ(launched, c.launched);
    EXPECT_EQ(client.engineRun.Pid(), -1) << "no engine is configured";
    // A refusal is said in a notification as well as in the log.
    std::vector<std::string> told;
    for (const ClientNotice& n : Apply())
      if (n.kind == ClientNotice::Kind::Notification && n.title == "Launch") told.push_back(n.text);
    const bool refused = Logged("launch blocked: the battle has not started yet");
    EXPECT_EQ(refused, !told.empty());
    for (const std::string& text : told) EXPECT_EQ(text, "the battle has not started yet");
    EXPECT_EQ(refused, c.refused);
    const std::vector<std::string> sent = SentSince();
    if (c.sent.empty()) {
      for (const std::string& line : sent) EXPECT_NE(line.rfind("SAYBATTLE", 0), 0u) << line;
    } else {
      EXPECT_THAT(sent, testing::Contains(c.sent));
    }
  }
}
