// The demonstration scene: one of every shape and a label around an origin.
#include <algorithm>

#include "framework/render/debug_draw.h"

namespace DebugDraw {

void DrawDemo(const Vec3D& origin, double scale, float duration) {
  // Scales below 0.1, zero and negative ones included, become 0.1, so the shapes never collapse or
  // flip.
  const double s = std::max(scale, 0.1);
  ScopedCategory category(1);
  // Everything below is queued under this group, so disabling "debugdraw.demo" hides the whole
  // scene at once.
  ScopedGroup group("debugdraw.demo");
  // Takes offsets that are already scaled and only adds the origin.
  auto at = [&origin](double x, double y, double z) { return Vec3D{origin.x + x, origin.y + y, origin.z + z}; };
  const float d = duration;

  const GLColor red(1.0f, 0.1f, 0.1f, 1.0f);
  const GLColor green(0.1f, 1.0f, 0.1f, 1.0f);
  const GLColor blue(0.1f, 0.35f, 1.0f, 1.0f);
  Line(origin, at(s, 0, 0), &red, 3.0f, d, true, 1);
  Line(origin, at(0, s, 0), &green, 3.0f, d, true, 1);
  Line(origin, at(0, 0, s), &blue, 3.0f, d, true, 1);

  const GLColor amber(1.0f, 0.85f, 0.1f, 1.0f);
  Arrow(at(-s, 0, -s), at(0, 0.65 * s, -s), &amber, 2.5f, d, true, 1);
  const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  Cross(at(0, 0, s), 0.35 * s, &white, d, true, 1);
  const GLColor cyan(0.15f, 0.9f, 1.0f, 1.0f);
  Box(at(-0.45 * s, -0.15 * s, -0.45 * s), at(0.45 * s, 0.15 * s, 0.45 * s), &cyan, d, true, 1);
  const GLColor violet(0.8f, 0.35f, 1.0f, 1.0f);
  // The first and third half-extents are perpendicular: 0.25 * -0.12 + 0.12 * 0.25 = 0, so this is
  // a true box turned about the y axis.
  OrientedBox(at(1.15 * s, 0, 0), {0.25 * s, 0, 0.12 * s}, {0, 0.2 * s, 0}, {-0.12 * s, 0, 0.25 * s}, &violet, d, true,
              1);
  const GLColor mint(0.0f, 0.9f, 0.55f, 1.0f);
  Circle(origin, Vec3D{1, 0, 0}, Vec3D{0, 0, 1}, 0.7 * s, &mint, GetCircleSegments(), d, true, 1, 2.0f);
  const GLColor orange(1.0f, 0.55f, 0.15f, 1.0f);
  Sphere(at(-1.15 * s, 0, 0), 0.35 * s, &orange, d, true, 1);
  const GLColor sky(0.2f, 0.8f, 1.0f, 1.0f);
  Cylinder(at(0, -0.2 * s, 1.25 * s), at(0, 0.45 * s, 1.25 * s), 0.18 * s, &sky, d, true, 1);
  const GLColor rose(1.0f, 0.25f, 0.45f, 1.0f);
  Cone(at(1.5 * s, 0, s), at(1.5 * s, 0.75 * s, s), 0.25 * s, &rose, d, true, 1);
  const GLColor lime(0.75f, 0.9f, 0.2f, 1.0f);
  Capsule(at(-1.5 * s, -0.2 * s, s), at(-1.5 * s, 0.45 * s, s), 0.18 * s, &lime, d, true, 1);
  // The small lifts off the ground are absolute, not scaled.
  const GLColor yellow(1.0f, 1.0f, 0.2f, 1.0f);
  // Category 16 here and 8 for the triangle, unlike the 1 used elsewhere, let the category mask
  // hide these two on their own.
  Polyline(
      {at(-s, 0.02, -1.5 * s), at(-0.35 * s, 0.02, -1.25 * s), at(0.25 * s, 0.02, -1.55 * s), at(s, 0.02, -1.2 * s)},
      &yellow, 3.5f, d, true, 16);
  const GLColor leaf(0.25f, 1.0f, 0.45f, 1.0f);
  Triangle(at(-0.4 * s, 0.03, 1.7 * s), at(0.4 * s, 0.03, 1.7 * s), at(0, 0.03, 2.2 * s), &leaf, d, true, 8);

  DebugDrawTextOptions options;
  options.alignment = 1;
  options.offsetY = 14;
  // With a scale of 2 the label vanishes beyond 200 units and starts to fade at 150.
  options.fadeDistance = static_cast<float>(100.0 * s);
  // Queued without depth test, so the shapes do not cover the label.
  Text(at(0, 0.9 * s, 0), "DebugDraw demo", &white, options, d, false, 1);
}

}  // namespace DebugDraw
