// The Chat page headless: its target lists, channel list, message rows and
// the regions that carry a click to the chat commands.
#include <SDL2/SDL_keycode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/lobby_view/chat_lists.h"
#include "app/lobby_view/palvestrine_view.h"
#include "tests/app/lobby_view/view_fixture.h"

using namespace palvestrine;

namespace {

// Exercises the chat page by feeding protocol lines or writing lobby state directly, drawing a
// frame, and reading back what that frame left behind. Hit regions give the clickable targets, the
// selection's lines give the message rows on screen, and the page's cache gives the wrapped rows
// behind them. Those results belong to the last drawn frame, so a change to the state, an offset
// or the width needs another DrawFrame before it can be checked. Scroll offsets count rows, and
// for messages they count back from the newest one.
class ChatPageTest : public LobbyViewTest {
 protected:
  ChatPageTest() {
    LogIn("Bob");
    window.activeTab = LobbyTab::Chat;
  }
  // Reads only targets that got a hit region in the last frame, in region order, so rows scrolled
  // out of view or in a collapsed list are absent.
  std::vector<std::string> Targets() const {
    std::vector<std::string> texts;
    for (const auto& r : Regions("SelectChatTarget")) texts.push_back(r.text);
    return texts;
  }
  // Holds just the message rows on screen, the oldest shown first; CachedRows also reaches the
  // ones scrolled away.
  std::vector<std::string> Rows() const {
    std::vector<std::string> texts;
    for (const auto& line : view->selection.State().lines) texts.push_back(line.text);
    return texts;
  }
  // The chat page's wrapped rows, oldest first.
  std::vector<WrappedChatLine> CachedRows() const {
    // Copied row by row, so the result survives a later Invalidate of the cache; wholeRewrap
    // compares such a copy with the rebuilt rows.
    std::vector<WrappedChatLine> rows;
    for (const WrappedChatLine& row : view->chatPage.State().cache.Rows()) rows.push_back(row);
    return rows;
  }
  // Filters by kind and keeps the layout's order, so an index into the result is the row's place
  // within its kind.
  static std::vector<std::string> Texts(const ChatListsLayout& layout, ChatListLine::Kind kind) {
    std::vector<std::string> texts;
    for (const auto& line : layout.lines)
      if (line.kind == kind) texts.push_back(line.text);
    return texts;
  }
};

}  // namespace

