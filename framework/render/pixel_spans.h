#pragma once
// Which window pixels a primitive's edges can reach, as the rasteriser
// decides by pixel centres.

#include <algorithm>
#include <cmath>

namespace pixel_spans {

// Farther than the rasteriser's 1/256-pixel snap and single-precision
// rounding of the viewport transform can move an edge.
constexpr double kEdgeSlack = 1.0 / 64.0;

// One axis of window pixels [from, to) whose centres lie inside lo..hi
// (window coordinates) by more than the slack: sure to be covered whatever
// the tie rule; cut to 0..size.
inline void InnerSpan(double lo, double hi, int size, int& from, int& to) {
  from = static_cast<int>(std::clamp(std::floor(lo + kEdgeSlack - 0.5) + 1.0, 0.0, static_cast<double>(size)));
  to = static_cast<int>(std::clamp(std::ceil(hi - kEdgeSlack - 0.5), 0.0, static_cast<double>(size)));
  to = std::max(to, from);
}

// One axis of window pixels [from, to) whose centres lie within lo..hi
// widened by the slack: every pixel that could be touched; cut to 0..size.
inline void OuterSpan(double lo, double hi, int size, int& from, int& to) {
  from = static_cast<int>(std::clamp(std::ceil(lo - kEdgeSlack - 0.5), 0.0, static_cast<double>(size)));
  to = static_cast<int>(std::clamp(std::floor(hi + kEdgeSlack - 0.5) + 1.0, 0.0, static_cast<double>(size)));
  to = std::max(to, from);
}

// NDC to window coordinates on one axis.
inline double WindowCoordinate(float ndc, int size) { return (static_cast<double>(ndc) + 1.0) * 0.5 * size; }

// The pixels (left, bottom, right, top, exclusive) a primitive within the NDC
// extent left..top, widened by `pad` pixels, could touch on a `width` x
// `height` viewport.
inline void OuterBox(float left, float bottom, float right, float top, double pad, int width, int height, int box[4]) {
  OuterSpan(WindowCoordinate(left, width) - pad, WindowCoordinate(right, width) + pad, width, box[0], box[2]);
  OuterSpan(WindowCoordinate(bottom, height) - pad, WindowCoordinate(top, height) + pad, height, box[1], box[3]);
}

}  // namespace pixel_spans
