// The window manager's pointer pass and its hit tests.
#include <algorithm>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"

// Records the pointer's press, drag and previous positions for each pass, and answers whether a
// point or the pointer lies over a window. MouseProcessing compares the current buttons with those
// of the last pass to notice a new press. The hit tests only read state; the area test first rules
// out the bars in pixels, then tries the windows in their own coordinates.
void Ostrel::MouseProcessing() {
  if (!g_core || !g_core->mouse) return;
  Mouse& mouse = *g_core->mouse;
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
  // Must come after the press test above, which would otherwise never see a change.
  std::copy(std::begin(mouse.buttons), std::end(mouse.buttons), std::begin(mouse.prevButtons));
}

bool Ostrel::IsPointInWindow(const GLWindow* window, double x, double y) const {
  if (!window || !window->visible || !window->active || window->iconified) return false;
  // y1 is the top edge and y2 the bottom, and points on an edge count as inside.
  return window->x1 <= x && x <= window->x2 && window->y2 <= y && y <= window->y1;
}

bool Ostrel::IsPointerOverWindowArea() const {
  if (!g_core || !g_core->sdl || !g_core->mouse) return false;
  const Mouse& mouse = *g_core->mouse;
  const int width = std::max(g_core->sdl->width, 1);
  const int height = std::max(g_core->sdl->height, 1);
  if (mouse.x < 0 || mouse.x > width) return false;
  const double above = std::max(height - mouse.y, 0);
  if (above > height) return false;
  if (above >= height - TopPanelHeightPx()) return false;
  if (above <= UIScale::Clamp(std::max(statusBarHeight, 44.0), 44.0, 256.0)) return false;
  for (const int id : zOrder) {
    if (IsPointInWindow(FindWindow(id), mouse.posX, mouse.posY)) return true;
  }
  return false;
}
