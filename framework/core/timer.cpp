/*
 * Measures elapsed seconds as the difference of two clock stamps. Start and Stop each take one
 * through Now, and Benchmark runs both around its loop, so it overwrites any measurement in
 * progress.
 */
#include "framework/core/timer.h"

#include <cstdio>

#include "framework/core/text_and_time.h"

Timer::Stamp Timer::Now() {
  const int64_t ns = MonotonicNs();
  // 2500000000 ns becomes 2 seconds and 500000000 nanoseconds.
  return Stamp{ns / 1000000000, ns % 1000000000};
}

void Timer::Start() { start_ = Now(); }

void Timer::Stop() {
  stop_ = Now();
  elapsed_ = (static_cast<double>(stop_.seconds) + static_cast<double>(stop_.nanoseconds) / 1e9) -
             (static_cast<double>(start_.seconds) + static_cast<double>(start_.nanoseconds) / 1e9);
}

void Timer::Benchmark(const std::function<void()>& function) {
  constexpr int kIterations = 10000;
  Start();
  for (int i = 0; i < kIterations; ++i) function();
  Stop();
  std::printf("iterations: %d\t seconds: %9.12f  seconds/function call: %9.12f\n", kIterations, elapsed_,
              elapsed_ / kIterations);
}
