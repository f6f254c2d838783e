/*
 * Plays server lines and player actions into the lobby window and checks what it queues for the
 * server, logs, saves and shows. The tests use the fixture's window or one set up like it, then
 * read its state, queued lines and notes. Order matters throughout: a login waits for the server's
 * greeting, and a rejoin after a lost connection needs the greeting, the acceptance and the room's
 * announcement in that order.
 */
#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lobby/session/line_masking.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/read_file.h"

using namespace palvestrine;

// ---------------------------------------------------------------------------
// Greeting, login, registration and agreement
TEST_F(LobbyWindowTest, ALoginBeforeTheGreetingIsQueuedAndSentOnceWithTheDigest) {
  // Connected but not yet greeted is the state in which a login has to wait.
  window.client.lobbyState.connected = true;
  window.actions.login.Activate();
  EXPECT_TRUE(LoggedLine("login queued until server handshake"));
  EXPECT_TRUE(Sent().empty());
  Feed({"TASSERVER 0.38 * 8201 0"});
  EXPECT_EQ(Sent(), std::vector<std::string>{LoginLine("bob", "hunter2")});
  // A repeated greeting must not replay the queued login, so the count stays at one.
  Feed({"TASSERVER 0.38 * 8201 0"});
  EXPECT_EQ(Sent().size(), 1u);
  for (const std::string& line : Sent()) EXPECT_EQ(line.find("hunter2"), std::string::npos);
  // Every log line also went through Core::Print with the program's prefix.
  bool printed = false;
  for (const auto& e : Log::GetHistory()) printed |= e.message == "[Marvolund] login queued until server handshake";
  EXPECT_TRUE(printed);
}

// Each case loses the connection while in room 12 and logs in again; they differ in where the
// stored script password came from. One made by the player's own join must be sent again. If the
// server took the player in, a new one must be made, saved and sent, whether or not an old one is
// stored.
TEST_F(LobbyWindowTest, AcceptedRejoinsALostRoomWithTheRightScriptPassword) {
  struct Case {
    const char* name;
    // The player joined the room (its password made for it), else the
    // server took the player in; the stored password then.
    bool joined;
    std::string lastPassword;
    bool reused;
  };
  for (const Case& c : {Case{"the room joined", true, "keep", true},
                        Case{"a password stored by an earlier run", false, "c0ffee12", false},
                        Case{"no stored password", true, "", false}}) {
    SCOPED_TRACE(c.name);
    // A new window for each case keeps the room and the queued lines of one case out of the next.
    PalvestrineWindow w;
    LikeFixtureWindow(w);
    w.client.settings.last_battle_id = 12;
    w.client.settings.last_script_password = "c0ffee12";
    // Both choices must be back in the room once the rejoin is sent, which is checked further
    // down.
    w.client.settings.last_ready = true;
    w.client.settings.last_spectator = true;
    w.client.lobbyState.connected = w.client.lobbyState.loggedIn = true;
    const std::string opened =
        "BATTLEOPENED 12 0 0 host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\tA game\tV 1";
    w.Run([&] { return w.client.HandleServerLine(opened); });
    if (c.joined) {
      ASSERT_TRUE(w.Run([&] { return w.client.choices.JoinById(12); }));
    }
    // Where JoinById was not called, this line alone puts the player in the room.
    w.Run([&] { return w.client.HandleServerLine("JOINBATTLE 12 hash"); });
    ASSERT_EQ(w.client.room.JoinedBattleId(), 12);
    // "keep" is a marker, not a password: it stands for whatever the settings hold after JoinById.
    // The other cases write their own value back, in case the steps above changed it.
    const std::string lastPassword = c.lastPassword == "keep" ? w.client.settings.last_script_password : c.lastPassword;
    w.client.settings.last_script_password = lastPassword;
    const size_t before = w.client.connection.QueuedLines().size();
    // Gives only the lines queued after the loss. The min keeps the start within the list: if the
    // queue were shorter than before, the result would be empty instead of starting past the end.
    const auto sinceLoss = [&] {
      const std::vector<std::string> all = w.client.connection.QueuedLines();
      return std::vector<std::string>(all.begin() + static_cast<long>(std::min(before, all.size())), all.end());
    };
    // The player is on the Chat page, a line half typed.
    w.ShowPage(LobbyTab::Chat);
    w.SetFocusField(FocusField::ChatInput);
    w.chatInput = "ab";
    w.chatCaret = 2;
    w.Run([&] { return w.client.HandleDisconnected("connection reset"); });
    // The loss turns the joined room into a pending one, which is what the later announcement is
    // matched against.
    EXPECT_EQ(w.client.room.PendingBattleId(), 12);
    EXPECT_TRUE(w.client.room.RejoinPending());
    w.client.lobbyState.connected = true;
    w.Run([&] { return w.client.HandleServerLine("TASSERVER 0.38 * 8201 0"); });
    w.Run([&] { return w.client.HandleServerLine("ACCEPTED bob"); });
    // The rejoin waits for the room's announcement.
    ASSERT_EQ(sinceLoss().size(), 4u);
    // The same announcement as before the loss. Login, status, channel join and channel list are
    // already queued, so the rejoin has to be the fifth line.
    w.Run([&] { return w.client.HandleServerLine(opened); });
    const std::vector<std::string> sent = sinceLoss();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], LoginLine("bob", "hunter2"));
    EXPECT_EQ(std::vector<std::string>(sent.begin() + 1, sent.begin() + 4),
              (std::vector<std::string>{"MYSTATUS 0", "JOIN main", "CHANNELS"}));
    EXPECT_EQ(w.client.settings.last_battle_id, 12);
    if (c.reused) {
      EXPECT_EQ(w.client.settings.last_script_password, lastPassword);
    } else {
      // regex_match must match the whole string, so the new password is exactly eight lower-case
      // hex digits.
      EXPECT_TRUE(std::regex_match(w.client.settings.last_script_password, std::regex("[0-9a-f]{8}")));
      EXPECT_NE(w.client.settings.last_script_password, lastPassword);
      // Read back from disk, because a new password held only in memory would be lost with the
      // program.
      const auto saved = nlohmann::json::parse(test::ReadFile(home.SettingsFile()));
      EXPECT_EQ(saved["last_script_password"], w.client.settings.last_script_password);
      EXPECT_EQ(saved["last_battle_id"], 12);
    }
    EXPECT_EQ(sent[4], "JOINBATTLE 12 * " + w.client.settings.last_script_password);
    EXPECT_TRUE(w.client.room.StatusRequestPending());
    EXPECT_TRUE(w.client.room.LocalReady() && w.client.room.LocalSpectator());
    // The rejoin leaves the page and the line as they are; the server's
    // confirmation is said in a toast.
    const size_t notes = Notes().size();
    w.Run([&] { return w.client.HandleServerLine("JOINBATTLE 12 hash"); });
    EXPECT_EQ(w.client.room.JoinedBattleId(), 12);
    EXPECT_EQ(w.activeTab, LobbyTab::Chat);
    EXPECT_EQ(w.Shown().focus, FocusField::ChatInput);
    EXPECT_EQ(w.chatInput, "ab");
    EXPECT_EQ(w.chatCaret, 2);
    // Counted from just before the confirmation, so notes from the loss or the login don't matter.
    ASSERT_EQ(Notes().size(), notes + 1);
    EXPECT_EQ(Notes().back().title, "Room rejoined");
    EXPECT_EQ(Notes().back().text, "Back in room 12 (A game) after the reconnect.");
  }
}

