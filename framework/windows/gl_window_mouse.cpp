// A window's pointer slots: hover, clicks into its widgets, double clicks in
// the title strip, and the per-pass pointer work of its widgets.
#include <algorithm>
#include <vector>

#include "framework/core/core.h"
#include "framework/core/input_devices.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

namespace {

bool DispatchDoubleClickToDeepestChild(GLChildWindow* widget, int button, double x, double y) {
  if (!widget || !widget->active || !widget->visible) return false;
  if (!(widget->x1 <= x && x <= widget->x2 && widget->y2 <= y && y <= widget->y1)) return false;
  std::vector<GLChildWindow*> nested;
  widget->ForEachChild([&nested](GLChildWindow* c) {
    if (c) nested.push_back(c);
  });
  for (auto it = nested.rbegin(); it != nested.rend(); ++it)
    if (DispatchDoubleClickToDeepestChild(*it, button, x, y)) return true;
  widget->EventMouseDoubleClick(button);
  return true;
}

}  // namespace

void GLWindow::EventMouseOver(double /*x*/, double /*y*/) { hovered = true; }

void GLWindow::EventMouseOut() {
  CorePrint("GLWindow::EventMouseOut(), WindowID = %ld\n", static_cast<long>(id));
  if (borderColor) *borderColor = GLColor(0.5f, 0.5f, 0.5f, 1.0f);
  hovered = false;
}

void GLWindow::EventMouseClick(int button, double x, double y) {
  CorePrint("GLWindow::EventMouseClick(), WindowID = %ld\n", static_cast<long>(id));
  RestartAutoClose();
  if (button != 0) return;
  std::vector<int> ids;
  ids.reserve(children.size());
  for (const auto& [childId, child] : children) ids.push_back(childId);
  const ChildHitResult hit = HitTestChildWindows(
      ids, [this](int childId) { return FindChild(childId); },
      [this](GLChildWindow* c) { GetChildRect(c, c->x1, c->y1, c->x2, c->y2); }, x, y);
  if (!hit.child) focused = true;
}

void GLWindow::EventMouseRelease(int /*button*/, double /*x*/, double /*y*/) {
  CorePrint("GLWindow::EventMouseRelease(), WindowID = %ld\n", static_cast<long>(id));
}

void GLWindow::EventMouseDoubleClick(int button) {
  const Mouse* mouse = manager ? manager->Services().mouse : nullptr;
  const double x = mouse ? mouse->posX : 0.0;
  const double y = mouse ? mouse->posY : 0.0;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (DispatchDoubleClickToDeepestChild(it->second.get(), button, x, y)) return;
  if (button == 0 && movable && titleBar && !iconified) {
    const double ix = GetBorderInsetX();
    const double iy = GetBorderInsetY();
    const bool inStrip = x1 + ix / 2 <= x && x <= x2 - ix / 2 && y1 - GetTitleBarHeight() <= y && y <= y1 - iy / 2;
    bool onButton = false;
    for (int b = ChromeClose; b <= ChromeMaximize; ++b) {
      double bx1, by1, bx2, by2;
      if (GetChromeButtonRect(b, bx1, by1, bx2, by2) && bx1 <= x && x <= bx2 && by2 <= y && y <= by1) onButton = true;
    }
    if (inStrip && !onButton) {
      SetMaximized(!maximized);
      return;
    }
  }
  CorePrint("GLWindow::EventMouseDoubleClick(), WindowID = %ld\n", static_cast<long>(id));
}

void GLWindow::MouseProcessing() {}
