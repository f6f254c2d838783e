#include "lobby/session/lobby_state.h"

#include <algorithm>
#include <cstddef>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/session/chat_rules.h"
#include "lobby/session/chunked_list.h"
#include "lobby/session/server_line.h"
#include "lobby/session/user_battle_map.h"
#include "tests/support/cost_growth.h"

using namespace palvestrine;

namespace {

LobbyUser User(const std::string& name, const std::string& info, bool inGame, bool away, int rank) {
  return LobbyUser{name, info, inGame, away, rank};
}

std::vector<std::string> Names(const LobbyState& state) {
  std::vector<std::string> names;
  for (const LobbyUser& u : state.users) names.push_back(u.name);
  return names;
}

BattleMember Member(const std::string& name, int team, int colour, bool ready = false) {
  BattleMember m;
  m.name = name;
  m.team = team;
  m.colour = colour;
  m.ready = ready;
  return m;
}

}  // namespace

TEST(LobbyStateTest, UsersAreKeyedByTheirExactName) {
  LobbyState state;
  state.UpsertUser(User("[AB]Foo", "a", false, false, 2));
  state.UpsertUser(User("ABFoo", "b", true, false, 5));
  state.UpsertUser(User("abfoo", "", false, true, -1));
  EXPECT_EQ(Names(state), (std::vector<std::string>{"[AB]Foo", "ABFoo", "abfoo"}));
  EXPECT_EQ(state.FindUser("[AB]Foo")->rank, 2);

  // Removal is exact too, and reaches the channels and the room.
  state.AddChannelMember("main", "ABFoo");
  state.AddChannelMember("main", "[AB]Foo");
  state.UpsertBattleMember(Member("ABFoo", 1, -1));
  state.RemoveUser("ABFoo");
  EXPECT_EQ(Names(state), (std::vector<std::string>{"[AB]Foo", "abfoo"}));
  EXPECT_EQ(state.channels[0].members, std::vector<std::string>{"[AB]Foo"});
  EXPECT_TRUE(state.battleMembers.empty());
  EXPECT_EQ(state.FindUser("ABFoo"), nullptr);
  EXPECT_EQ(state.FindUser("abfoo")->away, true);
}

TEST(LobbyStateTest, AnUpdateKeepsKnownInfoAndRankButAlwaysTakesTheFlags) {
  LobbyState state;
  state.UpsertUser(User("bob", "x y", true, true, 3));
  state.UpsertUser(User("bob", "", false, false, -1));
  ASSERT_EQ(state.users.size(), 1u);
  EXPECT_EQ(state.users[0].info, "x y");
  EXPECT_EQ(state.users[0].rank, 3);
  EXPECT_FALSE(state.users[0].inGame);
  EXPECT_FALSE(state.users[0].away);
  state.UpsertUser(User("bob", "z", false, true, 0));
  EXPECT_EQ(state.users[0].info, "z");
  EXPECT_EQ(state.users[0].rank, 0);
  EXPECT_TRUE(state.users[0].away);
}

TEST(LobbyStateTest, RemovingByAnotherSpellingRemovesNothingWhileTheRankLookupUsesTheNameKey) {
  LobbyState state;
  state.UpsertUser(User("Bob", "", false, false, 4));
  state.RemoveUser("bob");
  ASSERT_EQ(state.users.size(), 1u);
  EXPECT_EQ(state.FindUserRank("[bob]"), 4);
  EXPECT_EQ(state.FindUserRank("alice"), -1);
  // An exact match wins over an earlier user with the same key.
  state.UpsertUser(User("B_ob", "", false, false, 6));
  EXPECT_EQ(state.FindUserRank("B_ob"), 6);
  EXPECT_EQ(state.FindUserRank("bob"), 4);
  const auto found = FindUserByName(state.users.begin(), state.users.end(), "b.o.b");
  ASSERT_NE(found, state.users.end());
  EXPECT_EQ(found->name, "Bob");
}

TEST(LobbyStateTest, TheUserLookupSurvivesEditsOfThePublicList) {
  LobbyState state;
  for (const char* name : {"a", "b", "c"}) state.UpsertUser(User(name, "", false, false, -1));
  state.users.erase(state.users.begin());  // edited behind the model's back
  state.users.push_back(User("d", "", false, false, 1));
  EXPECT_EQ(state.FindUser("a"), nullptr);
  ASSERT_NE(state.FindUser("c"), nullptr);
  EXPECT_EQ(state.FindUser("c")->name, "c");
  EXPECT_EQ(state.FindUser("d")->rank, 1);
  state.users[0].name = "renamed";
  EXPECT_EQ(state.FindUser("b"), nullptr);
  EXPECT_EQ(state.FindUser("renamed"), &state.users[0]);
  state.UpsertUser(User("c", "info", false, false, -1));
  EXPECT_EQ(state.users.size(), 3u);
}

