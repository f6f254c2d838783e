#pragma once
// The machine's load average as the benchmarks print it beside their figures.

#include <stdlib.h>

#include <cstdio>
#include <string>

namespace bench {

inline std::string LoadAverage() {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) < 3) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.1f %.1f %.1f", load[0], load[1], load[2]);
  return text;
}

}  // namespace bench
