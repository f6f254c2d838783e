/*
 * Computes how long a frame must wait and sleeps through an injected clock, carrying the schedule
 * forward in the base that PaceFrame returns.
 */
#include "framework/core/frame_pacing.h"

#include <chrono>
#include <thread>

#include "framework/core/text_and_time.h"
#include "framework/core/timer.h"

int64_t SystemPacingClock::NowNs() { return MonotonicNs(); }

void SystemPacingClock::SleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int64_t FramePeriodNs(float rate) {
  // Written as a negation so that NaN also gives 0.
  if (!(rate > 0.0f)) return 0;
  return static_cast<int64_t>((1.0 / static_cast<double>(rate)) * 1000000000.0);
}

int64_t SleepMillis(int64_t ns) {
  if (ns <= 0) return 0;
  return (ns + 999999) / 1000000;
}

int64_t PaceFrame(int64_t base, int64_t period, PacingClock& clock, Timer* sleepTimer) {
  const int64_t deadline = base + period;
  const int64_t now = clock.NowNs();
  if (period <= 0 || now >= deadline) return now;
  if (sleepTimer) sleepTimer->Start();
  const int64_t ms = SleepMillis(deadline - clock.NowNs());
  if (ms > 0) clock.SleepMs(ms);
  if (sleepTimer) sleepTimer->Stop();
  // Returns the deadline, not the wake-up time, so rounding does not add up: at 60 frames a second
  // the period is 16666666 ns, and with 6666666 ns left the sleep is 7 ms, yet the next frame
  // still counts from the deadline.
  return deadline;
}