TEST(LobbyStateTest, ChannelsAreCreatedOnFirstMentionAndNeverLoseTheirOrder) {
  LobbyState state;
  ChatMessage message{"dev", "alice", "hi", false, "12:00:00"};
  state.AppendChatMessage(message);
  ASSERT_EQ(state.channels.size(), 1u);
  EXPECT_EQ(state.channels[0].unread, 1);
  EXPECT_EQ(state.channels[0].messages[0].text, "hi");

  state.AddChannelMember("main", "bob");
  state.AddChannelMember("main", "bob");
  state.AddChannelMember("main", "alice");
  EXPECT_EQ(state.channels[1].members, (std::vector<std::string>{"bob", "alice"}));
  state.RemoveChannelMember("nowhere", "bob");
  EXPECT_EQ(state.channels.size(), 2u);
  state.RemoveChannelMember("main", "bob");
  EXPECT_EQ(state.channels[1].members, std::vector<std::string>{"alice"});
  EXPECT_EQ(&state.FindOrAddChannel("dev"), &state.channels[0]);
  EXPECT_EQ(state.FindChannel("DEV"), nullptr);
}

TEST(LobbyStateTest, ForgottenChatLeavesNoChannelAndANewOneStartsAfresh) {
  LobbyState state;
  for (const char* channel : {"main", "main", "pm:carol", "velmarch"})
    state.AppendChatMessage(ChatMessage{channel, "bob", "hi", false, "12:00:00"});
  state.currentChannel = "pm:carol";
  state.unansweredLines.push_back({"velmarch", "hi"});
  state.FindOrAddChannel("velmarch").rejoin = true;
  const uint64_t oldMain = state.FindChannel("main")->messages.Id();
  state.ForgetChat();
  EXPECT_TRUE(state.channels.empty());
  EXPECT_EQ(state.FindChannel("pm:carol"), nullptr);
  EXPECT_EQ(state.currentChannel, "main");
  EXPECT_TRUE(state.unansweredLines.empty());
  // "main" made again: a view that kept the old one's lines knows it is
  // another history.
  state.AppendChatMessage(ChatMessage{"main", "alice", "hello", false, "12:00:01"});
  const LobbyChannel* main = state.FindChannel("main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->messages.size(), 1u);
  EXPECT_NE(main->messages.Id(), oldMain);
  EXPECT_FALSE(main->rejoin);
  // A private conversation is capped from its new start.
  EXPECT_TRUE(state.DropOldPrivateConversations().empty());
}

namespace {

// Mentions `channels` new channels ("c<i>", "c<i>.1", ...) and a private
// message from the new sender "u<i>", as a flood of new names in a busy lobby
// does, then caps the private conversations; the names dropped are added to
// `dropped`.
void ChannelsAndNewSender(LobbyState& state, size_t i, size_t channels, std::vector<std::string>* dropped = nullptr) {
  for (size_t k = 0; k < channels; ++k)
    state.FindOrAddChannel("c" + std::to_string(i) + (k ? "." + std::to_string(k) : ""));
  state.AppendChatMessage(ChatMessage{"pm:u" + std::to_string(i), "u" + std::to_string(i), "hi", false, "12:00:00"});
  const std::vector<std::string> gone = state.DropOldPrivateConversations();
  if (dropped) dropped->insert(dropped->end(), gone.begin(), gone.end());
}

}  // namespace

TEST(LobbyStateTest, DroppedConversationsLeaveTheOtherChannelsInOrderAndFound) {
  LobbyState state;
  std::vector<std::string> mentioned = {"main", "pm:friend"};
  state.FindOrAddChannel("main");
  state.FindOrAddChannel("pm:friend").opened = true;
  std::vector<std::string> dropped;
  const size_t senders = kMaxPrivateConversations * 3;
  for (size_t i = 0; i < senders; ++i) {
    ChannelsAndNewSender(state, i, 1, &dropped);
    mentioned.push_back("c" + std::to_string(i));
    mentioned.push_back("pm:u" + std::to_string(i));
    // Other code edits the list too: an index left stale must still find.
    if (i == senders / 2) {
      std::swap(state.channels[0], state.channels[1]);
      std::swap(mentioned[0], mentioned[1]);
    }
  }
  ASSERT_FALSE(dropped.empty());
  EXPECT_EQ(dropped.front(), "pm:u0");
  std::vector<std::string> expected;
  for (const std::string& name : mentioned)
    if (std::find(dropped.begin(), dropped.end(), name) == dropped.end()) expected.push_back(name);
  std::vector<std::string> names;
  for (const LobbyChannel& channel : state.channels) names.push_back(channel.name);
  EXPECT_EQ(names, expected);
  for (size_t i = 0; i < state.channels.size(); ++i)
    EXPECT_EQ(state.FindChannel(state.channels[i].name), &state.channels[i]) << state.channels[i].name;
  for (const std::string& name : dropped) EXPECT_EQ(state.FindChannel(name), nullptr) << name;
  // A channel mentioned after the drops is appended and found.
  const LobbyChannel& late = state.FindOrAddChannel("late");
  EXPECT_EQ(&late, &state.channels.back());
  EXPECT_EQ(state.FindChannel("c0"), &state.channels[2]);
}

// Each pass that drops old conversations may move only the channels after
// the first one dropped: the thousands of channels mentioned before the
// flood cost it nothing.
TEST(LobbyStateTest, ANewSenderAmongManyChannelsCostsTheSameOnceCapped) {
  const auto flood = [](size_t count) {
    return [count] {
      LobbyState state;
      ChannelsAndNewSender(state, 0, 3 * count);
      for (size_t i = 1; i <= count; ++i) ChannelsAndNewSender(state, i, 0);
    };
  };
  EXPECT_LT(test::CostRatio(flood(1000), flood(10000)), test::kLinearGrowthLimit);
}

TEST(LobbyStateTest, ABareMemberIsAddedButNeverReplacesAStoredOne) {
  LobbyState state;
  state.UpsertBattleMember(Member("bob", -1, -1));
  ASSERT_EQ(state.battleMembers.size(), 1u);
  BattleMember full = Member("bob", 2, 0x00ff00, true);
  full.rank = 3;
  full.skill = 21.5;
  state.UpsertBattleMember(full);
  state.UpsertBattleMember(Member("bob", -1, -1));  // bare: ignored
  EXPECT_EQ(state.battleMembers[0].team, 2);
  BattleMember next = Member("bob", 0, -1);
  next.spectator = true;
  next.handicap = -1;
  state.UpsertBattleMember(next);
  const BattleMember& stored = state.battleMembers[0];
  EXPECT_EQ(stored.team, 0);
  EXPECT_TRUE(stored.spectator);
  EXPECT_FALSE(stored.ready);
  EXPECT_EQ(stored.colour, 0x00ff00);
  EXPECT_EQ(stored.rank, 3);
  EXPECT_DOUBLE_EQ(stored.skill, 21.5);
  EXPECT_EQ(stored.handicap, 0);
  state.UpsertBattleMember(Member("alice", 1, 1));
  state.RemoveBattleMember("bob");
  ASSERT_EQ(state.battleMembers.size(), 1u);
  EXPECT_EQ(state.battleMembers[0].name, "alice");
}

TEST(LobbyStateTest, BattlesAreReplacedWholeById) {
  LobbyState state;
  BattleInfo a;
  a.id = 4;
  a.title = "first";
  a.mapName = "Map";
  state.UpsertBattle(a);
  BattleInfo b;
  b.id = 4;
  b.title = "second";
  state.UpsertBattle(b);
  ASSERT_EQ(state.battles.size(), 1u);
  EXPECT_EQ(state.battles[0].title, "second");
  EXPECT_EQ(state.battles[0].mapName, "");
}

TEST(LobbyStateTest, TheBattleListSelectionStaysInsideTheList) {
  struct Case {
    int selected;
    size_t count;
    int expected;
  };
  for (const Case c : {Case{7, 3, 2}, Case{-1, 3, 0}, Case{1, 3, 1}, Case{2, 0, -1}, Case{-1, 0, -1}}) {
    BattleListModel model;
    model.selected = c.selected;
    model.Assign(BattleList(c.count));
    EXPECT_EQ(model.selected, c.expected) << c.selected << " of " << c.count;
  }
  BattleListModel model;
  model.Assign(BattleList(2));
  model.Assign(model.battles);
  EXPECT_EQ(model.battles.size(), 2u);
  EXPECT_NE(model.At(1), nullptr);
  EXPECT_EQ(model.At(2), nullptr);
  EXPECT_EQ(model.At(-1), nullptr);
}

TEST(LobbyStateTest, StateNamesAndTheProtocolLog) {
  EXPECT_STREQ(SyncStateName(0), "unknown");
  EXPECT_STREQ(SyncStateName(1), "ready");
  EXPECT_STREQ(SyncStateName(4), "missing game/mod");
  EXPECT_STREQ(SyncStateName(5), "partial");
  EXPECT_STREQ(SyncStateName(9), "unknown");

  LobbyState state;
  state.AppendProtocolLog("< TASSERVER", true);
  state.AppendProtocolLog("hello", false);
  ASSERT_EQ(state.protocolLog.size(), 2u);
  EXPECT_EQ(state.protocolLog[0].channel, "server");
  EXPECT_EQ(state.protocolLog[0].author, "server");
  EXPECT_TRUE(state.protocolLog[0].fromServer);
  EXPECT_EQ(state.protocolLog[1].author, "client");
  EXPECT_TRUE(std::regex_match(std::string(state.protocolLog[1].time), std::regex(R"(\d\d:\d\d:\d\d)")));
}

TEST(ServerLineTest, NumbersReadLikeTheStandardConversion) {
  struct Case {
    const char* word;
    bool ok;
    int value;
  };
  for (const Case c :
       {Case{"12", true, 12}, Case{"-7", true, -7}, Case{"+3", true, 3}, Case{" 4", true, 4}, Case{"5abc", true, 5},
        Case{"2147483647", true, 2147483647}, Case{"abc", false, 99}, Case{"", false, 99}, Case{"-", false, 99},
        Case{"2147483648", false, 99}, Case{"-99999999999999999999", false, 99}, Case{"0x10", true, 0}}) {
    int value = 99;
    EXPECT_EQ(ReadIntWord(c.word, value), c.ok) << c.word;
    EXPECT_EQ(value, c.value) << c.word;
  }
}

// The text starts after the words the one table names for the command, as
// the parser parts words, and the one blank or tab that ends the last.
TEST(ServerLineTest, TheTextFollowsTheWordsAsTheParserPartsThem) {
  struct Case {
    const char* line;
    const char* text;
  };
  for (const Case c :
       {Case{"SAID main bob hello  there\t!", "hello  there\t!"},
        Case{"SAIDEX  main   alice\thello there", "hello there"}, Case{"SAID main  bob  hello", " hello"},
        Case{"SAID main bob", ""}, Case{"SAID main bob ", ""}, Case{"SAIDBATTLE bob x", "x"},
        Case{"SERVERMSG  two blanks", " two blanks"}, Case{"JOINFAILED \tmain  full", " full"},
        Case{"DENIED Bad password", "Bad password"}, Case{"RING bob", ""}, Case{"CLIENTS main bob", ""}}) {
    EXPECT_EQ(TextAfterWords(ParseProtocolLine(c.line)), c.text) << c.line;
  }
  EXPECT_EQ(LeastWordsOfTextCommand("SAID"), 3u);
  EXPECT_EQ(LeastWordsOfTextCommand("SAIDPRIVATE"), 2u);
  EXPECT_EQ(LeastWordsOfTextCommand("JOINFAILED"), 1u);
  EXPECT_EQ(LeastWordsOfTextCommand("FAILED"), 0u);
}

// A history keeps the newest kHistoryLines in arrival order, before and after
// it wraps its slots over, and gives everything back when cleared.
TEST(ChatHistoryTest, KeepsTheNewestLinesInOrder) {
  for (const size_t appended :
       {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{63}, size_t{64}, size_t{65}, size_t{129}, kHistoryLines - 1,
        kHistoryLines, kHistoryLines + 1, 2 * kHistoryLines + 37}) {
    ChatHistory history;
    for (size_t i = 0; i < appended; ++i) {
      const ChatMessage line{"main", "bob", "line " + std::to_string(i) + std::string(i % 3 * 10, 'x'), false, "t"};
      if (i % 2 == 0) {
        history.push_back(line);
      } else {
        history.push_back(ChatMessage(line));
      }
    }
    const size_t kept = std::min(appended, kHistoryLines);
    ASSERT_EQ(history.size(), kept) << appended;
    EXPECT_EQ(history.empty(), kept == 0);
    const auto textOf = [](size_t i) { return "line " + std::to_string(i) + std::string(i % 3 * 10, 'x'); };
    size_t at = 0;
    for (const ChatLine& line : history) {
      ASSERT_EQ(line.text, textOf(appended - kept + at)) << appended << " lines, position " << at;
      EXPECT_EQ(&line, &history[at]);
      ++at;
    }
    EXPECT_EQ(at, kept);
    EXPECT_EQ(history.end() - history.begin(), static_cast<std::ptrdiff_t>(kept));
    if (kept > 0) {
      EXPECT_EQ(history.front().text, textOf(appended - kept));
      EXPECT_EQ(history.back().text, textOf(appended - 1));
    }
    history.clear();
    EXPECT_TRUE(history.empty());
    history.push_back(ChatMessage{"main", "bob", "after", false, "t"});
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().text, "after");
  }
}

