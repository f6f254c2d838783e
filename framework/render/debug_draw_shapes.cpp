// Shapes made of line segments; every stroke goes through DebugDraw::AddLine.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "framework/render/debug_draw.h"

namespace DebugDraw {
namespace {

constexpr double kTinyLength = 1e-8;

Vec3D Scale(const Vec3D& v, double s) { return {v.x * s, v.y * s, v.z * s}; }
Vec3D Plus(const Vec3D& a, const Vec3D& b) { return Vec3D::Add(a, b); }
Vec3D Minus(const Vec3D& a, const Vec3D& b) { return Vec3D::Subtract(a, b); }
double Length(const Vec3D& v) { return std::sqrt(Vec3D::Dot(v, v)); }

// The vector divided by its length, or `fallback` when it is too short to say.
Vec3D NormalizedOr(const Vec3D& v, const Vec3D& fallback) {
  const double length = Length(v);
  // Asked as "greater than", so a NaN length takes the fallback too.
  return length > kTinyLength ? Scale(v, 1.0 / length) : fallback;
}

int Current() { return GetCurrentCategory(); }
float DefaultWidth() { return GetDefaultLineWidth(); }
// Keeps the divisor in Circle and Sphere above zero: a count of 0 or -5 becomes 8, and 1000
// becomes 256.
int Segments(int segments) { return std::clamp(segments, 8, 256); }

// Two unit vectors across the direction from `from` to `to` (the cylinder's
// and the cone's basis); `dir` gets the direction itself.
void CrossBasis(const Vec3D& from, const Vec3D& to, Vec3D& u, Vec3D& v) {
  const Vec3D d = Minus(to, from);
  const double length = Length(d);
  // With coinciding ends the axis is taken as +Y, which puts the rings in the XZ plane.
  const Vec3D dir = length > kTinyLength ? Scale(d, 1.0 / length) : Vec3D{0, 1, 0};
  // The reference must not run nearly along `dir`, or their cross product shrinks towards zero.
  // Within about 23 degrees of the Y axis (0.92 is the cosine) X is used instead; otherwise the
  // product with Y keeps a length of at least 0.39.
  const Vec3D ref = (length <= kTinyLength || std::fabs(dir.y) > 0.92) ? Vec3D{1, 0, 0} : Vec3D{0, 1, 0};
  u = NormalizedOr(Vec3D::Cross(ref, dir), Vec3D{1, 0, 0});
  // Needs `u` finished first. Both factors are perpendicular unit vectors, so normalising only
  // trims rounding here.
  v = NormalizedOr(Vec3D::Cross(dir, u), Vec3D{0, 0, 1});
}

// The eight strokes along the sides of a cylinder or cone, at eighths of a turn.
Vec3D SideOffset(const Vec3D& u, const Vec3D& v, double radius, int k) {
  // k = 2 is a quarter turn and gives radius * v. A ring of n segments has a vertex at the same
  // place when n is a multiple of 8: with 32 segments, stroke k meets ring vertex 4k. With other
  // counts some strokes start slightly off the ring's chords.
  const double angle = k * 2.0 * std::numbers::pi / 8.0;
  return Plus(Scale(u, radius * std::cos(angle)), Scale(v, radius * std::sin(angle)));
}

// `edges` is a bare pointer without a length, so the table must hold exactly the twelve rows the
// loop reads, with indices from 0 to 7.
void Edges(const Vec3D corners[8], const int (*edges)[2], const GLColor* color, float duration, bool depthTest,
           int category) {
  for (int i = 0; i < 12; ++i)
    AddLine(corners[edges[i][0]], corners[edges[i][1]], color, duration, depthTest, category, DefaultWidth());
}

}  // namespace

void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest, int category) {
  AddLine(from, to, color, duration, depthTest, category, DefaultWidth());
}
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest) {
  Line(from, to, color, duration, depthTest, Current());
}
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest,
          int category) {
  // AddLine takes the width last, while the functions here take it before the duration. Both are
  // floats, so swapping them would compile without a word.
  AddLine(from, to, color, duration, depthTest, category, width);
}
// This form and the one ending in a category both take six arguments and differ only in their
// types: (float, float, bool) here against (float, bool, int) there.
void Line(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest) {
  AddLine(from, to, color, duration, depthTest, Current(), width);
}

