#pragma once
// A widget of the text and table family inside a plain window of a headless
// desktop (tests/framework/windows/desktop_fixture.h): screen size, mouse,
// clock and modifiers are the test's.

#include <SDL2/SDL_keycode.h>

#include "framework/windows/gl_window.h"
#include "tests/framework/windows/desktop_fixture.h"

namespace test {

template <class W>
class WidgetOnDesktop {
 public:
  explicit WidgetOnDesktop(int width = 1000, int height = 800) : desktop(width, height) {
    window = desktop.AddWindow(1, -1.0, 1.0, 1.0, -1.0);
    widget = window->AddChild<W>(1, 1);
    widget->focused = true;
  }
  // The widget's rect in window pixels (origin top-left).
  void PlacePx(int left, int top, int right, int bottom) {
    widget->x1 = Nx(left);
    widget->x2 = Nx(right);
    widget->y1 = Ny(top);
    widget->y2 = Ny(bottom);
  }
  double Nx(double px) const { return px / desktop.sdl.width * 2.0 - 1.0; }
  double Ny(double py) const { return 1.0 - py / desktop.sdl.height * 2.0; }
  bool Key(int key, bool shift = false, bool ctrl = false) { return widget->EventKeyPressed(key, shift, ctrl, false); }
  void Type(const std::string& bytes) {
    for (char c : bytes) widget->EventTextInput(c);
  }

  TestDesktop desktop;
  GLWindow* window = nullptr;
  W* widget = nullptr;
};

}  // namespace test
