#pragma once
// Small helpers the core's modules share.

#include <chrono>
#include <cstdint>
#include <string>

#include "framework/core/ascii_text.h"

// Nanoseconds on the monotonic clock.
inline int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