TEST_F(ChatPageTest, PrivateConversationsAndUsersListTheirFirstRowsAndCountTheRest) {
  for (int i = 0; i < 9; ++i) window.client.lobbyState.FindOrAddChannel("pm:friend" + std::to_string(i));
  for (int i = 0; i < 25; ++i) Feed({"ADDUSER user" + std::to_string(i) + " DE 0 " + std::to_string(i + 10) + " x"});
  Feed({"CLIENTSTATUS user1 3", "CLIENTSTATUS user2 2"});  // in game and away; away
  // The third private conversation is among the six listed, so exactly one row can be marked as
  // current below.
  window.client.lobbyState.currentChannel = "pm:friend2";
  DrawFrame();

  // Six of nine conversations and ten of 25 users get a row, which makes 16 targets; a channel row
  // among them would break the comparison.
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.push_back("pm:friend" + std::to_string(i));
  for (int i = 0; i < 10; ++i) expected.push_back("pm:user" + std::to_string(i));
  EXPECT_EQ(Targets(), expected) << "the channel list starts collapsed";

  // Asks the layout directly for lines that carry no target region, such as headings and counts.
  // This does not touch the drawn frame, whose regions are clicked at the end of the test.
  const ChatListsLayout layout = LayoutChatTargetLists(window.client.lobbyState, 0.9, -0.9, 0.05, 0.052);
  using Kind = ChatListLine::Kind;
  EXPECT_EQ(Texts(layout, Kind::PrivateRow).size(), 6u);
  EXPECT_EQ(Texts(layout, Kind::PrivateRow)[0], "@friend0");
  // Nine conversations less the six listed leave three.
  EXPECT_EQ(Texts(layout, Kind::PrivateMore), std::vector<std::string>{"+3 private"});
  EXPECT_EQ(Texts(layout, Kind::UsersHeading), std::vector<std::string>{"Online 25"});
  const std::vector<std::string> users = Texts(layout, Kind::UserRow);
  ASSERT_EQ(users.size(), 10u);
  EXPECT_EQ(users[1], "user1 game away");
  EXPECT_EQ(users[2], "user2 away");
  EXPECT_EQ(users[3], "user3");
  EXPECT_EQ(Texts(layout, Kind::UsersMore), std::vector<std::string>{"+15 online"});
  int currentRows = 0;
  for (const auto& line : layout.lines) {
    if (line.current) {
      ++currentRows;
      EXPECT_EQ(line.text, "@friend2");
    }
    if (line.kind == Kind::UserRow) {
      // The flag and the text must agree in both directions: user1 and user2 have the suffix and
      // the flag, the other listed users have neither.
      EXPECT_EQ(line.away, line.text.find(" away") != std::string::npos);
    }
  }
  EXPECT_EQ(currentRows, 1);
  // Rows go down one step at a time.
  EXPECT_NEAR(layout.lines[1].y - layout.lines[2].y, 0.05, 1e-12);

  // A small page: the private rows stop early; the count still names only
  // those beyond six, and the users stop above their own floor.
  const ChatListsLayout small = LayoutChatTargetLists(window.client.lobbyState, 0.5, 0.1, 0.05, 0.052);
  EXPECT_EQ(Texts(small, Kind::PrivateRow).size(), 2u);  // 0.436 and 0.386; 0.336 < 0.38
  // Only two of nine rows fit here, yet the count stays at 9 - 6 = 3; the four rows dropped for
  // lack of room are not added to it.
  EXPECT_EQ(Texts(small, Kind::PrivateMore), std::vector<std::string>{"+3 private"});
  for (const auto& line : small.lines)
    if (line.kind == Kind::UserRow) {
      // The users' floor, 0.1 + 0.22 = 0.32, lies below the 0.38 at which the private rows stop,
      // so the conversations cannot take all the room.
      EXPECT_GE(line.y, 0.1 + 0.22);
    }
  EXPECT_EQ(Texts(small, Kind::UsersMore).size(), 1u);

  // A user row opens the private conversation.
  Click(Regions("SelectChatTarget")[7]);
  EXPECT_EQ(window.client.lobbyState.currentChannel, "pm:user1");
}

TEST_F(ChatPageTest, TheChannelListOpensOnDemandWithoutPrivateConversations) {
  // One of each sort: two plain channels, a private conversation and a battle room, of which only
  // the plain ones belong in the channel list.
  Feed({"JOIN main", "JOIN dev", "SAIDPRIVATE alice hi", "JOIN __battle__12"});
  window.activeTab = LobbyTab::Chat;
  window.client.lobbyState.currentChannel = "dev";
  DrawFrame();
  EXPECT_EQ(Targets(), std::vector<std::string>{"pm:alice"});
  const std::vector<ViewHitRegion> toggle = Regions("ToggleChatList");
  ASSERT_EQ(toggle.size(), 1u);
  // A collapsed list has nothing to scroll, so its range must be zero.
  EXPECT_EQ(view->chatPage.State().channelsScroll.maxOffset, 0);

  Click(toggle[0]);
  DrawFrame();
  // The parentheses around the vector keep the commas in its braces from being read as separate
  // macro arguments.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"pm:alice", "main", "dev"}))
      << "every channel but the private ones and the battle rooms'";
  const std::vector<ViewHitRegion> rows = Regions("SelectChatTarget");
  EXPECT_GT(rows[1].y1, rows[2].y1) << "one under the other";

  Click(rows[1]);
  EXPECT_EQ(window.client.lobbyState.currentChannel, "main");
  DrawFrame();
  // The region is fetched anew because the frames drawn since the first click may have moved it.
  Click(Regions("ToggleChatList")[0]);
  DrawFrame();
  EXPECT_EQ(Targets(), std::vector<std::string>{"pm:alice"}) << "collapsed again";
}

