// The typed chat line on its way out: where it goes, what stops it, the
// history, and the room's watch of the user's own start command. The user
// Bob sits in battle 12 of the autohost "Host" (not in game).

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/chat_rules.h"
#include "tests/app/lobby_window/battle_room_fixture.h"

using namespace palvestrine;

namespace {

class ChatSendTest : public BattleRoomTest {
 protected:
  ChatSendTest() { EnterRoom(); }
  // Launches that passed every gate (the engine start follows that line).
  int Launches() const {
    int n = 0;
    for (const std::string& text : Logged()) n += text.rfind("launch auth: ", 0) == 0;
    return n;
  }
};

struct SendCase {
  const char* name;
  LobbyTab tab;
  const char* channel;  // the chat target before sending
  const char* input;
  std::vector<std::string> sent;  // lines queued
  const char* inputAfter;
  const char* logged = "";  // a log line that must be there ("" none checked)
  bool startRequested = false;
  bool loggedOut = false;
  bool notJoined = false;
};

}  // namespace

TEST_F(ChatSendTest, LinesGoToTheirTargetOrStayForAnotherTry) {
  const std::vector<SendCase> cases = {
      {"blank line", LobbyTab::Chat, "main", " \t  ", {}, " \t  "},
      {"channel, trailing blanks cut, leading kept",
       LobbyTab::Chat,
       "dev",
       "  hi there \t",
       {"SAY dev   hi there"},
       ""},
      {"no chat target: main", LobbyTab::Chat, "", "hello", {"SAY main hello"}, ""},
      {"a channel named battle on the chat page", LobbyTab::Chat, "battle", "x", {"SAY battle x"}, ""},
      {"chat page start is no start", LobbyTab::Chat, "main", "!start", {"SAY main !start"}, ""},
      {"room start",
       LobbyTab::Room,
       "main",
       "  !start ",
       {"SAYBATTLE   !start"},
       "",
       "start command sent; waiting for SPADS start confirmation before launching",
       true},
      {"room forcestart", LobbyTab::Room, "main", "!forcestart", {"SAYBATTLE !forcestart"}, "", "", true},
      {"starting now is no start", LobbyTab::Room, "main", "starting now", {"SAYBATTLE starting now"}, ""},
      {"!startbox is no start", LobbyTab::Room, "main", "!startboxes", {"SAYBATTLE !startboxes"}, ""},
      {"!start with words is no start", LobbyTab::Room, "main", "!start please", {"SAYBATTLE !start please"}, ""},
      {"logged out", LobbyTab::Chat, "main", "hi", {}, "hi", "chat blocked: lobby is reconnecting", false, true},
      {"room page without a battle",
       LobbyTab::Room,
       "main",
       "hi",
       {},
       "hi",
       "room chat blocked: not joined to a battle room yet",
       false,
       false,
       true},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    window.activeTab = c.tab;
    window.client.lobbyState.currentChannel = c.channel;
    // The user is in the channel (a line waiting for a join is the client's test).
    window.client.lobbyState.FindOrAddChannel(*c.channel ? c.channel : "main").joined = true;
    window.client.autohost.Reset();
    window.client.lobbyState.loggedIn = !c.loggedOut;
    window.client.room.Reset();
    if (!c.notJoined) window.client.room.Enter(12);
    // The field shows that conversation; the line is typed into it.
    window.FollowChatConversation();
    window.chatInput = c.input;
    window.chatCaret = 2;
    const size_t historyBefore = window.chatHistory.size();
    const size_t sentBeforeCase = Sent().size();

    window.SendChatLine();

    const std::vector<std::string> all = Sent();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(sentBeforeCase), all.end()), c.sent);
    EXPECT_EQ(window.chatInput, c.inputAfter);
    EXPECT_EQ(window.chatCaret, c.sent.empty() ? 2 : 0);
    EXPECT_EQ(window.chatHistory.size(), historyBefore + (c.sent.empty() ? 0 : 1));
    if (*c.logged) {
      EXPECT_TRUE(LoggedLine(c.logged)) << c.logged;
    }
    EXPECT_EQ(window.client.autohost.StartRequested(), c.startRequested);
    EXPECT_EQ(window.activeTab, c.tab);
    EXPECT_EQ(Launches(), 0);
  }
  // Each target channel is known afterwards.
  EXPECT_NE(window.client.lobbyState.FindChannel("dev"), nullptr);
  EXPECT_NE(window.client.lobbyState.FindChannel("main"), nullptr);
}

