#pragma once
// A window manager on a screen of a given size without SDL video or OpenGL:
// a screen size, a mouse state and a clock that moves only when the test
// moves it. The UI zoom is global; it is put back to 1 on both ends.

#include <cmath>
#include <cstdint>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"

namespace test {

class TestDesktop {
 public:
  explicit TestDesktop(int width = 1600, int height = 900) {
    UIScale::SetZoom(1.0);
    sdl.width = width;
    sdl.height = height;
    OstrelServices services;
    services.sdl = &sdl;
    services.mouse = &mouse;
    services.clockNs = [this] { return nowNs; };
    services.modifiers = [this] { return modifiers; };
    ostrel.Attach(services);
    ostrel.Init();
  }
  ~TestDesktop() {
    ostrel.CloseAllWindows();
    UIScale::SetZoom(1.0);
  }
  TestDesktop(const TestDesktop&) = delete;
  TestDesktop& operator=(const TestDesktop&) = delete;

  void Advance(double seconds) { nowNs += static_cast<int64_t>(seconds * 1e9); }

  // A plain window with the given rect, put at the front of the draw order.
  GLWindow* AddWindow(int id, double x1, double y1, double x2, double y2) {
    GLWindow* w = ostrel.CreateWindow<GLWindow>(id, id);
    w->x1 = x1;
    w->y1 = y1;
    w->x2 = x2;
    w->y2 = y2;
    ostrel.zOrder.insert(ostrel.zOrder.begin(), id);
    return w;
  }

  // The pointer at a pixel position (origin top-left), its NDC as the program computes it.
  void PointAt(int x, int y) {
    mouse.x = x;
    mouse.y = y;
    mouse.ComputePosition(sdl.width, sdl.height, ostrel.View().panX, ostrel.View().panY);
  }
  // The pixel position of an NDC point.
  int PixelX(double x) const { return static_cast<int>(std::lround((x + 1) / 2 * sdl.width)); }
  int PixelY(double y) const { return static_cast<int>(std::lround((1 - y) / 2 * sdl.height)); }
  // One pointer event as the mouse delivers it: the pass and the drag update.
  void Pass() {
    ostrel.MouseProcessing();
    ostrel.UpdateWindowDrag();
  }
  // The pointer moves to an NDC point (rounded to whole pixels) and a pass runs.
  void MoveTo(double x, double y) {
    PointAt(PixelX(x), PixelY(y));
    Pass();
  }
  void Button(int b, bool down) {
    mouse.buttons[b] = down;
    Pass();
  }

  CoreSDL sdl;
  Mouse mouse;
  Ostrel ostrel;
  int64_t nowNs = 1000000000;
  unsigned modifiers = 0;
};

// A point in a window's title strip, left of its buttons.
inline void TitlePoint(const GLWindow* w, double& x, double& y) {
  x = w->x1 + (w->x2 - w->x1) * 0.25;
  y = w->y1 - w->GetBorderInsetY() - w->GetTitleBarHeight() / 2;
}
// The centre of one of a window's title-bar buttons.
inline void ChromeCentre(const GLWindow* w, int button, double& x, double& y) {
  double x1, y1, x2, y2;
  w->GetChromeButtonRect(button, x1, y1, x2, y2);
  x = (x1 + x2) / 2;
  y = (y1 + y2) / 2;
}

}  // namespace test
