#pragma once
// Whether the next frame must be collected at all. The main loop keeps its
// pace for input, jobs and the application's update, but a frame is only
// collected (the windows asked to draw) when something may have changed what
// it shows: an event, a job's result, the application's word, a lost
// picture, or a moment that an animation drawn in the last frame asked for
// (a caret's blink, a fading toast, a figure sampled at intervals).
// A change that nothing announced is still shown within kRecheckNs.
//
// Times are nanoseconds of the schedule's clock (the monotonic clock unless
// a test sets its own); deadlines are asked for as a wait from the
// collection's start, so that every drawer may read its own clock.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "framework/core/text_and_time.h"

class RedrawSchedule {
 public:
  static constexpr int64_t kRecheckNs = 1'000'000'000;
  using Clock = std::function<int64_t()>;

  // The clock every caller of the schedule reads its times from.
  int64_t Now() const { return clock_ ? clock_() : MonotonicNs(); }
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // Something changed: the next frame is collected.
  void Request() { requested_ = true; }
  // While a frame is collected: what it draws changes `ns` after the
  // collection started (0 or less: on the next frame).
  void RedrawIn(int64_t ns) { next_ = std::min(next_, start_ + std::max<int64_t>(ns, 0)); }
  // While a frame is collected: whether a blink shown for `halfNs`, then
  // hidden as long, from `since` on, shows in it; the frame that flips it is
  // asked for. Read at the collection's start, so every drawer of a frame
  // agrees and the frame asked for is the one that flips it, none before.
  bool Blink(int64_t halfNs, int64_t since = 0) {
    const int64_t half = std::max<int64_t>(halfNs, 1);
    const int64_t halves = std::max<int64_t>(start_ - since, 0) / half;
    RedrawIn(since + (halves + 1) * half - start_);
    return halves % 2 == 0;
  }
  // Whether a frame starting at `now` must be collected.
  bool Due(int64_t now) const { return requested_ || now >= next_ || now - start_ >= kRecheckNs; }
  // A frame is collected from `now`: what was asked before is served; what
  // its drawing asks for counts for the next frames.
  void Collecting(int64_t now) {
    requested_ = false;
    start_ = now;
    next_ = std::numeric_limits<int64_t>::max();
  }
  // The earliest moment asked for by the last frame (max when none).
  int64_t Next() const { return next_; }
  // When a frame is collected at the latest, whatever was asked.
  int64_t RecheckAt() const { return start_ + kRecheckNs; }
  bool Requested() const { return requested_; }

 private:
  Clock clock_;
  bool requested_ = true;
  int64_t start_ = 0;
  int64_t next_ = std::numeric_limits<int64_t>::max();
};
