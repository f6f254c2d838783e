// The ring's order holds however its items come and go: appended at the
// back, put before the oldest, leaving from either end, across its growth
// and its wrap round the slots.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/core/ring_buffer.h"

namespace {

std::vector<std::string> Items(const RingBuffer<std::string>& ring) {
  std::vector<std::string> items;
  for (size_t i = 0; i < ring.size(); ++i) items.push_back(ring[i]);
  return items;
}

}  // namespace

TEST(RingBuffer, KeepsTheOrderOfADequeWhateverTheMoves) {
  // Each case a script: b append, f put before the oldest, p the oldest
  // leaves, q the newest leaves; run against a deque doing the same.
  const std::vector<std::string> scripts = {
      "bbbbbbbbbbb",          // grows past its first slots
      "fffffffffff",          // the same from the front
      "bfbfbfbfbfbfbfbfbfb",  // both ends through the growth
      "bbbbbppppbbbbbbbbff",  // wrapped round, then full, then in front
      "bbbbbbbbqqqffffff",    // the newest gone, its slots taken from the front
      "fpqbpq",               // empty again between
      "qpbq",                 // leaving an empty ring changes nothing
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    RingBuffer<std::string> ring;
    std::deque<std::string> expected;
    int next = 0;
    for (const char step : script) {
      const std::string item = "item" + std::to_string(next++);
      switch (step) {
        case 'b':
          ring.push_back(item);
          expected.push_back(item);
          break;
        case 'f':
          ring.push_front(item);
          expected.push_front(item);
          break;
        case 'p':
          ring.pop_front();
          if (!expected.empty()) expected.pop_front();
          break;
        case 'q':
          ring.pop_back();
          if (!expected.empty()) expected.pop_back();
          break;
      }
      ASSERT_EQ(Items(ring), std::vector<std::string>(expected.begin(), expected.end()));
      if (!expected.empty()) {
        EXPECT_EQ(ring.front(), expected.front());
        EXPECT_EQ(ring.back(), expected.back());
      }
    }
  }
}
