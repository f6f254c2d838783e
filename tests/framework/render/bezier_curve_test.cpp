// The Bezier curve object's evaluation and sampling against known points.
#include <gtest/gtest.h>

#include <vector>

#include "framework/render/bezier_curve.h"

namespace {

struct PointCase {
  float t;
  Vec3D expected;
};

// Here s is 1 - t. At t = 0.25, x is -0.84375 - 0.421875 + 0.140625 + 0.03125 = -1.09375. The
// chosen values of t are exact in binary, which allows the tight tolerance.
TEST(BezierCurveTest, EvaluateAtKnownPoints) {
  const BezierCurve curve;
  // With P0 (-2, 0, 0), P1 (-1, 1, 0), P2 (1, -1, 0), P3 (2, 0, 0):
  // x(t) = -2s^3 - 3s^2 t + 3s t^2 + 2t^3, y(t) = 3s^2 t - 3s t^2.
  const std::vector<PointCase> cases = {
      {0.0f, {-2, 0, 0}},
      {1.0f, {2, 0, 0}},
      {0.5f, {0, 0, 0}},
      {0.25f, {-1.09375, 0.28125, 0}},
      {0.75f, {1.09375, -0.28125, 0}},
  };
  for (const PointCase& c : cases) {
    const Vec3D p = curve.Evaluate(c.t);
    EXPECT_NEAR(p.x, c.expected.x, 1e-12) << c.t;
    EXPECT_NEAR(p.y, c.expected.y, 1e-12) << c.t;
    EXPECT_NEAR(p.z, c.expected.z, 1e-12) << c.t;
  }
}

TEST(BezierCurveTest, EvaluateInSpace) {
  BezierCurve curve;
  curve.P0 = {0, 0, 0};
  curve.P1 = {0, 0, 3};
  curve.P2 = {3, 0, 3};
  curve.P3 = {3, 3, 3};
  const Vec3D mid = curve.Evaluate(0.5f);
  // (P0 + 3 P1 + 3 P2 + P3) / 8
  EXPECT_NEAR(mid.x, 12.0 / 8, 1e-12);
  // Only P3 has a y, and its weight at the midpoint is 1/8.
  EXPECT_NEAR(mid.y, 3.0 / 8, 1e-12);
  EXPECT_NEAR(mid.z, 21.0 / 8, 1e-12);
}

TEST(BezierCurveTest, SampleLeavesOutTheEnd) {
  BezierCurve curve;
  curve.segments = 4;
  const std::vector<Vec3D> points = curve.Sample();
  ASSERT_EQ(points.size(), 4u);
  // Four segments step t by 1/4 from 0, so the last sample lies at 0.75 and P3 itself is absent.
  const float ts[] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (size_t i = 0; i < 4; ++i) {
    const Vec3D expected = curve.Evaluate(ts[i]);
    EXPECT_NEAR(points[i].x, expected.x, 1e-12) << i;
    EXPECT_NEAR(points[i].y, expected.y, 1e-12) << i;
  }
  // A count of zero or less gives no points.
  for (int segments : {0, -3}) {
    curve.segments = segments;
    EXPECT_TRUE(curve.Sample().empty()) << segments;
  }
  // The count is read at each call, so the same curve samples again after the empty results.
  curve.segments = 100;
  EXPECT_EQ(curve.Sample().size(), 100u);
}

}  // namespace
