// The time between the renderer's frames, for what expires with time.
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"

float Rend::TakeFrameSeconds() {
  const int64_t now = MonotonicNs();
  const int64_t previous = previousFrameNs;
  previousFrameNs = now;
  if (previous == 0) return 1.0f / 60.0f;
  return static_cast<float>(static_cast<double>(now - previous) / 1e9);
}