TEST_F(LobbyWindowTest, APrivateMessageNotifiesAndChimesUnlessItsConversationIsOnScreen) {
  LogIn("Bob");
  window.activeTab = LobbyTab::Battles;
  std::string long_text(200, 'x');
  Feed({"SAIDPRIVATE alice " + long_text});
  ASSERT_EQ(window.client.chat.Messages().size(), 1u);
  EXPECT_EQ(window.client.chat.Messages()[0].channel, "pm:alice");
  EXPECT_EQ(window.client.lobbyState.FindChannel("pm:alice")->unread, 1);
  EXPECT_EQ(window.activeTab, LobbyTab::Battles);  // nothing switches
  EXPECT_EQ(window.client.lobbyState.currentChannel, "main");
  EXPECT_DOUBLE_EQ(window.pmFlashUntil, now + 4.0);
  ASSERT_EQ(Notes().size(), 1u);
  EXPECT_EQ(Notes()[0].level, 0);
  EXPECT_EQ(Notes()[0].title, "Private message");
  // Only the message is cut, from 200 to 96 characters; the seven of "alice: " come on top, 103 in
  // all.
  EXPECT_EQ(Notes()[0].text, "alice: " + std::string(96, 'x'));
  EXPECT_EQ(Notes()[0].duration, 7000u);
  // Without working audio the log may hold this line, so its absence is checked only when audio is
  // up. rfind at position 0 tests for a prefix.
  if (audioUp) {
    for (const std::string& line : Logged())
      EXPECT_EQ(line.rfind("private message sound unavailable", 0), std::string::npos);
  }

  // On screen: a notification, but no flash and no chime.
  window.activeTab = LobbyTab::Chat;
  // On screen takes both the Chat page and this conversation as the current channel.
  window.client.lobbyState.currentChannel = "pm:alice";
  // The first message left this at now + 4; from zero, a new flash would show.
  window.pmFlashUntil = 0;
  Feed({"SAIDPRIVATEEX alice waves"});
  EXPECT_EQ(window.client.chat.Messages().back().text, "* waves");
  EXPECT_EQ(window.pmFlashUntil, 0.0);
  EXPECT_EQ(Notes().size(), 2u);

  // A line from the own name (to oneself) moves nobody and notifies nobody.
  window.activeTab = LobbyTab::Log;
  // Sender and login name are both Bob. The line is still stored, under pm:Bob, but page, channel,
  // notes and flash stay as they were.
  Feed({"SAIDPRIVATE Bob note to self"});
  EXPECT_EQ(window.activeTab, LobbyTab::Log);
  EXPECT_EQ(window.client.lobbyState.currentChannel, "pm:alice");
  EXPECT_EQ(window.client.lobbyState.FindChannel("pm:Bob")->messages.size(), 1u);
  EXPECT_EQ(Notes().size(), 2u);
  EXPECT_EQ(window.pmFlashUntil, 0.0);
}

TEST_F(LobbyWindowTest, WithoutStoredCredentialsInitConnectsNowhere) {
  ASSERT_TRUE(window.Init());
  EXPECT_EQ(window.name, "Marvolund");
  EXPECT_EQ(window.client.settings.username, "guest");
  EXPECT_EQ(window.client.lobbyState.loginName, "guest");
  EXPECT_EQ(window.client.lobbyState.serverPort, 8200);
  EXPECT_FALSE(window.client.account.LoginPending());
  // The first local scan and the mirror refresh; no connection.
  EXPECT_EQ(Logged(), (std::vector<std::string>{"local scan queued", "map mirror refresh queued",
                                                "downloads: fetching Pellum map index"}));
  EXPECT_FALSE(window.client.connection.IsConnected());
  window.Deinit();
  // A repeated Deinit must be harmless and leave the window shut down.
  window.Deinit();
  EXPECT_TRUE(window.IsShutDown());
}
