/*
 * Decides which windows a compositing pass can skip because others hide them. CullCoveredLayers
 * walks the layers from the front, collects the rects that occlude, and asks UncoveredArea how
 * much of each further layer still shows. The order of the list matters, because a layer is tested
 * only against those before it.
 */
#include "framework/render/window_compositing.h"

#include <algorithm>

double ScreenRect::Area() const {
  if (left < right && bottom < top) return (right - left) * (top - bottom);
  return 0.0;
}

double UncoveredArea(const ScreenRect& rect, const std::vector<ScreenRect>& occluders) {
  std::vector<ScreenRect> pieces{rect};
  std::vector<ScreenRect> next;
  for (const ScreenRect& o : occluders) {
    if (pieces.empty()) break;
    next.clear();
    for (const ScreenRect& p : pieces) {
      const double l = std::max(p.left, o.left);
      const double r = std::min(p.right, o.right);
      const double b = std::max(p.bottom, o.bottom);
      const double t = std::min(p.top, o.top);
      // Rects that merely touch have l == r or b == t and count as apart.
      if (!(l < r && b < t)) {
        next.push_back(p);
        continue;
      }
      // The strips never overlap, so their areas add up: a 4x4 rect with its central 2x2 cut out
      // leaves 4 + 4 + 2 + 2 = 12.
      const ScreenRect parts[4] = {
          {p.left, p.top, p.right, t},     // above the overlap, full width
          {p.left, b, p.right, p.bottom},  // below it
          {p.left, t, l, b},               // left of it
          {r, t, p.right, b},              // right of it
      };
      for (const ScreenRect& part : parts)
        if (part.Area() > 0.0) next.push_back(part);
    }
    pieces.swap(next);
  }
  double area = 0.0;
  for (const ScreenRect& p : pieces) area += p.Area();
  return area;
}

std::vector<int> CullCoveredLayers(std::vector<CompositeLayer>& frontToBack) {
  std::vector<int> culled;
  std::vector<ScreenRect> occluders;
  for (CompositeLayer& layer : frontToBack) {
    const double area = layer.screen.Area();
    // This floor also keeps the division below away from zero.
    bool cull = area <= 1e-9;
    if (!cull) {
      const double fraction = occluders.empty() ? 1.0 : UncoveredArea(layer.screen, occluders) / area;
      cull = fraction <= 0.08 || (fraction <= 0.3 && !layer.exempt);
    }
    layer.culled = cull;
    if (cull) culled.push_back(layer.id);
    // Added after its own test, or the layer would hide itself.
    if (layer.occludes) occluders.push_back(layer.screen);
  }
  return culled;
}