// Draws the shaft, then four barbs from the tip back to points around the shaft, in two
// perpendicular planes so that the head shows from different sides.
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest,
           int category) {
  const Vec3D d = Minus(to, from);
  const double length = Length(d);
  const bool longEnough = length > kTinyLength;
  // A zero-length arrow still gets a head, pointing along +Z.
  const Vec3D dir = longEnough ? Scale(d, 1.0 / length) : Vec3D{0, 0, 1};
  const Vec3D ref = (longEnough && std::fabs(dir.y) > 0.92) ? Vec3D{1, 0, 0} : Vec3D{0, 1, 0};
  const Vec3D side = NormalizedOr(Vec3D::Cross(dir, ref), Vec3D{1, 0, 0});
  const Vec3D up = NormalizedOr(Vec3D::Cross(side, dir), Vec3D{1, 0, 0});
  // The head is 16 percent of the length but at least 0.15: length 10 gives 1.6, length 0.5 gives
  // 0.15. The minimum takes over below 0.9375, and for arrows shorter than 0.15 the barbs end
  // behind `from`.
  const double head = std::max(0.16 * length, 0.15);
  const double half = 0.45 * head;
  const Vec3D base = Minus(to, Scale(dir, head));
  AddLine(from, to, color, duration, depthTest, category, width);
  AddLine(to, Plus(base, Scale(side, half)), color, duration, depthTest, category, width);
  AddLine(to, Minus(base, Scale(side, half)), color, duration, depthTest, category, width);
  AddLine(to, Plus(base, Scale(up, half)), color, duration, depthTest, category, width);
  AddLine(to, Minus(base, Scale(up, half)), color, duration, depthTest, category, width);
}
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float width, float duration, bool depthTest) {
  Arrow(from, to, color, width, duration, depthTest, Current());
}
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest, int category) {
  Arrow(from, to, color, DefaultWidth(), duration, depthTest, category);
}
void Arrow(const Vec3D& from, const Vec3D& to, const GLColor* color, float duration, bool depthTest) {
  Arrow(from, to, color, DefaultWidth(), duration, depthTest, Current());
}

void Cross(const Vec3D& centre, double size, const GLColor* color, float duration, bool depthTest, int category) {
  // `size` is the full stroke, tip to tip: 2 reaches 1 to either side of the centre. A negative
  // size collapses to zero-length strokes at the centre.
  const double h = std::max(size, 0.0) / 2.0;
  const Vec3D axes[3] = {{h, 0, 0}, {0, h, 0}, {0, 0, h}};
  for (const Vec3D& axis : axes)
    AddLine(Minus(centre, axis), Plus(centre, axis), color, duration, depthTest, category, DefaultWidth());
}
void Cross(const Vec3D& centre, double size, const GLColor* color, float duration, bool depthTest) {
  Cross(centre, size, color, duration, depthTest, Current());
}

// Corners 0 to 3 must go round one face and 4 to 7 round the opposite face in step, so that corner
// i joins corner i + 4. Another order draws diagonals. The points need not form a right-angled
// box.
void BoxCorners(const Vec3D corners[8], const GLColor* color, float duration, bool depthTest, int category) {
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                    {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  Edges(corners, kEdges, color, duration, depthTest, category);
}
void BoxCorners(const Vec3D corners[8], const GLColor* color, float duration, bool depthTest) {
  BoxCorners(corners, color, duration, depthTest, Current());
}

void Box(const Vec3D& min, const Vec3D& max, const GLColor* color, float duration, bool depthTest, int category) {
  // Follows the corner order BoxCorners expects. Swapping `min` and `max` on an axis only
  // renumbers the corners, and the same twelve edges come out.
  const Vec3D corners[8] = {{min.x, min.y, min.z}, {max.x, min.y, min.z}, {max.x, max.y, min.z}, {min.x, max.y, min.z},
                            {min.x, min.y, max.z}, {max.x, min.y, max.z}, {max.x, max.y, max.z}, {min.x, max.y, max.z}};
  BoxCorners(corners, color, duration, depthTest, category);
}
void Box(const Vec3D& min, const Vec3D& max, const GLColor* color, float duration, bool depthTest) {
  Box(min, max, color, duration, depthTest, Current());
}

// The axes are half extents, with their lengths included: axisA = (2, 0, 0) makes the box 4 long
// on X.
void OrientedBox(const Vec3D& centre, const Vec3D& axisA, const Vec3D& axisB, const Vec3D& axisC, const GLColor* color,
                 float duration, bool depthTest, int category) {
  Vec3D corners[8];
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick the signs: k = 5 (binary 101) is +A, -B, +C.
    const double sA = (k & 4) ? 1.0 : -1.0;
    const double sB = (k & 2) ? 1.0 : -1.0;
    const double sC = (k & 1) ? 1.0 : -1.0;
    corners[k] = Plus(centre, Plus(Scale(axisA, sA), Plus(Scale(axisB, sB), Scale(axisC, sC))));
  }
  // This numbering differs from BoxCorners', hence a separate table. Each row joins two corners
  // whose numbers differ in one bit, that is, by a step along one axis: 4 to 6 changes only B.
  static const int kEdges[12][2] = {{0, 4}, {4, 6}, {6, 2}, {2, 0}, {1, 5}, {5, 7},
                                    {7, 3}, {3, 1}, {0, 1}, {4, 5}, {6, 7}, {2, 3}};
  Edges(corners, kEdges, color, duration, depthTest, category);
}
void OrientedBox(const Vec3D& centre, const Vec3D& axisA, const Vec3D& axisB, const Vec3D& axisC, const GLColor* color,
                 float duration, bool depthTest) {
  OrientedBox(centre, axisA, axisB, axisC, color, duration, depthTest, Current());
}

