/*
 * Checks how a frame rate becomes a period and a wait becomes whole milliseconds, then how
 * PaceFrame uses both. Each call takes the previous base and returns the next one, so the tests
 * feed the result back in. The fake clock supplies the time and records the sleeps asked for.
 */
#include "framework/core/frame_pacing.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/core/timer.h"
#include "tests/support/fake_pacing_clock.h"

TEST(FramePacing, PeriodFromTheRate) {
  const struct {
    float rate;
    int64_t period;
  } cases[] = {{120.0f, 8333333}, {75.0f, 13333333}, {1.0f, 1000000000}, {1000.0f, 1000000},
               {0.0f, 0},         {-5.0f, 0},        {60.0f, 16666666}};
  // One second in nanoseconds is divided by the rate and the fraction dropped: 60 gives 16666666.
  // A rate of zero or less gives 0, which means no pacing.
  for (const auto& c : cases) EXPECT_EQ(FramePeriodNs(c.rate), c.period) << "rate " << c.rate;
}

TEST(FramePacing, SleepsAreWholeMillisecondsRoundedUp) {
  const struct {
    int64_t ns;
    int64_t ms;
  } cases[] = {{2500000, 3}, {1, 1}, {1000000, 1}, {1000001, 2}, {0, 0}, {-7, 0}, {8333333, 9}};
  for (const auto& c : cases) EXPECT_EQ(SleepMillis(c.ns), c.ms) << c.ns << " ns";
}

TEST(FramePacing, AnOnTimeFrameSleepsToItsDeadlineAndTheNextCountsFromIt) {
  test::FakePacingClock clock;
  Timer sleepTimer;
  const int64_t period = FramePeriodNs(120.0f);
  int64_t base = 0;
  // A frame that ends 2.5 ms before its deadline sleeps 3 ms.
  clock.now = period - 2500000;
  base = PaceFrame(base, period, clock, &sleepTimer);
  EXPECT_EQ(clock.sleeps, std::vector<int64_t>{3});
  EXPECT_EQ(base, period) << "the next base is the deadline, not the end of the sleep";
  // Many short frames keep the schedule: no drift from the rounding up.
  for (int frame = 2; frame <= 100; ++frame) {
    clock.now += 1000000;  // 1 ms of work
    base = PaceFrame(base, period, clock, &sleepTimer);
  }
  // A base taken from the end of each sleep would gather the rounding, up to 1 ms a frame, and
  // miss this exact multiple.
  EXPECT_EQ(base, 100 * period);
}

TEST(FramePacing, ALateFrameStartsANewScheduleFromItsEnd) {
  test::FakePacingClock clock;
  const int64_t period = FramePeriodNs(75.0f);
  clock.now = 20000000;  // 20 ms: later than 13.33 ms
  int64_t base = PaceFrame(0, period, clock, nullptr);
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(base, 20000000);
  clock.now += 4000000;
  base = PaceFrame(base, period, clock, nullptr);
  EXPECT_EQ(base, 20000000 + period) << "the following deadline counts from the late frame's end";
  // The deadline is 33333333 and the clock stands at 24000000, so 9333333 ns remain, rounded up to
  // 10 ms.
  EXPECT_EQ(clock.sleeps, std::vector<int64_t>{10});
}

TEST(FramePacing, NoPeriodRunsFramesBackToBack) {
  test::FakePacingClock clock;
  clock.now = 5;
  EXPECT_EQ(PaceFrame(0, FramePeriodNs(0.0f), clock, nullptr), 5);
  EXPECT_TRUE(clock.sleeps.empty());
}
