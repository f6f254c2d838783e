// The stencil marks of the clips, cleared box by box.
#include "framework/render/stencil_clip_area.h"

#include <algorithm>
#include <cmath>

namespace {

using Box = StencilClipArea::Box;

Box Intersect(const Box& a, const Box& c) {
  return {std::max(a.l, c.l), std::max(a.b, c.b), std::min(a.r, c.r), std::min(a.t, c.t)};
}

Box Union(const Box& a, const Box& c) {
  if (a.Empty()) return c;
  if (c.Empty()) return a;
  return {std::min(a.l, c.l), std::min(a.b, c.b), std::max(a.r, c.r), std::max(a.t, c.t)};
}

bool Contains(const Box& outer, const Box& inner) {
  return inner.Empty() || (outer.l <= inner.l && outer.b <= inner.b && outer.r >= inner.r && outer.t >= inner.t);
}

// One NDC axis in whole pixels of a viewport `size` long, a pixel spare on
// each side of what the rasteriser can touch; the whole axis when not finite.
void Span(float a, float c, int size, int& lo, int& hi) {
  const double p = (static_cast<double>(std::min(a, c)) + 1.0) * 0.5 * size;
  const double q = (static_cast<double>(std::max(a, c)) + 1.0) * 0.5 * size;
  if (!std::isfinite(p) || !std::isfinite(q)) {
    lo = 0;
    hi = size;
    return;
  }
  lo = static_cast<int>(std::clamp(std::floor(p) - 1.0, 0.0, static_cast<double>(size)));
  hi = static_cast<int>(std::clamp(std::ceil(q) + 1.0, 0.0, static_cast<double>(size)));
}

}  // namespace

void StencilClipArea::ClearBefore(float x0, float y0, float x1, float y1, int width, int height,
                                  const int* scissor) {
  Box mark;
  Span(x0, x1, width, mark.l, mark.r);
  Span(y0, y1, height, mark.b, mark.t);
  glClearStencil(0);
  if (!known_) {
    // Limited by the scissor box as any clear is; outside it the marks stay unknown.
    glClear(GL_STENCIL_BUFFER_BIT);
    known_ = scissor == nullptr;
    box_ = mark;
    return;
  }
  const Box old = box_;
  Box limit = old;
  if (scissor) limit = Box{scissor[0], scissor[1], scissor[0] + scissor[2], scissor[1] + scissor[3]};
  const Box area = Intersect(old, limit);
  if (!area.Empty()) {
    glScissor(area.l, area.b, area.r - area.l, area.t - area.b);
    if (!scissor) glEnable(GL_SCISSOR_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    if (scissor)
      glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    else
      glDisable(GL_SCISSOR_TEST);
  }
  // Marks outside the scissor box were not cleared: they stay on record.
  box_ = Contains(limit, old) ? mark : Union(old, mark);
}
