// The flood pump's time: a share of the wall clock between calls, within a
// floor and a ceiling, so that slow frames do not slow the work down.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/core/wall_clock_budget.h"

namespace {

using std::chrono::milliseconds;

// Half the gap within 8..30 ms; with a share of slow frames' intervals as
// their ceiling (a tenth, at most 100 ms), frames at a high rate keep the
// fixed ceiling and frames far apart get that share of the gap.
TEST(WallClockBudgetTest, EachCallGetsItsShareOfTheTimeSinceTheLastOne) {
  struct Row {
    std::string what;
    double slowShare;
    int gapMs;
    int allowanceMs;
  } rows[] = {
      {"frames at 120 per second get the floor", 0.0, 8, 8},
      {"frames at 30 per second: half of 33 ms", 0.0, 33, 16},
      {"frames at 3 per second get the ceiling, not 8 ms", 0.0, 333, 30},
      {"a clock that did not move gets the floor", 0.0, 0, 8},
      {"frames at 1 per second still get the ceiling", 0.0, 1000, 30},
      {"slow share: frames at 120 per second get the floor", 0.1, 8, 8},
      {"slow share: frames at 3 per second get a tenth of 333 ms", 0.1, 333, 33},
      {"slow share: frames at 5 per second keep the ceiling", 0.1, 200, 30},
      {"slow share: frames at 2 per second get a tenth of 500 ms", 0.1, 500, 50},
      {"slow share: frames at 1 per second get a tenth of the second", 0.1, 1000, 100},
      {"slow share: after a stall of 5 s no more than the longest", 0.1, 5000, 100},
      {"slow share: a clock that did not move gets the floor", 0.1, 0, 8},
  };
  for (const Row& row : rows) {
    WallClockBudget budget(0.5, milliseconds(8), milliseconds(30), row.slowShare, milliseconds(100));
    const auto start = WallClockBudget::Clock::time_point(std::chrono::seconds(100));
    EXPECT_EQ(budget.Allowance(start), milliseconds(8)) << row.what << ": the first call";
    const auto allowance = budget.Allowance(start + milliseconds(row.gapMs));
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(allowance).count(), row.allowanceMs) << row.what;
  }
}

TEST(WallClockBudgetTest, ThreeFramesASecondStillSpendAboutATenthOfEachSecond) {
  WallClockBudget budget(0.5, milliseconds(8), milliseconds(30));
  auto now = WallClockBudget::Clock::time_point(std::chrono::seconds(1));
  budget.Allowance(now);
  WallClockBudget::Clock::duration total{};
  for (int frame = 0; frame < 3; ++frame) {
    now += milliseconds(333);
    total += budget.Allowance(now);
  }
  EXPECT_EQ(std::chrono::duration_cast<milliseconds>(total).count(), 90) << "8 ms a frame would give 24";
}

}  // namespace
