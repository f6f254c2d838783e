// The lobby window against the scripted lobby server over a real socket: the
// window connects from its stored settings, logs in at the greeting and
// follows a login burst of users and channel lines through its event pump.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/log.h"
#include "lobby/session/password_digest.h"
#include "lobby/session/status_words.h"
#include "tests/app/lobby_window/battle_room_fixture.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/headless_core.h"
#include "tests/support/lobby_home.h"
#include "tests/support/read_file.h"
#include "tests/support/secret_lines.h"
#include "tests/support/test_time.h"

using namespace palvestrine;

namespace {

constexpr int kUsers = 300;

std::string UserName(int i) { return (i % 3 == 0 ? "[CL]user" : "user") + std::to_string(i); }

// The window's stored settings point at the server, as bob with a password.
void LogInAtStart(test::LobbyHome& home, const test::FakeLobbyServer& server) {
  home.env.Set("PALVESTRINE_HOST", "127.0.0.1")
      .Set("PALVESTRINE_PORT", std::to_string(server.port()))
      .Set("PALVESTRINE_USER", "bob")
      .Set("PALVESTRINE_PASSWORD", "hunter2");
}

}  // namespace

TEST(LobbySessionTest, LoginAndALoginBurstOverARealSocket) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  test::FakeLobbyServer server;

  std::string burst;
  std::string clients = "CLIENTS main";
  for (int i = 0; i < kUsers; ++i) {
    burst += "ADDUSER " + UserName(i) + " DE 0 " + std::to_string(1000 + i) + " Marvolund\n";
    burst += "CLIENTSTATUS " + UserName(i) + " " + std::to_string((i % 8) << 2 | (i % 5 == 0 ? 1 : 0)) + "\n";
    clients += " " + UserName(i);
  }
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED Bob")
      .SendBytes(burst)
      .AwaitLine("CHANNELS")
      .SendLine("SAID main user1 welcome Bob")
      .SendLine("SAIDPRIVATE user2 hi there");
  server.Reply("JOIN", {"JOIN main", clients, "JOINED main Bob"});
  server.Reply("CHANNELS", {"CHANNEL main 301", "CHANNEL dev 4 tools talk", "CHANNEL help 9", "ENDOFCHANNELS"});

  LogInAtStart(home, server);
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  ASSERT_TRUE(window.Init());
  const std::string digest = PasswordDigest("hunter2");

  ASSERT_TRUE(PumpUntil(window,
                        [&] {
                          const LobbyChannel* main = window.client.lobbyState.FindChannel("main");
                          return window.client.lobbyState.users.size() == kUsers && main &&
                                 main->members.size() == kUsers + 1 && window.client.lobbyState.FindChannel("help") &&
                                 window.client.chat.Messages().size() == 2;
                        }))
      << window.client.lobbyState.users.size() << " users";
  // The requests are paced under the flood limit by the bytes they take on
  // the wire: over TLS the last ones wait for a second 10 s window.
  ASSERT_TRUE(server.WaitForLine("GETUSERINFO " + UserName(kUsers - 1), test_time::Scaled(std::chrono::seconds(60))));

  // The session.
  EXPECT_TRUE(window.client.lobbyState.connected);
  EXPECT_TRUE(window.client.lobbyState.loggedIn);
  EXPECT_EQ(window.client.lobbyState.loginName, "Bob");
  EXPECT_EQ(window.client.account.ConnectionStatusText(), "connected | logged in");
  for (int i = 0; i < kUsers; i += 37) {
    const LobbyUser* user = window.client.lobbyState.FindUser(UserName(i));
    ASSERT_NE(user, nullptr) << UserName(i);
    EXPECT_EQ(user->info, "DE 0 " + std::to_string(1000 + i) + " Marvolund");
    EXPECT_EQ(user->rank, i % 8);
    EXPECT_EQ(user->inGame, i % 5 == 0);
  }
  EXPECT_EQ(window.client.lobbyState.FindChannel("main")->members.back(), "Bob");
  std::vector<std::string> channels;
  for (const LobbyChannel& channel : window.client.lobbyState.channels) channels.push_back(channel.name);
  EXPECT_EQ(channels, (std::vector<std::string>{"main", "dev", "help", "pm:user2"}));
  EXPECT_EQ(window.client.chat.Messages()[0].text, "welcome Bob");
  EXPECT_EQ(window.client.chat.Messages()[1].channel, "pm:user2");
  ASSERT_EQ(core.ostrel().Notifications().Entries().size(), 1u);
  EXPECT_EQ(core.ostrel().Notifications().Entries()[0].text, "user2: hi there");

  // What the server heard: the digest, never the password, and the session's
  // first requests in order, each user asked once.
  std::vector<std::string> heard;
  for (const std::string& line : server.Received()) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    if (line != "PING") heard.push_back(line);
  }
  ASSERT_GE(heard.size(), 4u + kUsers);
  EXPECT_EQ(heard[0], "LOGIN bob " + digest + " 0 * Marvolund 0.1\t0\tu sp");
  EXPECT_EQ(std::vector<std::string>(heard.begin() + 1, heard.begin() + 4),
            (std::vector<std::string>{"MYSTATUS 0", "JOIN main", "CHANNELS"}));
  for (int i = 0; i < kUsers; ++i) EXPECT_EQ(heard[4 + static_cast<size_t>(i)], "GETUSERINFO " + UserName(i));
  EXPECT_EQ(server.Connections(), 1);

  // The log shows the login masked; neither the digest nor the password reaches it.
  bool maskedLogin = false;
  for (const auto& entry : window.client.lobbyState.protocolLog) {
    maskedLogin |= entry.text == "> LOGIN bob ******** 0 *";
    EXPECT_EQ(entry.text.find(digest), std::string::npos) << entry.text;
  }
  EXPECT_TRUE(maskedLogin);
  EXPECT_EQ(window.client.lobbyState.protocolLog[0].text, "local scan queued");
  EXPECT_EQ(window.client.lobbyState.protocolLog[3].text, "auto connecting as bob");
  for (const auto& entry : Log::GetHistory()) {
    EXPECT_EQ(entry.message.find(digest), std::string::npos) << entry.message;
    EXPECT_EQ(entry.message.find("hunter2"), std::string::npos) << entry.message;
  }

  // The server goes away: the watchdog or the thread's event ends the session
  // and a reconnect is scheduled for the stored credentials.
  server.CloseNow();
  ASSERT_TRUE(PumpUntil(window, [&] { return !window.client.lobbyState.connected; }));
  EXPECT_FALSE(window.client.lobbyState.loggedIn);
  EXPECT_GT(window.client.account.ReconnectDue(), 0.0);
  window.Deinit();
}