// A line of the history itself appended again, as its first chunk grows and
// once the history is full, arrives whole.
TEST(ChatHistoryTest, AppendsALineOfItself) {
  ChatHistory history;
  history.push_back(ChatMessage{"main", "bob", std::string(100, 'a'), false, "t"});
  for (size_t i = 1; i < kHistoryLines + 70; ++i) history.push_back(history.front());
  ASSERT_EQ(history.size(), kHistoryLines);
  for (const ChatLine& line : history) ASSERT_EQ(line.text, std::string(100, 'a'));
}

// A line's text is kept whole up to kChatLineBytes; a longer one keeps its
// beginning, never half a character, and says it was cut and how long it
// was, within the same cap.
TEST(ChatHistoryTest, AnOverlongLineIsCutAndSaysSo) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  struct Case {
    const char* what;
    std::string text;
    std::string kept;  // the beginning kept; the whole text when not cut
  };
  const std::string note = " ... [line cut: it was 2049 bytes long]";
  const size_t room = kChatLineBytes - note.size();
  const std::vector<Case> cases = {
      {"short", "hello", "hello"},
      {"exactly the cap", std::string(kChatLineBytes, 'a'), std::string(kChatLineBytes, 'a')},
      {"one byte over", std::string(kChatLineBytes + 1, 'b'), std::string(room, 'b')},
      {"a character across the cut", std::string(room - 1, 'c') + euro + std::string(kChatLineBytes, 'c'),
       std::string(room - 1, 'c')},
  };
  for (const Case& c : cases) {
    ChatHistory history;
    history.push_back(ChatMessage{"main", "bob", c.text, true, "t"});
    const std::string kept(history.back().text);
    EXPECT_LE(kept.size(), kChatLineBytes) << c.what;
    if (c.kept == c.text) {
      EXPECT_EQ(kept, c.text) << c.what;
      continue;
    }
    EXPECT_EQ(kept.substr(0, c.kept.size()), c.kept) << c.what;
    EXPECT_EQ(kept.substr(c.kept.size()), " ... [line cut: it was " + std::to_string(c.text.size()) + " bytes long]")
        << c.what;
    // Cut once: the kept line appended again stays as it is.
    history.push_back(history.back());
    EXPECT_EQ(history.back().text, kept) << c.what;
  }
}

