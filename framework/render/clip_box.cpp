// The clip rectangle's pixels and the scissor box drawing is kept to.
#include "framework/render/clip_box.h"

#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>

namespace {

// One axis: the first pixel inside and one past the last. The viewport
// transform is a single-precision multiply and add; the rasteriser snaps the
// result to 1/256 pixel (to nearest, ties to even) and samples pixel i at
// i + 1/2.
void Span(float a, float c, int size, int& lo, int& hi) {
  const float half = static_cast<float>(size) * 0.5f;
  // Two statements: a fused multiply-add would round otherwise than the GL does.
  const float scaledA = a * half;
  const float scaledC = c * half;
  const float windowA = scaledA + half;
  const float windowC = scaledC + half;
  // Beyond the viewport by a pixel reaches every pixel on that side.
  const double limit = static_cast<double>(size) + 1.0;
  const double snappedA = std::nearbyint(std::clamp(static_cast<double>(windowA), -1.0, limit) * 256.0);
  const double snappedC = std::nearbyint(std::clamp(static_cast<double>(windowC), -1.0, limit) * 256.0);
  const double low = std::min(snappedA, snappedC);
  const double high = std::max(snappedA, snappedC);
  // Centre 256 i + 128 inside when low <= centre < high.
  lo = static_cast<int>(std::clamp(std::ceil((low - 128.0) / 256.0), 0.0, static_cast<double>(size)));
  hi = static_cast<int>(std::clamp(std::ceil((high - 128.0) / 256.0), 0.0, static_cast<double>(size)));
  hi = std::max(hi, lo);
}

}  // namespace

void IntersectPixelBox(int box[4], const int other[4]) {
  const int left = std::max(box[0], other[0]);
  const int bottom = std::max(box[1], other[1]);
  const int right = std::min(box[0] + box[2], other[0] + other[2]);
  const int top = std::min(box[1] + box[3], other[1] + other[3]);
  box[0] = left;
  box[1] = bottom;
  box[2] = std::max(right - left, 0);
  box[3] = std::max(top - bottom, 0);
}

void ClipRectPixels(float x0, float y0, float x1, float y1, int width, int height, int box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  int left = 0;
  int right = 0;
  int bottom = 0;
  int top = 0;
  Span(x0, x1, std::max(width, 1), left, right);
  Span(y0, y1, std::max(height, 1), bottom, top);
  box[0] = left;
  box[1] = bottom;
  box[2] = right - left;
  box[3] = top - bottom;
}

void ClipState::Reset(const int* only) {
  stencil_ = scissorOn_ = clipSet_ = false;
  onlyOn_ = only != nullptr;
  if (only) std::copy(only, only + 4, only_);
}

void ClipState::SetScissor(bool on, const int box[4]) {
  scissorOn_ = on;
  if (on) std::copy(box, box + 4, scissor_);
}

void ClipState::SetClip(const int pixels[4]) {
  std::copy(pixels, pixels + 4, clip_);
  if (scissorOn_) IntersectPixelBox(clip_, scissor_);
  if (onlyOn_) IntersectPixelBox(clip_, only_);
  clipSet_ = true;
}

bool ClipState::Effective(int box[4]) const {
  bool limited = false;
  auto cut = [&](const int other[4]) {
    if (limited) {
      IntersectPixelBox(box, other);
    } else {
      std::copy(other, other + 4, box);
      limited = true;
    }
  };
  if (onlyOn_) cut(only_);
  if (scissorOn_) cut(scissor_);
  if (stencil_ && clipSet_) cut(clip_);
  return limited;
}

void ClipState::Apply() const {
  int box[4] = {0, 0, 0, 0};
  if (Effective(box)) {
    glScissor(box[0], box[1], std::max(box[2], 0), std::max(box[3], 0));
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
}