TEST_F(ChatPageTest, ManyChannelsScrollInTheirList) {
  for (int i = 0; i < 60; ++i) window.client.lobbyState.FindOrAddChannel("room" + std::to_string(i));
  // Taken from the state instead of assuming 60, so a channel that was there before the loop is
  // counted too.
  const int count = static_cast<int>(window.client.lobbyState.channels.size());
  view->chatPage.State().listCollapsed = false;
  DrawFrame();
  // A reference into the page's state, so the checks after the second frame see the updated offset
  // and thumb.
  const ViewScrollList& list = view->chatPage.State().channelsScroll;
  const std::vector<std::string> first = Targets();
  ASSERT_FALSE(first.empty());
  EXPECT_GT(list.maxOffset, 0);
  // The offset counts whole rows: if 20 of 60 channels fit, the furthest offset is 40. Nothing
  // else may add a target here, or the sum would be off.
  EXPECT_EQ(static_cast<int>(first.size()) + list.maxOffset, count);
  EXPECT_EQ(first.front(), window.client.lobbyState.channels.front().name);
  EXPECT_LT(Regions("SelectChatTarget")[0].x2, Regions("ToggleChatList")[0].x2) << "rows leave room for the scroll bar";
  EXPECT_DOUBLE_EQ(list.thumbTop, list.track.top) << "at the top";

  // Far past the end on purpose; drawing the frame has to pull it back to maxOffset.
  view->chatPage.State().channelsScroll.offset = 1000;
  DrawFrame();
  EXPECT_EQ(list.offset, list.maxOffset);
  EXPECT_EQ(Targets().back(), "room59");
  EXPECT_EQ(Targets().size(), first.size());
  EXPECT_NEAR(list.thumbBottom, list.track.bottom, 1e-12) << "at the bottom";
}

TEST_F(ChatPageTest, MessageRowsOfChannelsAndPrivateConversations) {
  Feed({"JOIN main", "SAID main alice hello there", "SAID main carol see https://example.org/x bob",
        "SAIDPRIVATE alice psst"});
  window.activeTab = LobbyTab::Chat;
  window.client.lobbyState.currentChannel = "main";
  DrawFrame();
  EXPECT_EQ(Rows(),
            (std::vector<std::string>{"[main] alice: hello there", "[main] carol: see https://example.org/x bob"}));
  EXPECT_EQ(ChatTitleText("main"), "Channel #main");
  EXPECT_EQ(ChatHelpText("main"), "Enter sends to #main.");
  // The URL inside a row is a link of its own.
  const std::vector<ViewHitRegion> links = Regions("OpenUrl");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].text, "https://example.org/x");

  window.client.lobbyState.currentChannel = "pm:alice";
  DrawFrame();
  EXPECT_EQ(Rows(), std::vector<std::string>{"[PM] alice: psst"});
  EXPECT_EQ(ChatTitleText("pm:alice"), "Private @alice");
  EXPECT_EQ(ChatHelpText("pm:alice"), "Enter sends private message to @alice.");
  EXPECT_EQ(ChatTitleText("pm:"), "Channel #pm:") << "no user, no private conversation";

  // A target without a channel record shows the window's chat log.
  window.client.lobbyState.currentChannel = "nowhere";
  DrawFrame();
  EXPECT_EQ(Rows().size(), 3u);
  // The log mixes the messages of all conversations, so the private one is labelled with its
  // channel name here instead of the [PM] it has in its own conversation.
  EXPECT_EQ(Rows()[2], "[pm:alice] alice: psst");
}