// A flood of server lines of half a megabyte each (2,000 of them once took
// gigabytes) leaves a history of a few megabytes; so do lines under the cap
// that together pass it, which keep the newest in order.
TEST(ChatHistoryTest, AFloodOfLongLinesKeepsAFewMegabytes) {
  LobbyState state;
  const ChatMessage flood{"main", "alice", std::string(512 << 10, 'w'), true, "t"};
  for (int i = 0; i < 2000; ++i) {
    state.AppendChatMessage(flood);
    // The log's lines are past the cap too, but shorter: copying half a
    // megabyte for each would only slow the test.
    state.AppendProtocolLog("SAID main alice " + flood.text.substr(0, 2 * kChatLineBytes), true);
  }
  const LobbyChannel& main = *state.FindChannel("main");
  for (const ChatHistory* history : {&main.messages, static_cast<const ChatHistory*>(&state.protocolLog)}) {
    EXPECT_LE(history->Bytes(), kHistoryBytes);
    EXPECT_GT(history->Bytes(), kHistoryBytes / 2);
    EXPECT_THAT(history->back().text, ::testing::EndsWith(" bytes long]"));
    size_t text = 0;
    for (const ChatLine& line : *history) {
      ASSERT_LE(line.text.size(), kChatLineBytes);
      text += sizeof(ChatLine) + line.text.size();
    }
    EXPECT_GE(history->Bytes(), text) << "what the lines hold is counted";
  }
  EXPECT_EQ(main.messages.Appended(), 2000u);

  ChatHistory history;
  const size_t lines = 3 * kHistoryBytes / kChatLineBytes;
  for (size_t i = 0; i < lines; ++i)
    history.push_back(ChatMessage{"main", "bob", std::to_string(i) + std::string(kChatLineBytes - 8, 'x'), false, "t"});
  EXPECT_LE(history.Bytes(), kHistoryBytes);
  ASSERT_LT(history.size(), lines / 2);
  ASSERT_GT(history.size(), lines / 4);
  for (size_t at = 0; at < history.size(); ++at)
    ASSERT_EQ(history[at].text.substr(0, history[at].text.find('x')), std::to_string(lines - history.size() + at));
  // Short lines fill the slots the long ones left, up to the line cap.
  for (size_t i = 0; i < kHistoryLines; ++i) history.push_back(ChatMessage{"main", "bob", "short", false, "t"});
  EXPECT_EQ(history.size(), kHistoryLines);
  EXPECT_EQ(history.front().text, "short");
  EXPECT_LE(history.Bytes(), kHistoryBytes);
}

