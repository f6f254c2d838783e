#pragma once
// Widgets on a 1600 x 900 desktop without SDL video or OpenGL: one window
// covering the screen, a mouse the test moves frame by frame, and cell
// metrics of a font the test defines (10 x 20 px at size 20, scaling).

#include <SDL2/SDL_keycode.h>

#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_window.h"
#include "tests/framework/windows/desktop_fixture.h"

namespace test {

class WidgetDesk {
 public:
  WidgetDesk() {
    window = desktop.AddWindow(1, -1.0, 1.0, 1.0, -1.0);
    window->titleBar = false;
    window->bordered = false;
  }

  template <class T>
  T* Add(int childId) {
    return window->AddChild<T>(childId, childId);
  }
  // The pointer at an NDC point, the buttons as given; the previous state is
  // what the last frame left (as the manager keeps it).
  void Frame(double x, double y, bool left) {
    desktop.mouse.prevX = desktop.mouse.x;
    desktop.mouse.prevY = desktop.mouse.y;
    for (int b = 0; b < 7; ++b) desktop.mouse.prevButtons[b] = desktop.mouse.buttons[b];
    desktop.PointAt(desktop.PixelX(x), desktop.PixelY(y));
    desktop.mouse.buttons[0] = left;
    desktop.mouse.buttons[3] = desktop.mouse.buttons[4] = false;
    desktop.ostrel.BeginPointerPass();
  }
  // One wheel pulse (3 up, 4 down) at the pointer.
  void Wheel(int button) {
    for (int b = 0; b < 7; ++b) desktop.mouse.prevButtons[b] = desktop.mouse.buttons[b];
    desktop.mouse.buttons[button] = true;
    desktop.ostrel.BeginPointerPass();
  }
  double PxX(double px) const { return 2.0 * px / desktop.sdl.width; }
  double PxY(double px) const { return 2.0 * px / desktop.sdl.height; }

  TestDesktop desktop;
  GLWindow* window = nullptr;
};

// Cells of a monospaced font: width size/2, height size (at least 1).
widgets::CellMetrics TestCells();

}  // namespace test