TEST_F(ChatPageTest, TheNewestRowSitsOnTheLowestLineAndTheListScrollsBack) {
  Feed({"JOIN main"});
  for (int i = 0; i < 200; ++i) Feed({"SAID main alice line " + std::to_string(i)});
  window.client.lobbyState.currentChannel = "main";
  DrawFrame();
  const ViewScrollList& scroll = view->chatPage.State().messagesScroll;
  const std::vector<std::string> rows = Rows();
  ASSERT_GT(rows.size(), 5u);
  EXPECT_EQ(rows.back(), "[main] alice: line 199");
  // Each of these messages takes one row, so the rows shown and the rows scrolled past add up to
  // 200.
  EXPECT_EQ(static_cast<int>(rows.size()) + scroll.maxOffset, 200);
  EXPECT_GT(view->selection.State().lines.front().y1, view->selection.State().lines.back().y1)
      << "oldest shown row on top";
  EXPECT_NEAR(scroll.thumbBottom, scroll.track.bottom, 1e-12) << "the thumb at the bottom";

  view->chatPage.State().messagesScroll.offset = 10;
  DrawFrame();
  EXPECT_EQ(Rows().back(), "[main] alice: line 189");
  EXPECT_GT(scroll.thumbBottom, scroll.track.bottom + 1e-6);

  // A new message with the offset at 0 shows at once.
  view->chatPage.State().messagesScroll.offset = 0;
  Feed({"SAID main alice fresh"});
  DrawFrame();
  EXPECT_EQ(Rows().back(), "[main] alice: fresh");

  // Long messages wrap into several rows at the column's width.
  Feed({"SAID main alice " + std::string(400, 'w')});
  DrawFrame();
  const std::vector<std::string> wrapped = Rows();
  // Its first row carries the prefix; the later ones are indented without it.
  EXPECT_EQ(wrapped[wrapped.size() - 2].rfind("www", 0), 0u);
  EXPECT_EQ(wrapped.back().rfind("www", 0), 0u);
  EXPECT_GT(view->selection.State().lines.back().textX, view->selection.State().lines.front().textX);
  // Counts 0.01 of width per character and allows 1e-9 for rounding, so no row may run past its
  // column's right edge.
  for (const auto& line : view->selection.State().lines)
    EXPECT_LE(line.textX + 0.01 * line.text.size(), line.x2 + 1e-9);
}

TEST_F(ChatPageTest, TheInputAndSendButtonSendToTheChatTarget) {
  Feed({"JOIN dev"});
  window.client.lobbyState.currentChannel = "dev";
  DrawFrame();
  const std::vector<ViewHitRegion> field = Regions("FocusField");
  ASSERT_EQ(field.size(), 1u);
  // The region's argument carries the field's enum value as an int, which tells the click what to
  // focus.
  EXPECT_EQ(field[0].arg, static_cast<int>(FocusField::ChatInput));
  Click(field[0]);
  EXPECT_EQ(window.Shown().focus, FocusField::ChatInput);
  // Characters go to the field that has the focus, so the click above has to come first.
  for (char c : std::string("hello all")) window.InsertFieldChar(c);
  const std::vector<ViewHitRegion> send = Regions("SendChat");
  ASSERT_EQ(send.size(), 1u);
  Click(send[0]);
  EXPECT_EQ(Sent().back(), "SAY dev hello all");
  EXPECT_EQ(window.chatInput, "");

  // Enter in the field sends as well, and the focus stays.
  for (char c : std::string("again")) window.InsertFieldChar(c);
  window.EventKeyPressed(SDLK_RETURN, false, false, false);
  EXPECT_EQ(Sent().back(), "SAY dev again");
  EXPECT_EQ(window.Shown().focus, FocusField::ChatInput);
}

TEST_F(ChatPageTest, RowsFollowNewMessagesAtTheHistoryCapAndWidthChanges) {
  window.client.lobbyState.currentChannel = "main";
  // Appended straight to the state up to exactly the limit, so the next message has to push out
  // the oldest.
  for (size_t i = 0; i < kHistoryLines; ++i)
    window.client.lobbyState.AppendChatMessage({"main", "alice", "old " + std::to_string(i), false, "10:00:00"});
  DrawFrame();
  EXPECT_EQ(Rows().back(), "[main] alice: old " + std::to_string(kHistoryLines - 1));

  // The channel is full: its count stays, its newest message changes.
  Feed({"SAID main carol newest"});
  // With the count unchanged, a cache that compared only the number of messages would go on
  // showing the old rows.
  ASSERT_EQ(window.client.lobbyState.FindChannel("main")->messages.size(), kHistoryLines);
  DrawFrame();
  EXPECT_EQ(Rows().back(), "[main] carol: newest");

  // A narrower page wraps anew.
  Feed({"SAID main carol " + std::string(60, 'z')});
  DrawFrame();
  // At full width the 60 letters fit on one row with their prefix; the last check relies on that.
  const size_t wide = Rows().size();
  view->Draw(-1.0, 1.0, 0.2, -1.0, 0.0, 0.0);
  EXPECT_NE(Rows().back(), "[main] carol: " + std::string(60, 'z'));
  EXPECT_EQ(Rows().back().rfind("zz", 0), 0u);
  for (const auto& line : view->selection.State().lines)
    EXPECT_LE(line.textX + 0.01 * line.text.size(), line.x2 + 1e-9);
  // Back at the full width the rows must be wrapped once more, not kept from the narrow page.
  DrawFrame();
  EXPECT_EQ(Rows().size(), wide);
  EXPECT_EQ(Rows().back(), "[main] carol: " + std::string(60, 'z'));
}