// A conversation or channel of a line or two holds room for about as many,
// not a chunk of lines: a flood of new names stays cheap. Longer histories
// still grow a chunk at a time up to the cap.
TEST(ChatHistoryTest, AShortHistoryHoldsLittle) {
  struct Case {
    size_t lines;
    size_t most;  // the most slots it may hold
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 8}, Case{64, 64}, Case{65, 128},
                       Case{kHistoryLines, kHistoryLines + 64}, Case{3 * kHistoryLines, kHistoryLines + 64}}) {
    ChatHistory history;
    for (size_t i = 0; i < c.lines; ++i) history.push_back(ChatMessage{"pm:bob", "bob", "hi", false, "t"});
    EXPECT_GE(history.capacity(), history.size()) << c.lines;
    EXPECT_LE(history.capacity(), c.most) << c.lines;
  }
  LobbyState state;
  for (int i = 0; i < 50; ++i) state.AppendChatMessage(ChatMessage{"pm:u" + std::to_string(i), "u", "hi", false, "t"});
  state.AddChannelMember("quiet", "bob");
  ASSERT_EQ(state.channels.size(), 51u);
  for (const LobbyChannel& channel : state.channels) {
    const size_t lines = channel.name == "quiet" ? 0u : 1u;
    EXPECT_EQ(channel.messages.size(), lines) << channel.name;
    EXPECT_EQ(channel.messages.capacity(), lines) << channel.name;
  }
}

// Lines that leave take their slots along once a chunk of them has gone, and
// a history emptied holds nothing: a conversation cut to a few lines by the
// chat's bound holds a few lines.
TEST(ChatHistoryTest, LinesThatLeaveTakeTheirMemoryAlong) {
  ChatHistory history;
  for (size_t i = 0; i < kHistoryLines; ++i)
    history.push_back(ChatMessage{"main", "bob", "line " + std::to_string(i) + std::string(40, 'x'), false, "t"});
  const size_t full = history.Bytes();
  EXPECT_GE(full, kHistoryLines * (sizeof(ChatLine) + 40));
  history.DropOldest(kHistoryLines - 10);
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history.front().text, "line " + std::to_string(kHistoryLines - 10) + std::string(40, 'x'));
  EXPECT_LE(history.capacity(), 10u + 2 * 32);
  EXPECT_LT(history.Bytes(), full / 100);
  EXPECT_EQ(history.Appended(), kHistoryLines) << "the count of lines appended goes on";
  history.DropOldest(20);
  EXPECT_TRUE(history.empty());
  EXPECT_EQ(history.Bytes(), 0u);
  EXPECT_EQ(history.capacity(), 0u);
  history.push_back(ChatMessage{"main", "bob", "again", false, "t"});
  EXPECT_EQ(history.Appended(), kHistoryLines + 1);
  EXPECT_EQ(history.front().text, "again");
}