TEST(LobbySessionTest, ABattleRoomAndItsAutohostOverARealSocket) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED Bob")
      .SendLine("ADDUSER Host DE 0 1 SPADS")
      .SendLine("ADDUSER alice DE 0 2 Marvolund")
      .SendLine(OpenedLine(12, "Host"))
      .SendLine("JOINEDBATTLE 12 Host")
      .SendLine("JOINEDBATTLE 12 alice")
      .SendLine("CLIENTBATTLESTATUS alice " + StatusWord(true, false, 0, 0, 1) + " 255")
      .SendLine("JOINBATTLE 12 hash")
      .SendLine("JOINEDBATTLE 12 Bob s3cret")
      .SendLine("REQUESTBATTLESTATUS")
      .AwaitLine("MYBATTLESTATUS")
      .SendLine("CLIENTSTATUS Host 1")
      .AwaitLine("SAYBATTLE !joinAs")
      // Another player cannot let the user in; the autohost can.
      .SendLine("SAIDBATTLE alice Adding player Bob in game")
      .Pause(std::chrono::milliseconds(50))
      .SendLine("SAIDBATTLE Host Adding player Bob in game");
  LogInAtStart(home, server);
  double now = 1000.0;
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  window.SetClock([&now] { return now; });
  ASSERT_TRUE(window.Init());
  // The first scan finds nothing in the empty home; the battle's content stands in for it.
  window.client.localContent.EndScan();
  window.client.localContent.TakeOver(ReadyContent());
  auto logged = [&](const std::string& text) {
    for (const auto& entry : window.client.lobbyState.protocolLog)
      if (entry.text == text) return true;
    return false;
  };

  ASSERT_TRUE(PumpUntil(window, [&] {
    const LobbyUser* host = window.client.lobbyState.FindUser("Host");
    return window.client.room.JoinedBattleId() == 12 && host && host->inGame;
  }));
  // The fresh join as a player took the lowest slot that alice leaves free.
  ASSERT_TRUE(server.WaitForLineStartingWith("MYBATTLESTATUS"));
  const std::string status =
      "MYBATTLESTATUS " + StatusWord(false, false, 1, 1, 0) + " " + std::to_string(palvestrine::ColourToWire(0xE53935));
  EXPECT_TRUE(server.WaitForLine(status));
  EXPECT_EQ(window.client.settings.last_script_password, "s3cret");

  window.actions.launch.Activate();
  ASSERT_TRUE(server.WaitForLine("SAYBATTLE !joinAs #2"));
  ASSERT_TRUE(PumpUntil(window, [&] { return logged("SPADS reconnect authorized; launching locally"); }));
  EXPECT_FALSE(window.client.autohost.ReconnectPending() || window.client.autohost.ReconnectAuthorized());
  int launches = 0;
  for (const auto& entry : window.client.lobbyState.protocolLog) launches += entry.text.rfind("launch auth: ", 0) == 0;
  EXPECT_EQ(launches, 1);

  // Unanswered, a spectator's request launches at its deadline, in the frame.
  window.actions.rejoinAsSpectator.Activate();
  ASSERT_TRUE(server.WaitForLine("SAYBATTLE !joinAs spec"));
  now += 8.0;
  ASSERT_TRUE(
      PumpUntil(window, [&] { return logged("no explicit SPADS reconnect response; launching spectator locally"); }));

  // The script password never reaches a log.
  EXPECT_TRUE(logged("< JOINEDBATTLE 12 Bob ********"));
  for (const auto& entry : window.client.lobbyState.protocolLog)
    EXPECT_EQ(entry.text.find("s3cret"), std::string::npos);
  for (const auto& entry : Log::GetHistory()) EXPECT_EQ(entry.message.find("s3cret"), std::string::npos);
  window.Deinit();
}

