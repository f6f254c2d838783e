#pragma once
// One text or table widget, focused, on the widget desk (widget_fixture.h),
// with a screen of the test's size and key and typing helpers.

#include <string>

#include "tests/framework/widgets/widget_fixture.h"

namespace test {

template <class W>
class WidgetOnDesktop : public WidgetDesk {
 public:
  explicit WidgetOnDesktop(int width = 1000, int height = 800) {
    desktop.sdl.width = width;
    desktop.sdl.height = height;
    widget = Add<W>(1);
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

  W* widget = nullptr;
};

}  // namespace test
