#pragma once
// Double-precision 2D and 3D vectors.

struct Vec2D {
  double x = 0.0;
  double y = 0.0;

  // Divides by the length in place (a zero vector gives NaN components).
  void Normalize();
  static Vec2D Add(const Vec2D& a, const Vec2D& b) { return {a.x + b.x, a.y + b.y}; }
  static Vec2D Subtract(const Vec2D& a, const Vec2D& b) { return {a.x - b.x, a.y - b.y}; }
};

struct Vec3D {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  void Normalize();
  static Vec3D Add(const Vec3D& a, const Vec3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  static Vec3D Subtract(const Vec3D& a, const Vec3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  static double Dot(const Vec3D& a, const Vec3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3D Cross(const Vec3D& a, const Vec3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
};