TEST_F(ChatPageTest, RowsAddedForNewMessagesEqualAWholeRewrap) {
  window.client.lobbyState.currentChannel = "main";
  // Compares the rows built up step by step with those of a full rebuild, by text and link. It
  // leaves the cache freshly rebuilt, so the next step again starts from complete rows.
  auto wholeRewrap = [&] {
    const std::vector<WrappedChatLine> kept = CachedRows();
    view->chatPage.State().cache.Invalidate();
    DrawFrame();
    // Proves that the rebuild really wrapped the whole channel; otherwise the comparison would set
    // the kept rows against themselves.
    EXPECT_EQ(view->chatPage.State().cache.LastWrapped(),
              window.client.lobbyState.FindChannel("main")->messages.size());
    std::vector<std::string> a, b;
    for (const auto& r : kept) a.push_back(r.text + "|" + r.link);
    for (const auto& r : view->chatPage.State().cache.Rows()) b.push_back(r.text + "|" + r.link);
    return a == b;
  };
  auto say = [&](int i) {
    // Every third message wraps; every fifth carries a link that is cut.
    std::string text = "m" + std::to_string(i) + (i % 3 == 0 ? " " + std::string(150, 'w') : "");
    if (i % 5 == 0) text += " https://example.org/" + std::string(120, 'p');
    window.client.lobbyState.AppendChatMessage({"main", "alice", text, false, "10:00:00"});
  };
  for (int i = 0; i < 40; ++i) say(i);
  DrawFrame();
  // Below the history limit, then at it (the oldest messages drop off).
  for (int step = 0; step < 3; ++step) {
    // The steps mix the cases: 100 and 200 carry links, 201 and 102 wrap, 101 and 202 are plain.
    say(100 + step);
    say(200 + step);
    DrawFrame();
    EXPECT_EQ(view->chatPage.State().cache.LastWrapped(), 2u) << "only the new ones";
    // The newest message's first row holds the prefix, its later rows none.
    const std::vector<WrappedChatLine> rows = CachedRows();
    // Walks back from the newest row to the nearest one that starts a message; the rows passed on
    // the way are that message's continuations.
    const auto first =
        std::find_if(rows.rbegin(), rows.rend(), [](const WrappedChatLine& r) { return !r.continuation; });
    ASSERT_NE(first, rows.rend());
    EXPECT_EQ(first->text.rfind("[main] alice: m" + std::to_string(200 + step), 0), 0u);
    for (auto r = rows.rbegin(); r != first; ++r) EXPECT_EQ(r->prefixBytes, 0u) << r->text;
    EXPECT_TRUE(wholeRewrap()) << step;
  }
  // Starts from the current count, so the channel ends up exactly full and each later message
  // drops one.
  for (size_t i = window.client.lobbyState.FindChannel("main")->messages.size(); i < kHistoryLines; ++i)
    say(static_cast<int>(i));
  DrawFrame();
  // None of these divides by 3 or 5, so each has neither the long tail nor a link; 303 is left out
  // because it would wrap.
  for (const int step : {301, 302, 304}) {  // short messages, the newest row whole
    say(step);
    DrawFrame();
    // Dropping the oldest message must not cause a rewrap: one message came in, so one is wrapped.
    EXPECT_EQ(view->chatPage.State().cache.LastWrapped(), 1u);
    EXPECT_EQ(Rows().back(), "[main] alice: m" + std::to_string(step));
    EXPECT_EQ(view->chatPage.State().cache.MessageCount(), kHistoryLines);
    EXPECT_TRUE(wholeRewrap()) << step;
  }
}

