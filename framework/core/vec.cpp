/*
 * Scales vectors to length 1 in place, so (3, 4) with length 5 becomes (0.6, 0.8).
 */
#include "framework/core/vec.h"

#include <cmath>

void Vec2D::Normalize() {
  const double length = std::sqrt(x * x + y * y);
  x /= length;
  y /= length;
}

void Vec3D::Normalize() {
  const double length = std::sqrt(x * x + y * y + z * z);
  x /= length;
  y /= length;
  z /= length;
}