// A full history that keeps flowing holds its texts in blocks that come
// and go whole: a day's chat holds what the newest lines hold, in a few
// dozen blocks, and the lines read back as they came.
TEST(ChatHistoryTest, AFlowingHistoryKeepsItsTextsInAFewBlocks) {
  ChatHistory history;
  const auto textOf = [](size_t i) { return "line " + std::to_string(i) + " " + std::string(i % 90, 'x'); };
  const size_t lines = 5 * kHistoryLines + 123;
  for (size_t i = 0; i < lines; ++i)
    history.push_back(ChatMessage{"main", "player" + std::to_string(i % 50), textOf(i), false, "12:00:00"});
  ASSERT_EQ(history.size(), kHistoryLines);
  size_t texts = 0;
  for (size_t at = 0; at < history.size(); ++at) {
    const ChatLine& line = history[at];
    ASSERT_EQ(line.text, textOf(lines - kHistoryLines + at));
    ASSERT_EQ(line.author, "player" + std::to_string((lines - kHistoryLines + at) % 50));
    texts += line.channel.size() + line.author.size() + line.text.size() + line.time.size();
  }
  EXPECT_GE(history.TextBlockBytes(), texts);
  EXPECT_LE(history.TextBlockBytes(), texts + texts / 4 + 2 * TextBlocks::kLargestBlock);
  // Cut to a few lines, it holds a few blocks at most.
  history.DropOldest(kHistoryLines - 5);
  EXPECT_LE(history.TextBlockBytes(), 2 * TextBlocks::kLargestBlock);
  EXPECT_EQ(history.back().text, textOf(lines - 1));
}

TEST(ChatRulesTest, BattleChannels) {
  EXPECT_TRUE(IsBattleChatChannel("battle"));
  EXPECT_TRUE(IsBattleChatChannel("__battle__42"));
  EXPECT_FALSE(IsBattleChatChannel("Battle"));
  EXPECT_FALSE(IsBattleChatChannel("x__battle__"));
}

TEST(ChatRulesTest, ARingNeedsARingWordAndTheOwnName) {
  struct Case {
    const char* text;
    const char* ownKey;
    bool rings;
  };
  for (const Case c :
       {Case{"Ring bob!", "bob", true}, Case{"bob ring!", "bob", false}, Case{"bobring", "bob", false},
        Case{"!ring BOB", "bob", true}, Case{"hey bob, rang? you", "bob", true}, Case{"bob rings-ringing", "bob", true},
        Case{"ring b0b", "bob", false}, Case{"ring bob2", "bob", false}, Case{"ring", "ring", true},
        Case{"rang", "ring", false}, Case{"ring bob", "", false},
        Case{"ring\xc3\xa9"
             "bob",
             "bob", true},
        Case{"rung !bob!", "bob", true}}) {
    EXPECT_EQ(IsRingMention(c.text, c.ownKey), c.rings) << c.text << " / " << c.ownKey;
  }
}

TEST(BattleListModelTest, AssignChangedCopiesOneBattleOrTheWholeList) {
  BattleList list(3);
  for (int i = 0; i < 3; ++i) list[static_cast<size_t>(i)].id = 10 + i;
  BattleListModel model;
  model.Assign(list);
  // One battle changed, or one appended: only that one is copied.
  list[1].title = "changed";
  list[2].title = "stale";  // not said to have changed
  model.AssignChanged(list, 1);
  EXPECT_EQ(model.battles[1].title, "changed");
  EXPECT_EQ(model.battles[2].title, "");
  list.push_back(BattleInfo{});
  list.back().id = 13;
  model.selected = 9;
  model.AssignChanged(list, 3);
  ASSERT_EQ(model.battles.size(), 4u);
  EXPECT_EQ(model.battles[3].id, 13);
  EXPECT_EQ(model.selected, 3);
  // A copy whose size or whose battle at the index does not fit copies
  // everything (what else changed is the caller's to say: no walk).
  list.erase(list.begin());
  model.AssignChanged(list, 0);
  ASSERT_EQ(model.battles.size(), 3u);
  EXPECT_EQ(model.battles[1].title, "stale");
  list[0].id = 99;
  list[2].title = "x";
  model.AssignChanged(list, 0);
  EXPECT_EQ(model.battles[0].id, 99);
  EXPECT_EQ(model.battles[2].title, "x");
  list.clear();
  model.AssignChanged(list, 0);
  EXPECT_TRUE(model.battles.empty());
  EXPECT_EQ(model.selected, -1);
}

// A closed battle's place is taken by the last one, in the state and in the
// copy alike; the selection follows its battle; the order of arrival stays
// known.
TEST(BattleListModelTest, RemovalMovesTheLastBattleAndTheSelectionFollows) {
  LobbyState state;
  BattleListModel model;
  for (int id : {1, 2, 3, 4}) {
    BattleInfo battle;
    battle.id = id;
    battle.founder = "host" + std::to_string(id);
    state.UpsertBattle(battle);
  }
  model.Assign(state.battles);
  ASSERT_TRUE(model.SelectId(4));
  size_t position = state.RemoveBattle(2);
  EXPECT_EQ(position, 1u);
  model.Removed(state.battles, position, 2);
  auto ids = [](const BattleList& battles) {
    std::vector<int> out;
    for (const BattleInfo& b : battles) out.push_back(b.id);
    return out;
  };
  EXPECT_EQ(ids(state.battles), (std::vector<int>{1, 4, 3}));
  EXPECT_EQ(ids(model.battles), ids(state.battles));
  EXPECT_EQ(model.SelectedId(), 4);
  EXPECT_EQ(model.selected, 1);
  EXPECT_LT(state.battles[0].arrival, state.battles[2].arrival);
  EXPECT_LT(state.battles[2].arrival, state.battles[1].arrival);
  // The index follows: ids and founders still find their battles.
  EXPECT_EQ(state.BattlePosition(3), 2u);
  EXPECT_EQ(state.FounderBattlePosition("host4"), 1u);
  EXPECT_EQ(state.FounderBattlePosition("host2"), state.battles.size());
  EXPECT_EQ(state.RemoveBattle(2), LobbyState::kNotListed);
  // The selected battle itself goes: nothing is selected.
  position = state.RemoveBattle(4);
  model.Removed(state.battles, position, 4);
  EXPECT_EQ(ids(model.battles), (std::vector<int>{1, 3}));
  EXPECT_EQ(model.selected, -1);
  // A copy that does not fit is made again whole.
  BattleListModel stale;
  stale.Assign({});
  stale.Removed(state.battles, 0, 1);
  EXPECT_EQ(ids(stale.battles), ids(state.battles));
  // Script tags go to the copy's battle without copying the battle.
  EXPECT_TRUE(model.SetScriptTags(1, 3, {{"game/modoptions/a", "1"}}));
  EXPECT_EQ(model.battles[1].scriptTags.at("game/modoptions/a"), "1");
  EXPECT_FALSE(model.SetScriptTags(0, 3, {{"game/modoptions/b", "1"}}));
}

