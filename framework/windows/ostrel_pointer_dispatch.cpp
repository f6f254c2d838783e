// The window manager's pointer pass and its hit tests.
#include <algorithm>

#include "framework/core/input_devices.h"
#include "framework/windows/ostrel.h"

void Ostrel::MouseProcessing() {
  if (!services_.mouse) return;
  Mouse& mouse = *services_.mouse;
  const bool leftDown = mouse.buttons[0];
  if (leftDown && !mouse.prevButtons[0]) {
    mouse.pressX = mouse.posX;
    mouse.pressY = mouse.posY;
  }
  pointerButtonHeld = leftDown;
  if (pointerButtonHeld) {
    mouse.dragX = mouse.posX;
    mouse.dragY = mouse.posY;
  }
  mouse.prevX = mouse.x;
  mouse.prevY = mouse.y;
  mouse.prevPosX = mouse.posX;
  mouse.prevPosY = mouse.posY;
  std::copy(std::begin(mouse.buttons), std::end(mouse.buttons), std::begin(mouse.prevButtons));
}

bool Ostrel::IsPointInWindow(const GLWindow* window, double x, double y) const {
  if (!window || !window->visible || !window->active || window->iconified) return false;
  double left = window->x1, top = window->y1, right = window->x2, bottom = window->y2;
  if (transformEdit && window->transformable && !window->maximized) {
    const double gx = window->GetResizeGripPx() * 2.0 / ScreenWidth();
    const double gy = window->GetResizeGripPx() * 2.0 / ScreenHeight();
    left -= gx;
    top += gy;
    right += gx;
    bottom -= gy;
  }
  return left <= x && x <= right && bottom <= y && y <= top;
}
