// The flood pump's time: a share of the wall clock between calls, within a
// floor and a ceiling, so that slow frames do not slow the work down.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "framework/core/wall_clock_budget.h"

namespace {

using std::chrono::milliseconds;

TEST(WallClockBudgetTest, EachCallGetsItsShareOfTheTimeSinceTheLastOne) {
  struct Row {
    std::string what;
    int gapMs;
    int allowanceMs;
  } rows[] = {
      {"frames at 120 per second get the floor", 8, 8},
      {"frames at 30 per second: half of 33 ms", 33, 16},
      {"frames at 3 per second get the ceiling, not 8 ms", 333, 30},
      {"a clock that did not move gets the floor", 0, 8},
      {"frames at 1 per second still get the ceiling", 1000, 30},
  };
  for (const Row& row : rows) {
    WallClockBudget budget(0.5, milliseconds(8), milliseconds(30));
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

// With a share of slow frames' intervals as their ceiling: frames at a high
// rate keep the fixed ceiling, frames far apart get that share of the gap.
TEST(WallClockBudgetTest, SlowFramesGetAShareOfTheirIntervalAboveTheCeiling) {
  struct Row {
    std::string what;
    int gapMs;
    int allowanceMs;
  } rows[] = {
      {"frames at 120 per second get the floor", 8, 8},
      {"frames at 3 per second: a tenth of 333 ms is below the ceiling", 333, 40},
      {"frames at 2 per second: a tenth of 500 ms", 500, 50},
      {"frames at 1 per second: a tenth of the second", 1000, 100},
      {"after a stall of 5 s: no more than the longest", 5000, 100},
      {"a clock that did not move gets the floor", 0, 8},
  };
  for (const Row& row : rows) {
    WallClockBudget budget(0.5, milliseconds(8), milliseconds(40), 0.1, milliseconds(100));
    const auto start = WallClockBudget::Clock::time_point(std::chrono::seconds(100));
    budget.Allowance(start);
    const auto allowance = budget.Allowance(start + milliseconds(row.gapMs));
    EXPECT_EQ(std::chrono::duration_cast<milliseconds>(allowance).count(), row.allowanceMs) << row.what;
  }
}

}  // namespace