// A flood of chat over a real socket: a frame handles a bounded share of it,
// everything arrives in the following frames, and the stored histories keep
// only the newest lines.
TEST(LobbySessionTest, AFloodIsSpreadOverFramesAndTheHistoriesStayBounded) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  test::FakeLobbyServer server;
  constexpr int kLines = 30000;
  std::string flood;
  for (int i = 0; i < kLines; ++i)
    flood += "SAID main user" + std::to_string(i % 50) + " line " + std::to_string(i) + "\n";
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED Bob")
      .SendBytes(flood)
      .SendLine("SAID main user1 END");
  LogInAtStart(home, server);
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  ASSERT_TRUE(window.Init());
  ASSERT_TRUE(PumpUntil(window, [&] { return window.client.lobbyState.loggedIn; }));
  // The flood piles up while no frame runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const size_t before = window.client.chat.Messages().size();
  window.Draw(0, 0);
  EXPECT_LE(window.client.chat.Messages().size() - before, palvestrine::LobbyClient::kMaxEventsPerFrame);
  EXPECT_LE(window.client.connection.QueuedEvents(), LobbyTimings().maxQueuedEvents + 4096u);

  ASSERT_TRUE(PumpUntil(window, [&] {
    return !window.client.chat.Messages().empty() && window.client.chat.Messages().back().text == "END";
  }));
  const LobbyChannel* main = window.client.lobbyState.FindChannel("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->unread, kLines + 1);
  EXPECT_EQ(main->messages.size(), kHistoryLines);
  EXPECT_EQ(main->messages.front().text, "line " + std::to_string(kLines + 1 - static_cast<int>(kHistoryLines)));
  EXPECT_EQ(window.client.chat.Messages().size(), kHistoryLines);
  EXPECT_EQ(window.client.lobbyState.protocolLog.size(), kHistoryLines);
  EXPECT_TRUE(window.client.lobbyState.connected);
}

// A hostile server's chat lines of half a megabyte: each shows its beginning
// and its length, in the channel and in the log, and the session goes on (a
// line after them arrives whole, a line typed goes out).
TEST(LobbySessionTest, HugeChatLinesShowCutAndTheSessionGoesOn) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  test::FakeLobbyServer server;
  constexpr int kLines = 64;
  const std::string text(512 << 10, 'w');
  server.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED Bob").AwaitLine("JOIN main");
  server.SendLine("JOIN main");
  for (int i = 0; i < kLines; ++i) server.SendLine("SAID main alice " + text);
  server.SendLine("SAID main user1 END");
  LogInAtStart(home, server);
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  ASSERT_TRUE(window.Init());
  ASSERT_TRUE(PumpUntil(window, [&] {
    return !window.client.chat.Messages().empty() && window.client.chat.Messages().back().text == "END";
  }));
  const LobbyChannel* main = window.client.lobbyState.FindChannel("main");
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main->messages.size(), kLines + 1u);
  const std::string note = " ... [line cut: it was " + std::to_string(text.size()) + " bytes long]";
  for (int i = 0; i < kLines; ++i) {
    EXPECT_EQ(main->messages[i].text, palvestrine::CapLineText(text)) << i;
    EXPECT_TRUE(main->messages[i].text.ends_with(note)) << i;
  }
  const std::string logged = "< SAID main alice " + text;
  size_t cutLogged = 0;
  for (const palvestrine::ChatLine& line : window.client.lobbyState.protocolLog)
    cutLogged += line.text == palvestrine::CapLineText(logged);
  EXPECT_EQ(cutLogged, static_cast<size_t>(kLines));
  EXPECT_TRUE(window.client.lobbyState.connected);
  window.client.lobbyState.currentChannel = "main";
  EXPECT_TRUE(window.client.chat.SendLine("still here", false));
  EXPECT_TRUE(server.WaitForLine("SAY main still here"));
}