// Each conversation keeps the line typed for it: a page switch between them
// shows the other's line, Enter sends only what was typed for the
// conversation shown, and a room's line goes with the room.
TEST_F(ChatSendTest, ALineGoesOnlyToTheConversationItWasTypedFor) {
  const auto type = [&](const std::string& text) {
    for (const char c : text) window.InsertFieldChar(c);
  };
  // A private line goes to a user the server lists.
  Feed({"ADDUSER carol DE 0 2 Marvolund"});
  sentBefore = Sent().size();
  window.SelectChatTarget("pm:carol");
  window.SetFocusField(FocusField::ChatInput);
  type("my pin is 4711");
  window.ShowPage(LobbyTab::Room);
  EXPECT_EQ(window.chatInput, "") << "the room's field is its own";
  window.SendChatLine();
  type("hi room");
  window.ShowPage(LobbyTab::Chat);
  EXPECT_EQ(window.chatInput, "my pin is 4711");
  EXPECT_EQ(window.chatCaret, 14);
  window.SendChatLine();
  window.ShowPage(LobbyTab::Room);
  EXPECT_EQ(window.chatInput, "hi room");
  window.SendChatLine();
  EXPECT_EQ(SentSinceLogin(), (std::vector<std::string>{"SAYPRIVATE carol my pin is 4711", "SAYBATTLE hi room"}));

  // A line typed for a room is not kept for the next one.
  type("gg");
  Feed({"LEFTBATTLE 12 Bob", "JOINBATTLE 13 hash"});
  window.ShowPage(LobbyTab::Room);
  EXPECT_EQ(window.chatInput, "");
}

TEST_F(ChatSendTest, HistoryKeepsARepeatedLineOnceAndBrowsingEnds) {
  window.activeTab = LobbyTab::Chat;
  for (const char* line : {"gg", "gg", "wp", "gg"}) {
    window.chatInput = line;
    window.SendChatLine();
  }
  EXPECT_EQ(window.chatHistory, (std::vector<std::string>{"gg", "wp", "gg"}));
  window.StepChatHistory(-1);
  window.chatInput = "gg ";
  window.SendChatLine();
  EXPECT_EQ(window.HistoryWalk().index, -1);
  EXPECT_EQ(window.HistoryWalk().unsentLine, "");
  EXPECT_EQ(window.chatHistory.size(), 3u);
}

TEST_F(ChatSendTest, AStartWhileTheBattleRunsLaunchesLocally) {
  Feed({"CLIENTSTATUS Host 1"});
  window.activeTab = LobbyTab::Room;
  window.chatInput = "!start";
  window.SendChatLine();
  EXPECT_TRUE(LoggedLine("start command sent while battle is running; launching locally"));
  EXPECT_FALSE(window.client.autohost.StartRequested());
  // The launch of a running battle asks the host to let the user in first.
  auto launchTries = [this] {
    int n = 0;
    for (const std::string& text : Logged())
      n += text == "battle already running; requesting SPADS authorization before local launch";
    return n;
  };
  EXPECT_EQ(launchTries(), 1);
  EXPECT_TRUE(window.client.autohost.ReconnectPending());

  // Already in the game: no second launch.
  window.client.autohost.EndReconnectRequest(false);
  Feed({"CLIENTSTATUS Bob 1"});
  window.chatInput = "!forcestart";
  window.SendChatLine();
  EXPECT_EQ(launchTries(), 1);
  EXPECT_EQ(Launches(), 0);
}

