// The chat rows cache wraps only the messages that arrived since its last
// update (by the history's count of lines appended), drops the rows of the
// lines that left its front, and wraps everything again for another history,
// list or layout.

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <array>

#include "app/lobby_view/chat_wrap_cache.h"
#include "lobby/session/lobby_state.h"

using palvestrine::ChatMessage;
using palvestrine::LobbyChannel;
using palvestrine::LobbyState;

namespace {

struct TestRow {
  std::string text;
};
constexpr std::array<std::string TestRow::*, 1> RowTexts(const TestRow*) { return {&TestRow::text}; }
size_t RowHeldBytes(const TestRow& row) { return sizeof row + row.text.size(); }

class ChatWrapCacheTest : public ::testing::Test {
 protected:
  // One row per message, two for a message that starts with "long"; every
  // wrapped message is recorded.
  void Update(const std::string& list, const std::string& layout = "w100") {
    const LobbyChannel* channel = state.FindChannel(list);
    static const palvestrine::ChatHistory kNone;
    wrapped.clear();
    cache.Update(list, layout, channel ? channel->messages : kNone,
                 [&](const palvestrine::ChatLine& message, Cache::Sink& rows) -> size_t {
                   wrapped.emplace_back(message.text);
                   rows.push_back({layout + ":" + std::string(message.text)});
                   if (message.text.rfind("long", 0) != 0) return 1;
                   rows.push_back({layout + ":  ..."});
                   return 2;
                 });
  }
  void Say(const std::string& channel, const std::string& text) {
    state.AppendChatMessage(ChatMessage{channel, "alice", text, false, "10:00:00"});
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (size_t i = 0; i < cache.Rows().size(); ++i) rows.push_back(cache.Rows()[i].text);
    return rows;
  }
  using Cache = palvestrine::ChatWrapCache<TestRow>;

  LobbyState state;
  Cache cache;
  std::vector<std::string> wrapped;
};

TEST_F(ChatWrapCacheTest, AnAppendedLineIsTheOnlyOneWrapped) {
  Say("main", "one");
  Say("main", "long two");
  Update("main");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"one", "long two"}));
  Update("main");
  EXPECT_TRUE(wrapped.empty()) << "nothing arrived";
  Say("main", "three");
  Say("other", "elsewhere");
  Update("main");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"three"}));
  EXPECT_EQ(cache.LastWrapped(), 1u);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:one", "w100:long two", "w100:  ...", "w100:three"}));
}

TEST_F(ChatWrapCacheTest, ASwitchOfListOrLayoutWrapsEverything) {
  Say("main", "one");
  Say("main", "two");
  Say("other", "elsewhere");
  Update("main");
  Update("other");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"elsewhere"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:elsewhere"}));
  Update("main");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"one", "two"})) << "switched back";
  Update("main", "w80");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"one", "two"})) << "another width";
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w80:one", "w80:two"}));
  cache.Invalidate();
  Update("main", "w80");
  EXPECT_EQ(cache.LastWrapped(), 2u);
}

TEST_F(ChatWrapCacheTest, MessagesLeavingTheFrontTakeTheirRowsAlong) {
  for (size_t i = 0; i < palvestrine::kHistoryLines; ++i) Say("main", i == 1 ? "long 1" : std::to_string(i));
  Update("main");
  Say("main", "new a");
  Say("main", "new b");
  Update("main");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"new a", "new b"}));
  EXPECT_EQ(cache.MessageCount(), palvestrine::kHistoryLines);
  const std::vector<std::string> kept = Rows();
  EXPECT_EQ(kept.front(), "w100:2") << "messages 0 and 1 (two rows) left";
  cache.Invalidate();
  Update("main");
  EXPECT_EQ(Rows(), kept) << "the same rows as a whole rewrap";
}

// The chat's bound cuts a history's oldest lines with nothing arriving: their
// rows go, nothing is wrapped again, and the rows kept keep their numbers.
TEST_F(ChatWrapCacheTest, LinesCutFromTheFrontTakeOnlyTheirRows) {
  for (int i = 0; i < 6; ++i) Say("main", i == 2 ? "long 2" : std::to_string(i));
  Update("main");
  const uint64_t generation = cache.Generation();
  state.FindChannel("main")->messages.DropOldest(3);
  Update("main");
  EXPECT_TRUE(wrapped.empty());
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:3", "w100:4", "w100:5"}));
  EXPECT_EQ(cache.FirstRowNumber(), 4u) << "three lines of four rows left";
  EXPECT_EQ(cache.Generation(), generation);
  // Cut past everything the rows held, while new lines arrived.
  state.FindChannel("main")->messages.DropOldest(3);
  Say("main", "6");
  Update("main");
  EXPECT_EQ(wrapped, (std::vector<std::string>{"6"}));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:6"}));
}

