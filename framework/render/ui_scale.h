#pragma once
// The two global factors every pixel size of the interface passes through:
// a base scale (0.25..4) and the UI zoom (0.2..3) that the window manager steps.

namespace UIScale {

double GetBaseScale();
double SetBaseScale(double v);  // clamps, stores, returns the stored value
double GetZoom();
double SetZoom(double v);  // clamps, stores, returns the stored value

// round(px * base * zoom) clamped to max(min, 1)..max(max, that lower bound).
int ScalePx(int px, int min, int max);
// As ScalePx with the base scale only (for chrome that must not follow the zoom).
int ScalePxUnzoomed(int px, int min, int max);
// v * zoom clamped to lo..max(hi, lo).
double ZoomValue(double v, double lo, double hi);
// v clamped to lo..max(hi, lo).
double Clamp(double v, double lo, double hi);

}  // namespace UIScale
