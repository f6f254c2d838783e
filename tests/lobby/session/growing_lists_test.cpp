// The session's lists and name indexes grow a piece at a time; whatever size
// they pass through, around the powers of two where a vector or a hash table
// would move everything, they keep their contents, order and lookups.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/session/chunked_list.h"
#include "lobby/session/growing_map.h"
#include "lobby/session/indexed_list.h"
#include "lobby/session/lobby_state.h"

namespace palvestrine {
namespace {

// Sizes on and beside the points where the tables double.
const std::vector<size_t> kSizes = {1, 7, 8, 9, 15, 16, 17, 1023, 1024, 1025, 4095, 4096, 4097, 16383, 16384, 16385};

std::string Name(size_t i) { return "user" + std::to_string(i); }

TEST(GrowingMapTest, EntriesStayFoundAndInPlaceAcrossGrowth) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    GrowingMap<std::string, size_t> map;
    for (size_t i = 0; i < n; ++i) {
      const auto [value, added] = map.Emplace(Name(i), i);
      ASSERT_TRUE(added);
      ASSERT_EQ(*value, i);
    }
    const size_t* first = map.Find(Name(0));
    ASSERT_EQ(map.size(), n);
    // One more pushes the table past its size: the first entry stays put.
    map.Emplace("extra", 999999);
    EXPECT_EQ(map.Find(Name(0)), first);
    for (size_t i = 0; i < n; ++i) ASSERT_NE(map.Find(Name(i)), nullptr) << i;
    EXPECT_EQ(*map.Find(Name(n - 1)), n - 1);
    EXPECT_EQ(map.Find(Name(n)), nullptr);

    // A key already there keeps its value.
    EXPECT_FALSE(map.Emplace(Name(0), 5).second);
    EXPECT_EQ(*map.Find(Name(0)), 0u);

    // Erasing in the middle leaves the others found.
    size_t erased = 0;
    for (size_t i = 1; i < n; i += 3, ++erased) EXPECT_TRUE(map.Erase(Name(i)));
    EXPECT_FALSE(map.Erase(Name(1)));
    EXPECT_EQ(map.size(), n + 1 - erased);
    for (size_t i = 0; i < n; ++i) {
      const size_t* value = map.Find(Name(i));
      if (i % 3 == 1) {
        EXPECT_EQ(value, nullptr) << i;
      } else {
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(*value, i);
      }
    }
    // And they may come back.
    map[Name(1)] = 77;
    EXPECT_EQ(*map.Find(Name(1)), 77u);
  }
}

// Ids that all share their low bits (a server may number its battles so)
// are told apart all the same.
TEST(GrowingMapTest, KeysSharingTheirLowBitsAreAllFound) {
  GrowingMap<int, size_t> map;
  for (int i = 0; i < 5000; ++i) map.Emplace(i * 65536, static_cast<size_t>(i));
  ASSERT_EQ(map.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const size_t* value = map.Find(i * 65536);
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(*value, static_cast<size_t>(i));
  }
  EXPECT_EQ(map.Find(1), nullptr);
  EXPECT_EQ(map.Find(-65536), nullptr);
}

TEST(GrowingMapTest, CopiesAndMovesKeepEveryEntry) {
  GrowingMap<std::string, size_t> map;
  for (size_t i = 0; i < 3000; ++i) map.Emplace(Name(i), i);
  GrowingMap<std::string, size_t> copy = map;
  map[Name(5)] = 1;
  EXPECT_EQ(*copy.Find(Name(5)), 5u);
  GrowingMap<std::string, size_t> moved = std::move(map);
  EXPECT_EQ(moved.size(), 3000u);
  EXPECT_EQ(*moved.Find(Name(5)), 1u);
  EXPECT_TRUE(map.empty());  // NOLINT(bugprone-use-after-move): a moved map is empty
  EXPECT_EQ(map.Find(Name(5)), nullptr);
  map.Emplace("fresh", 1);
  EXPECT_EQ(map.size(), 1u);
  copy = moved;
  EXPECT_EQ(copy.size(), 3000u);
  size_t sum = 0;
  copy.ForEach([&sum](const std::string&, size_t value) { sum += value; });
  EXPECT_EQ(sum, 2999u * 3000u / 2 - 5 + 1);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.Find(Name(0)), nullptr);
  copy.Emplace(Name(0), 3);
  EXPECT_EQ(*copy.Find(Name(0)), 3u);
}

TEST(IndexedListTest, OrderAndLookupsHoldAcrossGrowth) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    IndexedList<LobbyUser, true> list;
    for (size_t i = 0; i < n; ++i) list.push_back(LobbyUser{Name(i), "", false, false, static_cast<int>(i % 8)});
    ASSERT_EQ(list.size(), n);
    for (size_t i = n / 3; i < n; i += 5) ASSERT_TRUE(list.Erase(Name(i)));
    list.push_back(LobbyUser{"late", "", false, false, 1});
    std::vector<std::string> expected;
    for (size_t i = 0; i < n; ++i)
      if (i < n / 3 || (i - n / 3) % 5 != 0) expected.push_back(Name(i));
    expected.push_back("late");
    std::vector<std::string> names;
    for (const LobbyUser& user : list) names.push_back(user.name);
    EXPECT_EQ(names, expected);
    for (const std::string& name : expected) ASSERT_TRUE(list.Contains(name)) << name;
    EXPECT_EQ(list.NamesWithKey(NormalizeName("late")), std::vector<std::string>{"late"});
    EXPECT_EQ(list[expected.size() - 1].name, "late");
    EXPECT_FALSE(list.Contains(Name(n / 3)));
  }
}

