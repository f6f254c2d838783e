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

}  // namespace
