#pragma once
// The colour every drawing call takes: straight (not premultiplied) RGBA, 0..1.

class GLColor {
 public:
  GLColor() = default;
  GLColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  GLColor(const GLColor&) = default;
  GLColor& operator=(const GLColor&) = default;
  // Widgets keep colours on the heap and may hold subclasses; delete through the base.
  virtual ~GLColor() = default;

  float r = 0.0f;
  float g = 0.75f;
  float b = 0.0f;
  float a = 1.0f;
};
