#pragma once
// A main-loop clock for tests: time moves only when the test moves it and by
// the sleeps the loop asks for, which it records.

#include <cstdint>
#include <vector>

#include "framework/core/frame_pacing.h"

namespace test {

class FakePacingClock : public PacingClock {
 public:
  int64_t NowNs() override { return now; }
  void SleepMs(int64_t ms) override {
    sleeps.push_back(ms);
    now += ms * 1000000;
  }
  int64_t now = 0;
  std::vector<int64_t> sleeps;
};

}  // namespace test
