#pragma once
// How long a benchmark of the real program stays idle while it measures:
// FRAME_COST_IDLE_SECONDS stretches it (for a profiler).

#include <cstdlib>

#include "framework/core/environment.h"

namespace bench {

inline double IdleSeconds(double fallback) {
  const double seconds = std::atof(EnvironmentValueOr("FRAME_COST_IDLE_SECONDS", "").c_str());
  return seconds > 0.0 ? seconds : fallback;
}

}  // namespace bench
