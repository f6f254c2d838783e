#pragma once
// Small helpers the core's modules share.

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>

// The text with ASCII letters lower-cased (other bytes unchanged).
inline std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Nanoseconds on the monotonic clock.
inline int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