TEST_F(ChatSendTest, AnOwnPrivateLineBringsItsConversationOnScreen) {
  window.activeTab = LobbyTab::Chat;
  window.client.lobbyState.currentChannel = "pm:alice";
  window.FollowChatConversation();
  window.chatInput = "psst";
  window.SendChatLine();
  EXPECT_EQ(Sent().back(), "SAYPRIVATE alice psst");
  ASSERT_FALSE(window.client.chat.Messages().empty());
  const ChatLine& own = window.client.chat.Messages().back();
  EXPECT_EQ(own.channel, "pm:alice");
  EXPECT_EQ(own.author, "Bob");
  EXPECT_EQ(own.text, "psst");
  EXPECT_FALSE(own.fromServer);
  EXPECT_EQ(own.time.size(), 8u) << "HH:MM:SS";
  EXPECT_EQ(window.client.lobbyState.FindChannel("pm:alice")->messages.size(), 1u);
  EXPECT_EQ(window.client.lobbyState.currentChannel, "pm:alice");
  EXPECT_EQ(window.activeTab, LobbyTab::Chat);
  EXPECT_TRUE(Notes().empty()) << "the own line notifies nobody";
  EXPECT_FALSE(window.IsPrivateMessageFlashActive());
}

TEST_F(ChatSendTest, PrivateMessagesChimeAndFlashOnlyOffScreen) {
  struct Case {
    const char* name;
    LobbyTab tab;
    const char* channel;
    bool flash;
  };
  const std::vector<Case> cases = {
      {"conversation on screen", LobbyTab::Chat, "pm:alice", false},
      {"another conversation", LobbyTab::Chat, "pm:carol", true},
      {"another page", LobbyTab::Battles, "pm:alice", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.chime.CloseAll();
    window.pmFlashUntil = 0.0;
    window.activeTab = c.tab;
    window.client.lobbyState.currentChannel = c.channel;
    const size_t notes = Notes().size();
    Feed({"SAIDPRIVATE alice " + std::string(200, 'y')});
    EXPECT_EQ(window.IsPrivateMessageFlashActive(), c.flash);
    if (audioUp) {
      EXPECT_EQ(window.chime.OpenDevices().size(), c.flash ? 1u : 0u) << "the chime";
    }
    EXPECT_EQ(window.activeTab, c.tab) << "nothing switches";
    EXPECT_EQ(window.client.lobbyState.currentChannel, c.channel);
    ASSERT_EQ(Notes().size(), notes + 1);
    EXPECT_EQ(Notes().back().title, "Private message");
    EXPECT_EQ(Notes().back().text, "alice: " + std::string(96, 'y'));
  }
  // The flash ends 4 s later; the frame closes the ended chime.
  now += 4.0;
  EXPECT_FALSE(window.IsPrivateMessageFlashActive());
  window.chime.CloseFinished(now);
  EXPECT_TRUE(window.chime.OpenDevices().empty());
}

TEST_F(ChatSendTest, ChatTargetsAndPrivateConversations) {
  window.activeTab = LobbyTab::Log;
  window.SelectChatTarget("");
  window.SelectChatTarget("pm:Bob");
  EXPECT_EQ(window.activeTab, LobbyTab::Log) << "nothing for empty targets or the own conversation";
  EXPECT_EQ(window.client.lobbyState.FindChannel("pm:Bob"), nullptr);

  window.SelectChatTarget("dev");
  EXPECT_EQ(window.activeTab, LobbyTab::Chat);
  EXPECT_EQ(window.client.lobbyState.currentChannel, "dev");
  EXPECT_NE(window.client.lobbyState.FindChannel("dev"), nullptr);

  window.activeTab = LobbyTab::Battles;
  window.SelectChatTarget("pm:carol");
  EXPECT_EQ(window.activeTab, LobbyTab::Chat);
  EXPECT_EQ(window.client.lobbyState.currentChannel, "pm:carol");
  EXPECT_NE(window.client.lobbyState.FindChannel("pm:carol"), nullptr);

  EXPECT_EQ(StripPmPrefix("pm:alice"), "alice");
  EXPECT_EQ(StripPmPrefix("pm:"), "");
  EXPECT_EQ(StripPmPrefix("main"), "");
  EXPECT_EQ(StripPmPrefix("PM:alice"), "");
}

// A line the server did not pass on (muted) goes back to the field of its
// conversation when that holds nothing else: at once when the conversation is
// on screen, else when it comes back; what the player typed since stays.
TEST_F(ChatSendTest, ALineTheServerRefusedComesBackToItsField) {
  struct Case {
    const char* name;
    const char* typedSince;  // typed into #dev's field after sending
    const char* shownAfter;  // the conversation on screen when the refusal comes
    const char* field;       // #dev's field once it is on screen again
  };
  const std::vector<Case> cases = {
      {"on screen, the field empty", "", "dev", "hello dev"},
      {"on screen, a new line typed", "next", "dev", "next"},
      {"another conversation on screen", "", "main", "hello dev"},
      {"another conversation, a line kept for #dev", "next", "main", "next"},
  };
  Feed({"JOIN dev", "JOIN main"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.client.lobbyState.unansweredLines.clear();
    window.chatDrafts.clear();
    window.SelectChatTarget("dev");
    window.chatInput = "hello dev";
    window.SendChatLine();
    ASSERT_EQ(Sent().back(), "SAY dev hello dev");
    EXPECT_EQ(window.chatInput, "");
    window.chatInput = c.typedSince;
    window.chatCaret = static_cast<int>(window.chatInput.size());
    window.SelectChatTarget(c.shownAfter);
    Feed({"CHANNELMESSAGE dev You are muted for 9 minutes."});
    window.SelectChatTarget("dev");
    EXPECT_EQ(window.chatInput, c.field);
    EXPECT_EQ(window.chatCaret, static_cast<int>(std::string(c.field).size()));
    window.chatInput.clear();
  }
}

// A line the server refused goes back to the field it was typed in, by every
// route a typed line goes out: a channel's, a user's and the room's, at once
// when it is on screen, else when it comes back.
TEST_F(ChatSendTest, ALineRefusedByAnyRouteComesBackToTheFieldItWasTypedIn) {
  Feed({"JOIN dev", "JOIN main", "ADDUSER carol DE 0 2 Marvolund"});
  const std::string muted = "You are muted for 9 minutes.";
  for (const LineRoute route : kLineRoutes) {
    const std::string command = SayCommandOf(route);
    // How the field of the route is brought on screen, what goes out, and
    // the refusals the server may send.
    std::function<void()> show;
    std::string sent;
    std::vector<std::string> refusals = {"FAILED cmd=" + command + "\tmsg=" + muted, "FAILED " + command + " " + muted};
    switch (route) {
      case LineRoute::Channel:
        show = [&] { window.SelectChatTarget("dev"); };
        sent = "SAY dev ";
        refusals.push_back("CHANNELMESSAGE dev " + muted);
        break;
      case LineRoute::Room:
        show = [&] { window.ShowPage(LobbyTab::Room); };
        sent = "SAYBATTLE ";
        refusals.push_back("CHANNELMESSAGE __battle__12 " + muted);
        break;
      case LineRoute::Private:
        show = [&] { window.SelectChatTarget("pm:carol"); };
        sent = "SAYPRIVATE carol ";
        break;
    }
    for (const std::string& refusal : refusals) {
      for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(refusal + (elsewhere ? ", another conversation on screen" : ", on screen"));
        window.client.lobbyState.unansweredLines.clear();
        window.chatDrafts.clear();
        show();
        window.chatInput = "hello there";
        window.SendChatLine();
        ASSERT_EQ(Sent().back(), sent + "hello there");
        EXPECT_EQ(window.chatInput, "");
        if (elsewhere) window.SelectChatTarget("main");
        Feed({refusal});
        show();
        EXPECT_EQ(window.chatInput, "hello there");
        EXPECT_EQ(window.chatCaret, static_cast<int>(std::string("hello there").size()));
        window.chatInput.clear();
        window.chatCaret = 0;
      }
    }
  }
}