// The server drops a logged-in session: two seconds later the window connects
// and logs in again, and lists only what the new session announces (a user
// who left during the outage is gone, the user is in the channels it rejoined).
TEST(LobbySessionTest, ADroppedSessionReconnectsAndForgetsWhatTheServerDoesNotSendAgain) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED Bob")
      .SendLine("ADDUSER Bob DE 0 2 Marvolund");
  server.Reply("JOIN", {"JOIN main", "CLIENTS main Bob"});
  LogInAtStart(home, server);
  double now = 1000.0;
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  window.SetClock([&now] { return now; });
  ASSERT_TRUE(window.Init());
  const auto inMain = [&](const std::string& name) {
    const LobbyChannel* main = window.client.lobbyState.FindChannel("main");
    return main && std::find(main->members.begin(), main->members.end(), name) != main->members.end();
  };

  ASSERT_TRUE(PumpUntil(window, [&] { return inMain("Bob"); }));
  server.Push("ADDUSER alice DE 0 3 Marvolund\nJOINED main alice\n");
  ASSERT_TRUE(PumpUntil(window, [&] { return inMain("alice") && window.client.lobbyState.FindUser("alice"); }));

  server.CloseNow();
  ASSERT_TRUE(PumpUntil(window, [&] { return !window.client.lobbyState.connected; }));
  EXPECT_EQ(window.client.account.ConnectionStatusText(), "reconnecting in 2s (attempt 1)");
  EXPECT_TRUE(window.client.lobbyState.users.empty());
  EXPECT_FALSE(inMain("Bob") || inMain("alice"));
  now += 2.0;
  ASSERT_TRUE(PumpUntil(window, [&] { return window.client.lobbyState.loggedIn && inMain("Bob"); }));
  EXPECT_EQ(server.Connections(), 2);
  EXPECT_EQ(window.client.account.ConnectionStatusText(), "connected | logged in");
  EXPECT_EQ(window.client.lobbyState.FindUser("alice"), nullptr);
  EXPECT_FALSE(inMain("alice"));
  int logins = 0;
  for (const std::string& line : server.Received()) logins += line.rfind("LOGIN ", 0) == 0;
  EXPECT_EQ(logins, 2);
  bool reconnectLogged = false;
  for (const auto& entry : window.client.lobbyState.protocolLog)
    reconnectLogged |= entry.text == "auto reconnecting to lobby server";
  EXPECT_TRUE(reconnectLogged);
  window.Deinit();
}

TEST(LobbySessionTest, EverySecretOfTheTableIsMaskedOnTheLogPageAndInTheSessionLogAndGoesOnTheWireAsItIs) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  Log::Init((home.dir.path() / "logs").string(), 5000);
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED Bob");
  LogInAtStart(home, server);
  PalvestrineWindow window(1);
  WireLikeProgram(window, core);
  ASSERT_TRUE(window.Init());
  ASSERT_TRUE(PumpUntil(window, [&] { return window.client.lobbyState.loggedIn; }));

  const std::vector<test::SecretLine> lines = test::SecretLines();
  const auto onLogPage = [&](const std::string& text) {
    const auto& log = window.client.lobbyState.protocolLog;
    return std::any_of(log.begin(), log.end(), [&](const auto& entry) { return entry.text == text; });
  };
  for (const test::SecretLine& c : lines) {
    SCOPED_TRACE(c.name + ": " + c.line);
    const size_t heard = server.Received().size();
    if (c.direction == LineDirection::Sent) {
      window.client.connection.SendLine(c.line);
      // On the wire as it was given, "*" and all.
      ASSERT_TRUE(server.WaitForLine(c.line));
      EXPECT_GT(server.Received().size(), heard);
    } else {
      server.Push(c.line + "\n");
    }
    EXPECT_TRUE(PumpUntil(window, [&] { return onLogPage(c.shown); }));
  }
  window.Deinit();
  Log::Flush();
  const std::string file = test::ReadFile(Log::GetFilePath());
  Log::Shutdown();
  ASSERT_FALSE(file.empty());
  for (const test::SecretLine& c : lines) {
    SCOPED_TRACE(c.name + ": " + c.line);
    EXPECT_NE(file.find("[Marvolund] " + c.shown), std::string::npos);
    for (const std::string& secret : c.secrets) {
      EXPECT_EQ(file.find(secret), std::string::npos) << secret;
      for (const auto& entry : window.client.lobbyState.protocolLog)
        EXPECT_EQ(entry.text.find(secret), std::string::npos) << entry.text;
      for (const auto& entry : Log::GetHistory()) EXPECT_EQ(entry.message.find(secret), std::string::npos);
    }
  }
}
