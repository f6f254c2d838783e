// The pacing of the lines the client sends on its own under the server's
// flood limit.

#include "lobby/session/send_pacer.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/flood_window.h"

using namespace palvestrine;

using test::MostInAnyWindow;

// A burst of 5,000 requests of 24 bytes offered every millisecond, with the
// player's own lines of 480 bytes every 2 s beside them: every window of
// 10 s holds at most the paced budget and the player's lines, and the
// requests still all go out, at the budget's pace.
TEST(SendPacerTest, PacedLinesKeepEveryWindowUnderTheBudget) {
  SendPacer pacer(10000, 10000);
  std::vector<std::pair<int64_t, size_t>> writes;
  size_t waiting = 5000;
  int64_t now = 0;
  for (; waiting > 0 && now < 400000; ++now) {
    if (now % 2000 == 0) {
      pacer.Wrote(now, 480);
      writes.emplace_back(now, 480);
    }
    while (waiting > 0 && pacer.Allows(now, 24)) {
      pacer.Wrote(now, 24);
      writes.emplace_back(now, 24);
      --waiting;
    }
  }
  EXPECT_EQ(waiting, 0u);
  EXPECT_LE(MostInAnyWindow(writes, 10000), 10000u + 6 * 480);
  // 120,000 bytes at less than 10,000 a window: more than eleven windows.
  EXPECT_GE(now, 110000);
}

TEST(SendPacerTest, AWindowEmptiesAsItsBytesGrowOld) {
  SendPacer pacer(10000, 100);
  EXPECT_TRUE(pacer.Allows(0, 500)) << "a line longer than the budget goes out alone";
  pacer.Wrote(0, 60);
  EXPECT_TRUE(pacer.Allows(5000, 40));
  EXPECT_FALSE(pacer.Allows(5000, 41));
  EXPECT_EQ(pacer.WindowBytes(9999), 60u);
  EXPECT_EQ(pacer.WindowBytes(11000), 0u);
  EXPECT_TRUE(pacer.Allows(11000, 100));
}