// The axes are used as given: perpendicular unit vectors make a true circle of `radius`, other
// vectors stretch or skew it into an ellipse.
void Circle(const Vec3D& centre, const Vec3D& axisU, const Vec3D& axisV, double radius, const GLColor* color,
            int segments, float duration, bool depthTest, int category, float width) {
  const int n = Segments(segments);
  const double r = std::max(radius, 0.0);
  auto point = [&](int k) {
    // Multiplying by 2.0 first makes the whole expression floating point, so dividing by the int n
    // loses nothing.
    const double angle = k * 2.0 * std::numbers::pi / n;
    return Plus(centre, Plus(Scale(axisU, r * std::cos(angle)), Scale(axisV, r * std::sin(angle))));
  };
  Vec3D previous = point(0);
  // Runs up to n inclusive, because point(n) is a full turn and closes the ring; stopping earlier
  // would leave a gap.
  for (int k = 1; k <= n; ++k) {
    const Vec3D next = point(k);
    AddLine(previous, next, color, duration, depthTest, category, width);
    previous = next;
  }
}
void Circle(const Vec3D& centre, double radius, const GLColor* color, int segments, float width, float duration,
            bool depthTest, int category) {
  // Without axes given, the ring lies in the XZ plane.
  Circle(centre, Vec3D{1, 0, 0}, Vec3D{0, 0, 1}, radius, color, segments, duration, depthTest, category, width);
}
void Circle(const Vec3D& centre, double radius, const GLColor* color, int segments, float duration, bool depthTest,
            int category) {
  Circle(centre, radius, color, segments, DefaultWidth(), duration, depthTest, category);
}
void Circle(const Vec3D& centre, double radius, const GLColor* color, float width, float duration, bool depthTest,
            int category) {
  Circle(centre, radius, color, GetCircleSegments(), width, duration, depthTest, category);
}
void Circle(const Vec3D& centre, double radius, const GLColor* color, float width, float duration, bool depthTest) {
  Circle(centre, radius, color, GetCircleSegments(), width, duration, depthTest, Current());
}
void Circle(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest, int category) {
  Circle(centre, radius, color, GetCircleSegments(), DefaultWidth(), duration, depthTest, category);
}
void Circle(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest) {
  Circle(centre, radius, color, GetCircleSegments(), DefaultWidth(), duration, depthTest, Current());
}

