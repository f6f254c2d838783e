// The autohost talk on its own: what it hears reaches the rest of the client
// only through the wiring it was handed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lobby/client/autohost/autohost_talk.h"
#include "tests/lobby/client/recording_services.h"

namespace palvestrine {
namespace {

// Drives an AutohostTalk with no client around it and checks which battle chat lines it acts on
// and how a reconnect request times out. Recording services stand in for the clock, the sent lines
// and the log, while the callbacks append to plain vectors that the tests compare. Chat goes in
// through Say; time moves only when a test changes now and then calls ExpireWaits.
class AutohostTalkTest : public ::testing::Test {
 protected:
  AutohostTalkTest() {
    services.now = 100.0;
    services.ownName = "Bob";
  }

  // Declared ahead of the references and of talk because members are built in declaration order
  // and all of these bind to it.
  test::RecordingServices services;
  std::vector<std::string>& sent = services.sent;
  std::vector<std::string>& logged = services.logged;
  double& now = services.now;
  // The callbacks capture this and write to vectors declared further down, so they may run only
  // once the whole fixture is built.
  AutohostTalk talk{{.services = &services,
                     .editRefused = [this] { calls.push_back("edit refused"); },
                     .teamsBalanced = [this] { calls.push_back("teams balanced"); },
                     .optionLine = [this](const std::string& text) { options.push_back(text); },
                     .startBoxLine = [this](const std::string& text) { splits.push_back(text); },
                     .spectatorAuthorized = [this] { calls.push_back("spectator authorized"); },
                     .gameStarted =
                         [this](bool requested, const std::string& text) {
                           calls.push_back((requested ? "requested start: " : "start: ") + text);
                         },
                     .reconnectLaunch = [this] { calls.push_back("reconnect launch"); }}};

  // The current value of host goes along with each message, so a test changes who counts as the
  // host by assigning that member first.
  void Say(const std::string& author, const std::string& text) {
    ChatMessage message;
    message.channel = "battle";
    message.author = author;
    message.text = text;
    talk.HandleRoomChat(message, host);
  }

  std::string host = "Host";
  std::vector<std::string> calls, options, splits;
};

TEST_F(AutohostTalkTest, OnlyTheHostAndTheUserAreHeard) {
  const struct {
    const char* author;
    const char* host;
    bool heard;
  } cases[] = {{"Host", "Host", true}, {"Bob", "Host", true}, {"alice", "Host", false}, {"Host", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.author) + " with host '" + c.host + "'");
    options.clear();
    host = c.host;
    // Clears the autobalance state of the case before; otherwise alice's ignored line would still
    // find it on from Bob's.
    talk.Reset();
    Say(c.author, "autobalance on");
    EXPECT_EQ(talk.AutobalanceOn(), c.heard);
    EXPECT_EQ(options.size(), c.heard ? 1u : 0u);
  }
}

TEST_F(AutohostTalkTest, WhatTheHostSaysIsToldToTheClient) {
  // The request marks only the next start as requested: the first "Game started" uses it up, so
  // the second one below counts as unasked.
  talk.NoteStartRequested();
  Say("Host", "Team change denied");
  Say("Host", "Balancing according to current battle skill");
  Say("Host", "* !split h 25");
  Say("Host", "Game started");
  EXPECT_EQ(calls, (std::vector<std::string>{"edit refused", "teams balanced", "requested start: Game started"}));
  // An action line ("* text") is read without its marker.
  EXPECT_EQ(splits, (std::vector<std::string>{"Team change denied", "Balancing according to current battle skill",
                                              "!split h 25", "Game started"}));
  EXPECT_FALSE(talk.StartRequested());
  EXPECT_TRUE(sent.empty());

  // Unasked, a start is told only with the auto-launch on.
  calls.clear();
  Say("Host", "Game started");
  EXPECT_TRUE(calls.empty());
  talk.SetAutoLaunchOnStart(true);
  Say("Host", "Game started");
  EXPECT_EQ(calls, std::vector<std::string>{"start: Game started"});
}

TEST_F(AutohostTalkTest, AnUnansweredSpectatorReconnectLaunchesOnceAtTheDeadline) {
  talk.RequestReconnect(true, "spec");
  EXPECT_EQ(sent, std::vector<std::string>{"SAYBATTLE !joinAs spec"});
  EXPECT_EQ(talk.ReconnectDeadline(), now + AutohostTalk::kReconnectWaitSeconds);
  now += AutohostTalk::kReconnectWaitSeconds - 0.5;
  talk.ExpireWaits();
  EXPECT_TRUE(talk.ReconnectPending());
  EXPECT_TRUE(calls.empty());
  // Now stands exactly at the deadline, which already ends the wait. The second ExpireWaits shows
  // that the launch is not repeated.
  now += 0.5;
  talk.ExpireWaits();
  talk.ExpireWaits();
  EXPECT_EQ(calls, std::vector<std::string>{"reconnect launch"});
  EXPECT_FALSE(talk.ReconnectPending());
  // For a spectator the timeout itself grants the authorization, which then lasts until
  // UseAuthorization takes it.
  EXPECT_TRUE(talk.ReconnectAuthorized());
  talk.UseAuthorization();
  EXPECT_FALSE(talk.ReconnectAuthorized());

  // A player's request that is never answered launches nothing.
  calls.clear();
  talk.RequestReconnect(false, "#2");
  now += AutohostTalk::kReconnectWaitSeconds;
  talk.ExpireWaits();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(talk.ReconnectAuthorized());
  EXPECT_EQ(logged.back(), "reconnect launch cancelled: no SPADS authorization response received");
}

}  // namespace
}  // namespace palvestrine
