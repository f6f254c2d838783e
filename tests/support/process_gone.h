#pragma once
// Whether a process a test started (or watched) has ended.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/read_file.h"

namespace test {

// True once the process is gone: no such process, or only the zombie left
// for whoever reaps orphans.
inline bool ProcessGone(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'Z';
}

// Polls ProcessGone for up to `seconds` (scale it as a guard where it is one).
inline bool ProcessGoneWithin(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace test
