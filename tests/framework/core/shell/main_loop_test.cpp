// The main loop's frames and pacing, driven headless with an injected clock.
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/frame_pacing.h"
#include "tests/support/fake_pacing_clock.h"
#include "tests/support/headless_core.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  MainLoopTest() : headless_(dir_.path()) {
    app_ = new test::TestApp();
    core().app = AdoptOwned<AppBase>(app_);
    core().pacingClock = &clock_;
  }
  Core& core() { return headless_.core(); }
  // Runs frames until `frames` have been updated; each frame does `workNs` of work.
  void Run(int frames, int64_t workNs) {
    app_->onUpdate = [&, frames, workNs](int frame, double) {
      starts_.push_back(clock_.now);
      clock_.now += workNs;
      if (frame >= frames) core().running = false;
    };
    core().MainLoop();
  }

  test::TempDir dir_;
  test::HeadlessCore headless_;
  test::TestApp* app_ = nullptr;
  test::FakePacingClock clock_;
  std::vector<int64_t> starts_;
};

}  // namespace

TEST_F(MainLoopTest, Rate120KeepsItsScheduleWithoutDrift) {
  core().Rate = 120.0f;
  Run(240, 1000000);
  ASSERT_EQ(app_->frames, 240);
  // Every sleep ends at most 1 ms after its deadline, and the deadlines are
  // whole periods from the start.
  for (size_t k = 1; k < starts_.size(); ++k) {
    EXPECT_GE(starts_[k], static_cast<int64_t>(k) * 8333333) << "frame " << k + 1;
    EXPECT_LT(starts_[k], static_cast<int64_t>(k) * 8333333 + 1000000) << "frame " << k + 1;
  }
  EXPECT_EQ(clock_.sleeps.front(), 8) << "7.33 ms ahead rounds up to 8";
}

TEST_F(MainLoopTest, Rate75AndARateChangeTakesEffectOnTheNextFrame) {
  core().Rate = 75.0f;
  app_->onUpdate = [&](int frame, double) {
    starts_.push_back(clock_.now);
    if (frame == 3) core().Rate = 0.0f;  // pacing off: back to back from now on
    if (frame == 6) core().running = false;
  };
  core().MainLoop();
  ASSERT_EQ(starts_.size(), 6u);
  EXPECT_EQ(starts_[1], 14000000);  // 13.33 ms rounded up to 14 ms of sleep
  EXPECT_EQ(starts_[2], 27000000);  // deadline 26.67 ms, 12.67 ms ahead -> 13 ms
  // Frame 3 read the rate before it changed: it still sleeps to its deadline.
  EXPECT_EQ(starts_[3], 40000000);
  EXPECT_EQ(clock_.sleeps.size(), 3u) << "no sleep once the rate is 0";
  EXPECT_EQ(starts_[5], starts_[3]);
}

TEST_F(MainLoopTest, ALateFrameStartsANewSchedule) {
  core().Rate = 120.0f;
  app_->onUpdate = [&](int frame, double) {
    starts_.push_back(clock_.now);
    clock_.now += frame == 2 ? 20000000 : 1000000;
    if (frame == 4) core().running = false;
  };
  core().MainLoop();
  ASSERT_EQ(starts_.size(), 4u);
  // Frame 2 starts at ~8.33 ms and ends 20 ms later, past its deadline: frame
  // 3 starts at once, and frame 4's deadline is one period after frame 3 began.
  EXPECT_EQ(starts_[2], starts_[1] + 20000000);
  EXPECT_GE(starts_[3], starts_[2] + 8333333);
  EXPECT_LT(starts_[3], starts_[2] + 8333333 + 1000000);
}

TEST_F(MainLoopTest, RatesAreClampedTo1Through1000) {
  const struct {
    float rate;
    int64_t period;
  } cases[] = {{5000.0f, 1000000}, {0.2f, 1000000000}, {-3.0f, 1000000000}, {120.0f, 8333333}};
  for (const auto& c : cases) {
    core().Rate = c.rate;
    core().CaptureRate = c.rate;
    core().ClampRates();
    EXPECT_EQ(FramePeriodNs(core().Rate), c.period) << c.rate;
    EXPECT_EQ(core().CaptureRate, core().Rate);
  }
}

TEST_F(MainLoopTest, AStoppedCoreRunsNoFrame) {
  core().running = false;
  core().MainLoop();
  EXPECT_EQ(app_->frames, 0);
  EXPECT_TRUE(core().MainLoopStarted());
}

TEST_F(MainLoopTest, FramesAreNumberedFromOneInTheLog) {
  core().Rate = 1000.0f;
  Run(3, 0);
  EXPECT_EQ(Log::GetFrame(), 3u);
}