void Sphere(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest, int category) {
  // The count is clamped here because the rings are drawn directly, not through Circle.
  const int n = Segments(GetCircleSegments());
  const double r = std::max(radius, 0.0);
  const float width = DefaultWidth();
  // Each step adds one stroke to each of three great circles, in the XY, XZ and YZ planes: 96
  // strokes at 32 segments.
  for (int k = 1; k <= n; ++k) {
    // Angles are worked out from k rather than summed up, so a stroke starts exactly where the one
    // before it ended.
    const double a = (k - 1) * 2.0 * std::numbers::pi / n;
    const double b = k * 2.0 * std::numbers::pi / n;
    const double ca = r * std::cos(a), sa = r * std::sin(a), cb = r * std::cos(b), sb = r * std::sin(b);
    AddLine({centre.x + ca, centre.y + sa, centre.z}, {centre.x + cb, centre.y + sb, centre.z}, color, duration,
            depthTest, category, width);
    AddLine({centre.x + ca, centre.y, centre.z + sa}, {centre.x + cb, centre.y, centre.z + sb}, color, duration,
            depthTest, category, width);
    AddLine({centre.x, centre.y + ca, centre.z + sa}, {centre.x, centre.y + cb, centre.z + sb}, color, duration,
            depthTest, category, width);
  }
}
void Sphere(const Vec3D& centre, double radius, const GLColor* color, float duration, bool depthTest) {
  Sphere(centre, radius, color, duration, depthTest, Current());
}

void Cylinder(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest,
              int category) {
  Vec3D u, v;
  // Both rings and the side strokes share this one basis; separate bases could turn the rings
  // against each other and twist the sides.
  CrossBasis(from, to, u, v);
  const int segments = GetCircleSegments();
  Circle(from, u, v, radius, color, segments, duration, depthTest, category, DefaultWidth());
  Circle(to, u, v, radius, color, segments, duration, depthTest, category, DefaultWidth());
  for (int k = 0; k < 8; ++k) {
    const Vec3D offset = SideOffset(u, v, radius, k);
    AddLine(Plus(from, offset), Plus(to, offset), color, duration, depthTest, category, DefaultWidth());
  }
}
void Cylinder(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest) {
  Cylinder(from, to, radius, color, duration, depthTest, Current());
}

void Cone(const Vec3D& base, const Vec3D& apex, double radius, const GLColor* color, float duration, bool depthTest,
          int category) {
  Vec3D u, v;
  CrossBasis(base, apex, u, v);
  Circle(base, u, v, radius, color, GetCircleSegments(), duration, depthTest, category, DefaultWidth());
  // If `base` and `apex` coincide, these strokes become spokes of a flat ring.
  for (int k = 0; k < 8; ++k)
    AddLine(Plus(base, SideOffset(u, v, radius, k)), apex, color, duration, depthTest, category, DefaultWidth());
}
void Cone(const Vec3D& base, const Vec3D& apex, double radius, const GLColor* color, float duration, bool depthTest) {
  Cone(base, apex, radius, color, duration, depthTest, Current());
}

void Capsule(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest,
             int category) {
  // The ends are whole spheres, so half of each shows inside the cylinder. Their rings stay on the
  // world axes and need not line up with a tilted cylinder's. At 32 segments the total is 72 + 96
  // + 96 = 264 strokes.
  Cylinder(from, to, radius, color, duration, depthTest, category);
  Sphere(from, radius, color, duration, depthTest, category);
  Sphere(to, radius, color, duration, depthTest, category);
}
void Capsule(const Vec3D& from, const Vec3D& to, double radius, const GLColor* color, float duration, bool depthTest) {
  Capsule(from, to, radius, color, duration, depthTest, Current());
}

void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float width, float duration, bool depthTest,
              int category) {
  // Starting at 1 means an empty list or a single point draws nothing. The path is left open:
  // three points give two strokes, and closing it takes the first point again at the end.
  for (size_t i = 1; i < points.size(); ++i)
    AddLine(points[i - 1], points[i], color, duration, depthTest, category, width);
}
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float width, float duration, bool depthTest) {
  Polyline(points, color, width, duration, depthTest, Current());
}
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float duration, bool depthTest, int category) {
  Polyline(points, color, DefaultWidth(), duration, depthTest, category);
}
void Polyline(const std::vector<Vec3D>& points, const GLColor* color, float duration, bool depthTest) {
  Polyline(points, color, DefaultWidth(), duration, depthTest, Current());
}

void Triangle(const Vec3D& a, const Vec3D& b, const Vec3D& c, const GLColor* color, float duration, bool depthTest,
              int category) {
  AddLine(a, b, color, duration, depthTest, category, DefaultWidth());
  AddLine(b, c, color, duration, depthTest, category, DefaultWidth());
  AddLine(c, a, color, duration, depthTest, category, DefaultWidth());
}
void Triangle(const Vec3D& a, const Vec3D& b, const Vec3D& c, const GLColor* color, float duration, bool depthTest) {
  Triangle(a, b, c, color, duration, depthTest, Current());
}

}  // namespace DebugDraw
