#pragma once
// One cubic Bezier curve in space: four control points and a segment count.
// It evaluates and samples the curve, and draws it as a polyline in
// normalised device coordinates (z ignored), its end points swinging with the
// renderer's frame angle.

#include <vector>

#include "framework/core/vec.h"

class Rend;

class BezierCurve {
 public:
  // `renderer` gives the frame angle and the primitives to Draw (none without it).
  explicit BezierCurve(Rend* renderer = nullptr);

  // B(t) = s^3 P0 + 3 s^2 t P1 + 3 s t^2 P2 + t^3 P3 with s = 1 - t.
  Vec3D Evaluate(float t) const;
  // `segments` points from t = 0 in steps of 1 / segments (t = 1 left out);
  // empty when segments <= 0.
  std::vector<Vec3D> Sample() const;
  // Swings P0 and P3 with the frame angle, then draws the markers (when on)
  // and the curve through segments + 1 points.
  void Draw();

  Vec3D P0{-2, 0, 0};
  Vec3D P1{-1, 1, 0};
  Vec3D P2{1, -1, 0};
  Vec3D P3{2, 0, 0};
  int segments = 100;
  bool showControlPoints = false;

 private:
  Rend* renderer_ = nullptr;
};
