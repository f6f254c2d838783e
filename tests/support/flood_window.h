#pragma once
// What a server's flood limit counts of the lines a test saw written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace test {

// The most bytes written in any `window` ms, from (time, bytes) writes in
// the order of their times.
inline size_t MostInAnyWindow(const std::vector<std::pair<int64_t, size_t>>& writes, int64_t window) {
  size_t most = 0;
  size_t sum = 0;
  size_t first = 0;
  for (const auto& [time, bytes] : writes) {
    sum += bytes;
    while (writes[first].first + window <= time) sum -= writes[first++].second;
    most = std::max(most, sum);
  }
  return most;
}

}  // namespace test
