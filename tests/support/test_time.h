#pragma once
// Wall-clock waits in tests guard against hangs only. A busy or small machine
// stretches them by MARVOLUND_TEST_TIME_SCALE (a positive number, default 1).

#include <chrono>
#include <cstdlib>
#include <string>

#include "framework/core/environment.h"

namespace test_time {

inline double Scale() {
  const std::string text = EnvironmentValueOr("MARVOLUND_TEST_TIME_SCALE", "1");
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || !(value > 0) || value > 1000) return 1.0;
  return value;
}

// `guard` stretched by the scale, in the same duration type.
template <class Rep, class Period>
std::chrono::duration<Rep, Period> Scaled(std::chrono::duration<Rep, Period> guard) {
  using Duration = std::chrono::duration<Rep, Period>;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double, Period>(guard.count() * Scale()));
}

inline double ScaledSeconds(double seconds) { return seconds * Scale(); }

}  // namespace test_time
