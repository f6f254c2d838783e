#pragma once
// The floor of a step that touches fresh memory: 1 MiB the system has never
// given the process, mapped and written a page at a time, then given back.
// The median of a few, this thread's CPU and the wall clock.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "bench/support/cpu_time.h"
#include "framework/core/text_and_time.h"

namespace bench {

struct TouchCost {
  double cpuMs = 0.0;
  double wallMs = 0.0;
};

inline TouchCost BareMiBTouch(int times = 9) {
  constexpr size_t kBytes = size_t{1} << 20;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<double> cpu;
  std::vector<double> wall;
  for (int i = 0; i < times; ++i) {
    void* block = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) break;
    auto* bytes = static_cast<volatile unsigned char*>(block);
    const double cpuFrom = ThreadCpuSeconds();
    const int64_t wallFrom = MonotonicNs();
    for (size_t at = 0; at < kBytes; at += page) bytes[at] = 1;
    cpu.push_back((ThreadCpuSeconds() - cpuFrom) * 1e3);
    wall.push_back(static_cast<double>(MonotonicNs() - wallFrom) / 1e6);
    munmap(block, kBytes);
  }
  if (cpu.empty()) return {};
  std::sort(cpu.begin(), cpu.end());
  std::sort(wall.begin(), wall.end());
  return {cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

}  // namespace bench
