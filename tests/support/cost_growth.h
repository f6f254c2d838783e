#pragma once
// Telling linear from quadratic work without timing the machine: the same
// work at two sizes, each taken as the least of a few runs of this thread's
// CPU time, compared as a ratio. Linear work ten times larger costs about ten
// times as much; quadratic work about a hundred.

#include <time.h>

#include <algorithm>
#include <functional>

namespace test {

inline double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The least CPU time of `runs` calls of `work`.
inline double LeastCpuSeconds(const std::function<void()>& work, int runs = 3) {
  double least = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = ThreadCpuSeconds();
    work();
    least = std::min(least, ThreadCpuSeconds() - start);
  }
  return least;
}

// The cost of `large` over the cost of `small` (at least a millisecond, so
// that timer grain does not count).
inline double CostRatio(const std::function<void()>& small, const std::function<void()>& large, int runs = 3) {
  const double a = std::max(LeastCpuSeconds(small, runs), 1e-3);
  return LeastCpuSeconds(large, runs) / a;
}

// Under ThreadSanitizer a larger working set costs more per item (its
// shadow memory): 10,000 items read linearly cost 43-62 times 1,000 there.
// The ratios are checked in the other builds.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kCostRatiosHold = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kCostRatiosHold = false;
#else
inline constexpr bool kCostRatiosHold = true;
#endif
#else
inline constexpr bool kCostRatiosHold = true;
#endif

// Ten times the work may cost at most this many times as much: far below
// the hundred of quadratic work, far above the ten of linear work.
inline constexpr double kLinearGrowthLimit = 40.0;

}  // namespace test
