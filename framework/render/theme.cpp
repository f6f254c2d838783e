/*
 * Hands out the shared colours as references to function-local statics, and writes the level
 * colours into an object of the caller's. The shared references are mutable: a change through one
 * is seen by every later call of that accessor.
 */
#include "framework/render/theme.h"

namespace Theme {

GLColor& FocusColor() {
  static GLColor c(1.0f, 1.0f, 0.0f, 1.0f);
  return c;
}
GLColor& BrightTextColor() {
  static GLColor c(0.96f, 0.98f, 1.0f, 1.0f);
  return c;
}
GLColor& TextColor() {
  static GLColor c(0.70f, 0.78f, 0.92f, 1.0f);
  return c;
}
GLColor& PanelBackgroundColor() {
  static GLColor c(0.05f, 0.08f, 0.14f, 0.98f);
  return c;
}
GLColor& LightGreyColor() {
  static GLColor c(0.75f, 0.75f, 0.80f, 1.0f);
  return c;
}
GLColor& PaleBlueColor() {
  static GLColor c(0.76f, 0.82f, 0.90f, 1.0f);
  return c;
}
GLColor& SteelBlueColor() {
  static GLColor c(0.22f, 0.34f, 0.56f, 1.0f);
  return c;
}
GLColor& SlateColor() {
  static GLColor c(0.52f, 0.58f, 0.66f, 1.0f);
  return c;
}

// `out` is overwritten whatever the level, and the returned reference is `out` itself, so it lives
// only as long as the caller's object.
GLColor& LevelAccentColor(int level, GLColor& out) {
  switch (level) {
    case 1: out = GLColor(0.42f, 0.82f, 0.98f, 1.0f); break;
    case 2: out = GLColor(0.34f, 0.92f, 0.56f, 1.0f); break;
    case 3: out = GLColor(1.0f, 0.82f, 0.28f, 1.0f); break;
    case 4: out = GLColor(1.0f, 0.44f, 0.44f, 1.0f); break;
    default: out = GLColor(0.70f, 0.76f, 0.90f, 1.0f); break;
  }
  return out;
}

// Uses the same level numbers as LevelAccentColor; a new level needs a case in both, or it gets
// the neutral colour in one.
GLColor& LevelBackgroundColor(int level, GLColor& out) {
  switch (level) {
    case 1: out = GLColor(0.08f, 0.12f, 0.18f, 0.98f); break;
    case 2: out = GLColor(0.08f, 0.16f, 0.12f, 0.98f); break;
    case 3: out = GLColor(0.18f, 0.12f, 0.05f, 0.98f); break;
    case 4: out = GLColor(0.19f, 0.08f, 0.08f, 0.98f); break;
    default: out = GLColor(0.16f, 0.20f, 0.30f, 0.98f); break;
  }
  return out;
}

}  // namespace Theme
