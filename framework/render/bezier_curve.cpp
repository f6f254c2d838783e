/*
 * Evaluates a cubic Bezier curve, samples it and draws it through the renderer as a polyline. Draw
 * first overwrites P0 and P3 from the renderer's frame angle, then builds the markers and the
 * curve from the moved points; a later Sample sees them too. Evaluate holds the polynomial for
 * both Sample and Draw.
 */
#include "framework/render/bezier_curve.h"

#include "framework/render/gl_color.h"
#include "framework/render/rend.h"

BezierCurve::BezierCurve(Rend* renderer) : renderer_(renderer) {}

Vec3D BezierCurve::Evaluate(float t) const {
  const double u = t;
  const double s = 1.0 - u;
  const double a = s * s * s;
  const double b = 3.0 * s * s * u;
  const double c = 3.0 * s * u * u;
  const double d = u * u * u;
  return {a * P0.x + b * P1.x + c * P2.x + d * P3.x, a * P0.y + b * P1.y + c * P2.y + d * P3.y,
          a * P0.z + b * P1.z + c * P2.z + d * P3.z};
}

std::vector<Vec3D> BezierCurve::Sample() const {
  std::vector<Vec3D> points;
  if (segments <= 0) return points;
  points.reserve(static_cast<size_t>(segments));
  const float step = 1.0f / static_cast<float>(segments);
  float t = 0.0f;
  for (int i = 0; i < segments; ++i) {
    points.push_back(Evaluate(t));
    t += step;
  }
  return points;
}

void BezierCurve::Draw() {
  if (!renderer_) return;
  // Its ends swing with the frame counter.
  renderer_->RedrawInMs(0);
  const float sine = renderer_->frameSin;
  const float cosine = renderer_->frameCos;
  // Whatever a caller stored in P0 or P3 is lost here; P1 and P2 keep their values.
  P0 = Vec3D{-2.0 * sine, cosine, 0.0};
  P3 = Vec3D{2.0 * sine, cosine, 0.0};

  const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  if (showControlPoints && renderer_->BeginPass()) {
    constexpr float kHalf = 0.01f;
    for (const Vec3D* p : {&P0, &P1, &P2, &P3}) {
      const auto x = static_cast<float>(p->x);
      const auto y = static_cast<float>(p->y);
      renderer_->FillRect(x - kHalf, y + kHalf, x + kHalf, y - kHalf, &white);
    }
    renderer_->EndPass();
  }

  std::vector<Point2f> points;
  points.push_back({static_cast<float>(P0.x), static_cast<float>(P0.y)});
  if (segments > 0) {
    points.reserve(static_cast<size_t>(segments) + 1);
    const float step = 1.0f / static_cast<float>(segments);
    // P0 is already in the list, so the loop starts one step in: 4 segments give t = 0.25, 0.5,
    // 0.75 and 1, five points in all.
    float t = step;
    for (int i = 0; i < segments; ++i) {
      const Vec3D b = Evaluate(t);
      points.push_back({static_cast<float>(b.x), static_cast<float>(b.y)});
      t += step;
    }
  }
  if (renderer_->BeginPass()) {
    renderer_->DrawPolyline(points, &white, 1.0f, false);
    renderer_->EndPass();
  }
}
