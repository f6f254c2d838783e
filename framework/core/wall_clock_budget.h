#pragma once
// Time for work that can arrive faster than it is done (a flooding server),
// handed out per call as a share of the wall clock since the previous call:
// a slow frame rate does not slow the work down, and every call stays under a
// ceiling so that no single frame grows long next to the frames around it.

#include <algorithm>
#include <chrono>

class WallClockBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // `share` of the time between calls, never below `floor` (what a call may
  // always spend) nor above the ceiling: `ceiling`, or `slowShare` of the time
  // between calls when that is more, up to `longest`. At a low frame rate a
  // fixed ceiling would stretch the work over many seconds; a share of the
  // frame's own interval keeps the frame short beside that interval, and
  // `longest` keeps a frame after a long stall from growing with the stall.
  constexpr WallClockBudget(double share, Clock::duration floor, Clock::duration ceiling, double slowShare = 0.0,
                            Clock::duration longest = Clock::duration::zero())
      : share_(share), slowShare_(slowShare), floor_(floor), ceiling_(ceiling), longest_(longest) {}

  // What the call at `now` may spend; the first call gets the floor.
  Clock::duration Allowance(Clock::time_point now) {
    Clock::duration earned = floor_;
    Clock::duration ceiling = ceiling_;
    if (started_ && now > last_) {
      earned = std::chrono::duration_cast<Clock::duration>((now - last_) * share_);
      const auto slow = std::chrono::duration_cast<Clock::duration>((now - last_) * slowShare_);
      ceiling = std::max(ceiling, std::min(slow, longest_));
    }
    last_ = now;
    started_ = true;
    return std::clamp(earned, floor_, std::max(ceiling, floor_));
  }

 private:
  double share_;
  double slowShare_;
  Clock::duration floor_;
  Clock::duration ceiling_;
  Clock::duration longest_;
  Clock::time_point last_{};
  bool started_ = false;
};