// The wheel over the users scrolls them; every user can be reached and opened.
TEST_F(ChatPageTest, EveryUserOnlineCanBeReachedAndOpened) {
  for (int i = 0; i < 500; ++i) Feed({"ADDUSER user" + std::to_string(i) + " DE 0 " + std::to_string(i + 10) + " x"});
  DrawFrame();
  const ViewScrollList& users = view->chatPage.State().usersScroll;
  const std::vector<std::string> first = Targets();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), "pm:user0");
  // One row per user, so the users shown and the furthest offset add up to 500.
  EXPECT_EQ(static_cast<int>(first.size()) + users.maxOffset, 500);
  EXPECT_DOUBLE_EQ(users.thumbTop, users.track.top) << "the bar at the top";

  // Turns the wheel over the middle of the users' area, with index 4 for down and 3 for up, then
  // draws so that Targets shows the new offset.
  auto wheel = [&](int button) {
    palvestrine::ViewPointer p;
    p.x = (users.wheelArea.left + users.wheelArea.right) / 2;
    p.y = (users.wheelArea.top + users.wheelArea.bottom) / 2;
    p.now = now;
    p.down[button] = true;
    view->ProcessPointer(p);
    DrawFrame();
  };
  wheel(4);
  EXPECT_EQ(Targets().front(), "pm:user3") << "the wheel down moves three users on";
  wheel(3);
  EXPECT_EQ(Targets().front(), "pm:user0");
  EXPECT_EQ(view->chatPage.State().messagesScroll.offset, 0) << "the messages did not move";

  // A press at the bar's foot shows the last users; the last one opens.
  palvestrine::ViewPointer p;
  p.x = (users.track.left + users.track.right) / 2;
  // Just inside the lower edge, so that the press lands on the track and not on its border.
  p.y = users.track.bottom + 1e-4;
  p.now = now;
  p.down[0] = true;
  view->ProcessPointer(p);
  DrawFrame();
  EXPECT_EQ(users.offset, users.maxOffset);
  const std::vector<ViewHitRegion> rows = Regions("SelectChatTarget");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back().text, "pm:user499");
  EXPECT_LT(rows.back().x2, users.track.left) << "rows leave room for the bar";
  Click(rows.back());
  EXPECT_EQ(window.client.lobbyState.currentChannel, "pm:user499");
}

// Scrolled back, the rows stay put while messages arrive; a selection stays
// on the text it was made on, scrolled back or following the newest.
TEST_F(ChatPageTest, RowsAndASelectionStayOnTheirTextWhileMessagesArrive) {
  for (const int offset : {0, 10}) {
    SCOPED_TRACE(offset);
    // Each pass uses its own channel, so the second one also starts with 200 lines and nothing
    // left from the first.
    const std::string channel = offset > 0 ? "dev" : "main";
    Feed({"JOIN " + channel});
    for (int i = 0; i < 200; ++i) Feed({"SAID " + channel + " alice line " + std::to_string(i)});
    window.client.lobbyState.currentChannel = channel;
    DrawFrame();
    view->chatPage.State().messagesScroll.offset = offset;
    DrawFrame();
    const std::vector<std::string> before = Rows();
    ASSERT_GT(before.size(), 3u);
    // The second row from the bottom, selected whole.
    const palvestrine::SelectableLine chosen = view->selection.State().lines[view->selection.State().lines.size() - 2];
    view->selection.BeginSelection(chosen.id, 0);
    view->selection.ExtendSelection(chosen.id, static_cast<int>(chosen.text.size()));
    // Ends the drag, so the selection is a finished one when the messages arrive.
    view->selection.State().selecting = false;
    ASSERT_EQ(view->selection.SelectedText(), chosen.text);

    Feed({"SAID " + channel + " carol one", "SAID " + channel + " carol two"});
    DrawFrame();
    if (offset > 0) {
      // The offset counts from the newest row, so to keep the same rows in view it has to grow
      // with the two that arrive, from 10 to 12.
      EXPECT_EQ(Rows(), before) << "scrolled back, nothing moves";
    } else {
      EXPECT_EQ(Rows().back(), "[" + channel + "] carol: two") << "at the newest end the list follows";
    }
    EXPECT_EQ(view->selection.SelectedText(), chosen.text);
    // The next pass must start without a selection from this channel.
    view->selection.ClearSelection();
  }
}