TEST(BattleListModelTest, TheSelectionFollowsItsBattleNotItsRow) {
  auto list = [](std::vector<int> ids) {
    BattleList battles(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) battles[i].id = ids[i];
    return battles;
  };
  BattleListModel model;
  model.Assign(list({1, 2, 3}));
  EXPECT_EQ(model.SelectedId(), 1);  // nothing chosen: the first row
  EXPECT_TRUE(model.SelectId(3));
  EXPECT_FALSE(model.SelectId(9));
  EXPECT_EQ(model.SelectedId(), 3);
  struct Step {
    std::vector<int> ids;
    int selectedId;
  };
  for (const Step& s : {Step{{3, 1, 2}, 3}, Step{{1, 2}, -1}, Step{{1, 2, 4}, -1}, Step{{4, 3}, 3}}) {
    model.Assign(list(s.ids));
    EXPECT_EQ(model.SelectedId(), s.selectedId);
    if (s.selectedId < 0) {
      EXPECT_EQ(model.selected, -1);
    }
  }
  // A row written directly counts as chosen and is followed from then on.
  ASSERT_EQ(model.selected, 1);
  model.selected = 0;
  model.Assign(list({5, 4}));
  EXPECT_EQ(model.SelectedId(), 5);
  model.Assign(list({4, 5}));
  EXPECT_EQ(model.selected, 1);
  // An emptied list forgets the choice; the next list selects its first row.
  model.Assign({});
  model.Assign(list({7, 8}));
  EXPECT_EQ(model.SelectedId(), 7);
}

TEST(UserBattleMapTest, UsersAreFoundByBattleAndByName) {
  UserBattleMap map;
  map.Set("alice", 1);
  map.Set("bob", 1);
  map.Set("carol", 2);
  map.Set("alice", 1);
  EXPECT_EQ(map.UsersIn(1), (std::vector<std::string>{"alice", "bob"}));
  map.Set("alice", 2);
  EXPECT_EQ(map.BattleOf("alice"), 2);
  EXPECT_EQ(map.UsersIn(1), std::vector<std::string>{"bob"});
  EXPECT_EQ(map.UsersIn(2), (std::vector<std::string>{"carol", "alice"}));
  EXPECT_TRUE(map.Erase("bob"));
  EXPECT_FALSE(map.Erase("bob"));
  EXPECT_TRUE(map.UsersIn(1).empty());
  EXPECT_EQ(map.BattleOf("bob"), -1);
  map.Set("dave", 3);
  map.EraseBattle(2);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_FALSE(map.Contains("carol"));
  EXPECT_EQ(map.UsersIn(3), std::vector<std::string>{"dave"});
  size_t seen = 0;
  for (const auto& [user, id] : map) seen += user == "dave" && id == 3;
  EXPECT_EQ(seen, 1u);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_TRUE(map.UsersIn(3).empty());
}

TEST(UserBattleMapTest, PlayerAndSpectatorCountsFollowMovesAndStatus) {
  UserBattleMap map;
  map.SetSpectator("spec", true);  // known before it enters any battle
  for (const char* user : {"a", "b", "spec"}) map.Set(user, 1);
  auto counts = [&](int id) {
    const UserBattleMap::Counts c = map.CountsIn(id);
    return std::make_pair(c.players, c.spectators);
  };
  EXPECT_EQ(counts(1), std::make_pair(2, 1));
  map.SetSpectator("a", true);
  map.SetSpectator("a", true);  // no change counts once
  EXPECT_EQ(counts(1), std::make_pair(1, 2));
  map.Set("a", 2);
  EXPECT_EQ(counts(1), std::make_pair(1, 1));
  EXPECT_EQ(counts(2), std::make_pair(0, 1));
  map.SetSpectator("a", false);
  EXPECT_EQ(counts(2), std::make_pair(1, 0));
  map.Erase("b");
  EXPECT_EQ(counts(1), std::make_pair(0, 1));
  map.EraseBattle(1);
  EXPECT_EQ(counts(1), std::make_pair(0, 0));
}

