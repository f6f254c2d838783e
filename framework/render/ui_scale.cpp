#include "framework/render/ui_scale.h"

#include <algorithm>
#include <cmath>

namespace UIScale {
namespace {

double g_baseScale = 1.0;
double g_zoom = 1.0;

int ClampRounded(double product, int min, int max) {
  const int lo = std::max(min, 1);
  const int hi = std::max(max, lo);
  // std::round sends halves away from zero, as sizes expect (2.5 -> 3, -2.5 -> -3).
  const double rounded = std::round(product);
  if (!(rounded >= lo)) return lo;  // NaN lands on the lower bound too
  if (rounded > hi) return hi;
  return static_cast<int>(rounded);
}

}  // namespace

double GetBaseScale() { return g_baseScale; }

double SetBaseScale(double v) {
  g_baseScale = Clamp(v, 0.25, 4.0);
  return g_baseScale;
}

double GetZoom() { return g_zoom; }

double SetZoom(double v) {
  g_zoom = Clamp(v, 0.2, 3.0);
  return g_zoom;
}

int ScalePx(int px, int min, int max) { return ClampRounded(px * g_baseScale * g_zoom, min, max); }

int ScalePxUnzoomed(int px, int min, int max) { return ClampRounded(px * g_baseScale, min, max); }

double ZoomValue(double v, double lo, double hi) { return Clamp(v * g_zoom, lo, hi); }

double Clamp(double v, double lo, double hi) {
  const double top = std::max(hi, lo);
  if (!(v >= lo)) return lo;  // NaN too: a size must stay a number
  if (v > top) return top;
  return v;
}

}  // namespace UIScale
