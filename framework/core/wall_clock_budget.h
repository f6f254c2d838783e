#pragma once
// Time for work that can arrive faster than it is done (a flooding server),
// handed out per call as a share of the wall clock since the previous call:
// a slow frame rate does not slow the work down, and every call stays under a
// ceiling so that no single frame grows long.

#include <algorithm>
#include <chrono>

class WallClockBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // `share` of the time between calls, never below `floor` (what a call may
  // always spend) nor above `ceiling` (the longest a call may spend).
  constexpr WallClockBudget(double share, Clock::duration floor, Clock::duration ceiling)
      : share_(share), floor_(floor), ceiling_(ceiling) {}

  // What the call at `now` may spend; the first call gets the floor.
  Clock::duration Allowance(Clock::time_point now) {
    Clock::duration earned = floor_;
    if (started_ && now > last_)
      earned = std::chrono::duration_cast<Clock::duration>((now - last_) * share_);
    last_ = now;
    started_ = true;
    return std::clamp(earned, floor_, ceiling_);
  }

 private:
  double share_;
  Clock::duration floor_;
  Clock::duration ceiling_;
  Clock::time_point last_{};
  bool started_ = false;
};