TEST(UserBattleMapTest, UsersWhoseStatusWasNeverHeardAreCountedApart) {
  UserBattleMap map;
  for (const char* user : {"host", "a", "b"}) map.Set(user, 1);
  auto unknown = [&] { return map.CountsIn(1).unknown; };
  EXPECT_EQ(unknown(), 3);
  map.SetSpectator("a", false);  // a player's status heard: no longer unknown
  EXPECT_EQ(unknown(), 2);
  EXPECT_EQ(map.CountsIn(1).players, 3);
  map.SetSpectator("b", true);
  EXPECT_EQ(unknown(), 1);
  EXPECT_EQ(map.CountsIn(1).spectators, 1);
  map.Erase("host");
  EXPECT_EQ(unknown(), 0);
  map.Set("b", 2);  // the heard status moves with the user
  EXPECT_EQ(map.CountsIn(2).unknown, 0);
  EXPECT_EQ(map.CountsIn(2).spectators, 1);
}

// Tens of thousands of names come and go; order and lookups must hold
// through the holes and their squeezing out.
TEST(IndexedListTest, OrderAndLookupsHoldThroughRemovalsAndCompaction) {
  IndexedList<LobbyUser, true> list;
  for (int i = 0; i < 1000; ++i) list.push_back(User("u" + std::to_string(i), "", false, false, i % 8));
  for (int i = 0; i < 1000; i += 3) EXPECT_TRUE(list.Erase("u" + std::to_string(i)));
  EXPECT_FALSE(list.Erase("u0"));
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i)
    if (i % 3 != 0) expected.push_back("u" + std::to_string(i));
  std::vector<std::string> names;
  for (const LobbyUser& user : list) names.push_back(user.name);
  EXPECT_EQ(names, expected);
  ASSERT_EQ(list.size(), expected.size());
  EXPECT_EQ(list[0].name, "u1");
  EXPECT_EQ(list[expected.size() - 1].name, "u998");
  ASSERT_NE(list.Find("u500"), nullptr);
  EXPECT_EQ(list.Find("u500")->rank, 4);
  EXPECT_EQ(list.Find("u501"), nullptr);

  // A name already listed is replaced in place, not appended.
  list.push_back(User("u1", "new", false, false, 7));
  EXPECT_EQ(list.size(), expected.size());
  EXPECT_EQ(list[0].info, "new");

  // Name keys, in order of arrival.
  list.push_back(User("[AB]x", "", false, false, 1));
  list.push_back(User("ab_x", "", false, false, 2));
  EXPECT_EQ(list.NamesWithKey(NormalizeName("abx")), (std::vector<std::string>{"[AB]x", "ab_x"}));
  list.Erase("[AB]x");
  EXPECT_EQ(list.NamesWithKey(NormalizeName("abx")), std::vector<std::string>{"ab_x"});
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.NamesWithKey(NormalizeName("abx")).empty());
}

namespace {

// Past its first chunk the list never moves an element: what a login burst
// adds costs a chunk, not a copy of everything held. Order, index access,
// shrinking across chunk borders, copies and moves hold.
TEST(ChunkedListTest, ElementsStayWhereTheyAreAsTheListGrows) {
  ChunkedList<std::string, 64> list;
  for (int i = 0; i < 64; ++i) list.push_back("v" + std::to_string(i));
  const std::string* first = &list[0];
  const std::string* last = &list[63];
  for (int i = 64; i < 70000; ++i) list.push_back("v" + std::to_string(i));
  EXPECT_EQ(&list[0], first);
  EXPECT_EQ(&list[63], last);
  ASSERT_EQ(list.size(), 70000u);
  for (size_t i : {size_t{0}, size_t{63}, size_t{64}, size_t{65535}, size_t{65536}, size_t{69999}})
    EXPECT_EQ(list[i], "v" + std::to_string(i));
  EXPECT_EQ(list.back(), "v69999");

  list.Shrink(129);  // into the third chunk
  ASSERT_EQ(list.size(), 129u);
  EXPECT_EQ(list.back(), "v128");
  list.push_back("again");
  EXPECT_EQ(list[129], "again");
  list.Shrink(500);  // never grows
  EXPECT_EQ(list.size(), 130u);

  const ChunkedList<std::string, 64> copy = list;
  list[0] = "changed";
  EXPECT_EQ(copy[0], "v0");
  ChunkedList<std::string, 64> moved = std::move(list);
  EXPECT_EQ(moved.size(), 130u);
  EXPECT_TRUE(list.empty());  // NOLINT(bugprone-use-after-move): a moved list is empty
  list.push_back("fresh");
  EXPECT_EQ(list[0], "fresh");
  moved.clear();
  EXPECT_TRUE(moved.empty());
}

// The indexed list over many chunks: holes squeezed out across chunk borders
// keep order and positions.
TEST(IndexedListTest, OrderHoldsAcrossChunks) {
  IndexedList<std::string> list;
  for (int i = 0; i < 5000; ++i) list.push_back("n" + std::to_string(i));
  for (int i = 0; i < 5000; i += 3) list.Erase("n" + std::to_string(i));
  std::vector<std::string> expected;
  for (int i = 0; i < 5000; ++i)
    if (i % 3 != 0) expected.push_back("n" + std::to_string(i));
  EXPECT_EQ(list.ToVector(), expected);
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i : {size_t{0}, size_t{1023}, size_t{1024}, expected.size() - 1}) EXPECT_EQ(list[i], expected[i]);
  EXPECT_TRUE(list.Contains("n4999"));
  EXPECT_FALSE(list.Contains("n4998"));
}

}  // namespace
