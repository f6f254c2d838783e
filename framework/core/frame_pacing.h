#pragma once
// The main loop's frame pacing: each frame's deadline is one period after the
// previous deadline, the loop sleeps until it in whole milliseconds (rounded
// up), and a late frame starts a new schedule from the moment it ended.
// The clock is injectable so that tests can drive the arithmetic.

#include <cstdint>

class Timer;

class PacingClock {
 public:
  virtual ~PacingClock() = default;
  // Monotonic nanoseconds.
  virtual int64_t NowNs() = 0;
  // Blocks for at least `ms` milliseconds (ms > 0).
  virtual void SleepMs(int64_t ms) = 0;
};

// The monotonic clock and the system's sleep.
class SystemPacingClock : public PacingClock {
 public:
  int64_t NowNs() override;
  void SleepMs(int64_t ms) override;
};

// The integer part of (1 / rate) x 1e9, or 0 (no pacing) when rate <= 0.
int64_t FramePeriodNs(float rate);

// A wait of `ns` nanoseconds as whole milliseconds, rounded up; 0 for ns <= 0.
int64_t SleepMillis(int64_t ns);

// Ends one frame: sleeps until base + period when that is still ahead, timing
// the sleep with `sleepTimer` (when given). Returns the next frame's base: the
// deadline after an on-time frame, the time read after the frame otherwise.
int64_t PaceFrame(int64_t base, int64_t period, PacingClock& clock, Timer* sleepTimer);