// Battles open past chunk borders and close from the middle: each is found
// by id and by founder, and the order of arrival holds.
TEST(BattleListTest, BattlesStayFoundAcrossGrowthAndCloses) {
  for (size_t n : kSizes) {
    SCOPED_TRACE(n);
    LobbyState state;
    for (size_t i = 0; i < n; ++i) {
      BattleInfo battle;
      battle.id = static_cast<int>(i) * 1024 + 7;
      battle.founder = Name(i);
      state.UpsertBattle(battle);
    }
    ASSERT_EQ(state.battles.size(), n);
    for (size_t i = n / 2; i < n; i += 4)
      ASSERT_NE(state.RemoveBattle(static_cast<int>(i) * 1024 + 7), LobbyState::kNotListed);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
      const int id = static_cast<int>(i) * 1024 + 7;
      const bool closed = i >= n / 2 && (i - n / 2) % 4 == 0;
      BattleInfo* battle = state.FindBattle(id);
      EXPECT_EQ(battle == nullptr, closed) << i;
      EXPECT_EQ(state.FounderBattlePosition(Name(i)) < state.battles.size(), !closed) << i;
      if (battle) {
        EXPECT_EQ(battle->founder, Name(i));
        ++kept;
      }
    }
    EXPECT_EQ(state.battles.size(), kept);
    // The order of arrival, whatever places the closes moved battles to.
    std::vector<uint64_t> arrivals;
    for (const BattleInfo& battle : state.battles) arrivals.push_back(battle.arrival);
    std::sort(arrivals.begin(), arrivals.end());
    EXPECT_EQ(std::adjacent_find(arrivals.begin(), arrivals.end()), arrivals.end());
  }
}

// Other code may write the list itself, keeping its size: the index follows
// what is listed, not what it saw last.
BattleInfo Listed(int id) {
  BattleInfo battle;
  battle.id = id;
  battle.founder = "host" + std::to_string(id);
  return battle;
}

TEST(BattleListTest, ABattleListWrittenDirectlyIsFoundAsWritten) {
  LobbyState state;
  for (int id : {3, 4}) state.UpsertBattle(Listed(id));
  ASSERT_NE(state.FindBattle(3), nullptr);
  const std::vector<std::function<void(BattleList&)>> writes = {
      [](BattleList& list) {  // cleared and refilled to the same size
        list.clear();
        for (int id : {8, 9}) list.push_back(Listed(id));
      },
      [](BattleList& list) {  // one replaced by removing and appending
        list.pop_back();
        list.push_back(Listed(11));
      },
      [](BattleList& list) {  // assigned from another list
        BattleList other;
        for (int id : {20, 21}) other.push_back(Listed(id));
        list = other;
      },
  };
  for (size_t w = 0; w < writes.size(); ++w) {
    SCOPED_TRACE(w);
    writes[w](state.battles);
    for (const BattleInfo& battle : state.battles) {
      const BattleInfo* found = state.FindBattle(battle.id);
      ASSERT_NE(found, nullptr) << battle.id;
      EXPECT_EQ(found->founder, battle.founder);
      EXPECT_LT(state.FounderBattlePosition(battle.founder), state.battles.size());
    }
    for (int gone : {3, 4, 9}) {
      const bool listed = std::any_of(state.battles.begin(), state.battles.end(),
                                      [gone](const BattleInfo& battle) { return battle.id == gone; });
      if (!listed) {
        EXPECT_EQ(state.FindBattle(gone), nullptr) << gone;
      }
    }
  }
}

TEST(ChunkedListTest, ReadsAndEditsAsAVectorDoes) {
  ChunkedList<int, 4> list = {5, 3, 9, 1, 7, 2, 8};
  std::sort(list.begin(), list.end());
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2, 3, 5, 7, 8, 9}));
  EXPECT_EQ(list.front(), 1);
  EXPECT_EQ(*(list.end() - 1), 9);
  const auto at = list.erase(list.begin() + 2);
  EXPECT_EQ(*at, 5);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2, 5, 7, 8, 9}));
  list.pop_back();
  list.resize(8);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2, 5, 7, 8, 0, 0, 0}));
  list.resize(2);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{1, 2}));
  EXPECT_EQ(ChunkedList<int>(3).size(), 3u);

  // Every change of the elements listed gives a shape no list had before;
  // reading and assigning an element in place keep it.
  std::vector<uint64_t> shapes = {list.Shape()};
  list[0] = 4;
  EXPECT_EQ(list.Shape(), shapes.back());
  const std::vector<std::function<void()>> changes = {
      [&] { list.push_back(6); },
      [&] { list.pop_back(); },
      [&] { list.resize(5); },
      [&] { list.erase(list.begin()); },
      [&] { list.clear(); },
      [&] { list = ChunkedList<int, 4>{1}; },
      [&] { list = ChunkedList<int, 4>(list); },
  };
  for (const auto& change : changes) {
    change();
    shapes.push_back(list.Shape());
  }
  ChunkedList<int, 4> other = {1};
  shapes.push_back(other.Shape());
  std::sort(shapes.begin(), shapes.end());
  EXPECT_EQ(std::adjacent_find(shapes.begin(), shapes.end()), shapes.end());
}

}  // namespace
}  // namespace palvestrine