// A conversation dropped and begun again under its name is another history:
// its rows are wrapped anew, never taken for the old one's.
TEST_F(ChatWrapCacheTest, AHistoryOfTheSameNameIsAnotherHistory) {
  Say("main", "old a");
  Say("main", "old b");
  Update("main");
  LobbyChannel* main = state.FindChannel("main");
  main->messages = palvestrine::ChatHistory();
  for (const char* text : {"new a", "new b", "new c"}) Say("main", text);
  Update("main");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:new a", "w100:new b", "w100:new c"}));
}

// The room's chat is emptied when another room is joined; its counter goes on.
TEST_F(ChatWrapCacheTest, AClearedListIsNotMistakenForAnUnchangedOne) {
  Say("battle", "old 1");
  Say("battle", "old 2");
  Update("battle");
  LobbyChannel* battle = state.FindChannel("battle");
  battle->messages.clear();
  battle->unread = 0;
  Update("battle");
  EXPECT_TRUE(Rows().empty());
  Say("battle", "new 1");
  Say("battle", "new 2");
  Update("battle");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:new 1", "w100:new 2"}));
  // Cleared and refilled to the same count between two updates.
  battle->messages.clear();
  Say("battle", "newer 1");
  Say("battle", "newer 2");
  Update("battle");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"w100:newer 1", "w100:newer 2"}));
}

}  // namespace

// A row's number stays with its text while rows arrive and the oldest leave;
// the rows added are counted per update; a full wrap numbers anew.
TEST_F(ChatWrapCacheTest, RowNumbersStayWithTheirTextAtTheHistoryCap) {
  for (size_t i = 0; i < palvestrine::kHistoryLines; ++i) Say("main", "m" + std::to_string(i));
  Update("main");
  EXPECT_EQ(cache.FirstRowNumber(), 0u);
  EXPECT_EQ(cache.RowsAdded(), 0u) << "a first wrap adds no arrivals";
  const uint64_t generation = cache.Generation();
  Say("main", "long tail");
  Update("main");
  EXPECT_EQ(cache.RowsAdded(), 2u);
  EXPECT_EQ(cache.FirstRowNumber(), 1u) << "m0 left the front";
  EXPECT_EQ(cache.Rows().front().text, "w100:m1");
  EXPECT_EQ(cache.Generation(), generation);
  Update("main");
  EXPECT_EQ(cache.RowsAdded(), 0u) << "nothing arrived";
  Update("main", "w200");
  EXPECT_EQ(cache.FirstRowNumber(), 0u);
  EXPECT_NE(cache.Generation(), generation);
  EXPECT_EQ(cache.RowsAdded(), 0u);
}

// Rows past the cache's bound (here each message wraps into a row of a
// megabyte): the oldest messages' rows go, the newest stay, an arrival wraps
// only itself, and the rows it added are counted.
TEST_F(ChatWrapCacheTest, TheRowsStayWithinTheirBound) {
  const auto update = [&] {
    wrapped.clear();
    cache.Update("main", "w", state.FindChannel("main")->messages,
                 [&](const palvestrine::ChatLine& message, Cache::Sink& rows) -> size_t {
                   wrapped.emplace_back(message.text);
                   rows.push_back({std::string(message.text) + std::string(1 << 20, 'x')});
                   return 1;
                 });
  };
  const size_t fit = palvestrine::kMaxWrappedRowBytes / (1 << 20);
  for (size_t i = 0; i < fit + 5; ++i) Say("main", "m" + std::to_string(i));
  update();
  EXPECT_LE(cache.RowBytes(), palvestrine::kMaxWrappedRowBytes);
  EXPECT_EQ(cache.MessageCount(), fit - 1);
  EXPECT_EQ(cache.Rows().front().text.substr(0, 3), "m6x");
  EXPECT_EQ(cache.FirstRowNumber(), 6u);
  const uint64_t generation = cache.Generation();
  Say("main", "last");
  update();
  EXPECT_EQ(wrapped, (std::vector<std::string>{"last"})) << "only the arrival is wrapped";
  EXPECT_EQ(cache.RowsAdded(), 1u);
  EXPECT_EQ(cache.Generation(), generation);
  EXPECT_EQ(cache.Rows().back().text.substr(0, 5), "lastx");
  update();
  EXPECT_TRUE(wrapped.empty()) << "rows let go for the bound are not wrapped again";
}
