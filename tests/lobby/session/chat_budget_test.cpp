// One bound over many chat histories together: whatever number of histories
// a server opens and fills, they hold at most the budget; the largest are cut
// first, to a common size, so a quiet conversation keeps its lines through a
// flood elsewhere; histories moved about (a list of channels that grows or
// drops some) stay counted once.

#include "lobby/session/chat_budget.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/chat_history.h"
#include "lobby/session/lobby_state.h"

using namespace palvestrine;

namespace {

ChatMessage Line(const std::string& channel, size_t i, size_t bytes = 2000) {
  std::string text = std::to_string(i) + " ";
  text.resize(std::max(bytes, text.size()), 'x');
  return ChatMessage{channel, "alice", text, false, "12:00:00"};
}

// The number a line's text starts with.
size_t NumberOf(const ChatLine& line) { return std::stoul(std::string(line.text.substr(0, line.text.find(' ')))); }

size_t Sum(const std::vector<ChatHistory>& histories) {
  size_t bytes = 0;
  for (const ChatHistory& history : histories) bytes += history.Bytes();
  return bytes;
}

}  // namespace

TEST(ChatBudgetTest, AFloodIsCutWhileAQuietConversationKeepsItsLines) {
  ChatBudget budget(size_t{1} << 20);
  ChatHistory quiet;
  ChatHistory flood;
  quiet.JoinBudget(budget);
  flood.JoinBudget(budget);
  for (size_t i = 0; i < 20; ++i) quiet.push_back(Line("pm:friend", i));
  for (size_t i = 0; i < 2000; ++i) {
    flood.push_back(Line("main", i));
    ASSERT_LE(budget.Bytes(), budget.Limit()) << "after line " << i;
  }
  EXPECT_EQ(budget.Bytes(), quiet.Bytes() + flood.Bytes());
  EXPECT_EQ(quiet.size(), 20u);
  EXPECT_EQ(NumberOf(quiet.front()), 0u);
  // The flood keeps its newest lines, in order, and most of the budget.
  EXPECT_GT(flood.Bytes(), budget.Limit() / 2);
  for (size_t at = 0; at < flood.size(); ++at) ASSERT_EQ(NumberOf(flood[at]), 2000 - flood.size() + at);
}

// A thousand histories filled in turn, as a server that invents a channel
// per line fills them: the bound holds after every line, every history keeps
// its newest line, and they end up holding about the same.
TEST(ChatBudgetTest, AThousandHistoriesShareTheBudget) {
  ChatBudget budget(size_t{4} << 20);
  std::vector<ChatHistory> histories(1000);
  for (ChatHistory& history : histories) history.JoinBudget(budget);
  const size_t rounds = 6;
  for (size_t round = 0; round < rounds; ++round) {
    for (size_t h = 0; h < histories.size(); ++h) {
      histories[h].push_back(Line("c" + std::to_string(h), round));
      ASSERT_LE(budget.Bytes(), budget.Limit()) << "round " << round << ", history " << h;
      ASSERT_EQ(NumberOf(histories[h].back()), round);
    }
  }
  EXPECT_EQ(budget.Bytes(), Sum(histories));
  const auto [fewest, most] =
      std::minmax_element(histories.begin(), histories.end(),
                          [](const ChatHistory& a, const ChatHistory& b) { return a.size() < b.size(); });
  EXPECT_GE(fewest->size(), 1u);
  EXPECT_LE(most->size() - fewest->size(), 2u);
  EXPECT_LT(most->size(), rounds);
}

// Histories moved within a list that grows, swapped, erased from its middle
// and destroyed are each counted once, and the bound still holds; a budget
// that goes first lets its histories go on alone.
TEST(ChatBudgetTest, MovedAndErasedHistoriesAreCountedOnce) {
  std::vector<ChatHistory> histories;
  {
    ChatBudget budget(size_t{1} << 20);
    for (size_t h = 0; h < 300; ++h) {
      ChatHistory added;
      added.JoinBudget(budget);
      added.push_back(Line("c" + std::to_string(h), h));
      histories.push_back(std::move(added));
      ASSERT_EQ(budget.Histories(), histories.size());
      ASSERT_EQ(budget.Bytes(), Sum(histories));
    }
    std::swap(histories[3], histories[200]);
    histories.erase(histories.begin() + 10, histories.begin() + 50);
    EXPECT_EQ(budget.Histories(), histories.size());
    EXPECT_EQ(budget.Bytes(), Sum(histories));
    for (size_t i = 0; i < 2000; ++i) histories[i % 7].push_back(Line("busy", i));
    EXPECT_LE(budget.Bytes(), budget.Limit());
    EXPECT_EQ(budget.Bytes(), Sum(histories));
    ChatHistory copy = histories[0];
    EXPECT_EQ(copy.Budget(), nullptr) << "a copy is a history of its own";
    EXPECT_EQ(copy.size(), histories[0].size());
    EXPECT_NE(copy.Id(), histories[0].Id());
    histories.resize(100);
    EXPECT_EQ(budget.Histories(), 100u);
    EXPECT_EQ(budget.Bytes(), Sum(histories));
  }
  for (ChatHistory& history : histories) {
    EXPECT_EQ(history.Budget(), nullptr);
    history.push_back(Line("after", 1));
  }
}

// The session's histories are its budget's: a hundred private senders and as
// many channels flooded with long lines hold the one bound together.
TEST(ChatBudgetTest, TheSessionHoldsOneBoundOverAllItsChat) {
  LobbyState state;
  for (size_t i = 0; i < 90; ++i) {
    for (size_t c = 0; c < 100; ++c) {
      state.AppendChatMessage(Line("pm:sender" + std::to_string(c), i, 2048));
      state.AppendChatMessage(Line("c" + std::to_string(c), i, 2048));
    }
    state.AppendProtocolLog(Line("server", i).text, true);
  }
  EXPECT_LE(state.chatBudget.Bytes(), kChatBytes);
  EXPECT_GT(state.chatBudget.Bytes(), kChatBytes / 2);
  size_t held = state.protocolLog.Bytes();
  for (const LobbyChannel& channel : state.channels) {
    held += channel.messages.Bytes();
    EXPECT_FALSE(channel.messages.empty()) << channel.name;
  }
  EXPECT_EQ(held, state.chatBudget.Bytes());
  EXPECT_EQ(state.chatBudget.Histories(), state.channels.size() + 1);
}

// A server names at most kMaxChannels channels; private conversations and
// the channels the player chooses are not counted against it.
TEST(ChatBudgetTest, AServerNamesAtMostTheChannelCap) {
  LobbyState state;
  for (size_t c = 0; c < kMaxChannels; ++c) ASSERT_NE(state.FindOrAddServerChannel("c" + std::to_string(c)), nullptr);
  EXPECT_EQ(state.FindOrAddServerChannel("one-more"), nullptr);
  state.AddChannelMember("another", "bob");
  EXPECT_EQ(state.FindChannel("another"), nullptr);
  EXPECT_EQ(state.FindOrAddServerChannel("c7"), state.FindChannel("c7")) << "a known channel is found";
  EXPECT_NE(state.FindOrAddServerChannel("pm:alice"), nullptr);
  state.FindOrAddChannel("chosen");
  EXPECT_EQ(state.channels.size(), kMaxChannels + 2);
}
