// A window's pointer slots: hover, clicks into its widgets, double clicks in
// the title strip, and the per-pass pointer work of its widgets.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/child_edge_cursor.h"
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
    const bool inStrip = IsInTitleStrip(x, y, GetBorderInsetY() / 2);
    if (inStrip && !IsOnChromeButton(x, y)) {
      SetMaximized(!maximized);
      return;
    }
  }
  CorePrint("GLWindow::EventMouseDoubleClick(), WindowID = %ld\n", static_cast<long>(id));
}

void GLWindow::GripNdc(double& gx, double& gy) const {
  gx = GetResizeGripPx() * 2.0 / ScreenWidth();
  gy = GetResizeGripPx() * 2.0 / ScreenHeight();
}

bool GLWindow::IsOnResizeBand(double x, double y) const {
  double gx, gy;
  GripNdc(gx, gy);
  const bool alongY = y2 - gy <= y && y <= y1 + gy;
  const bool alongX = x1 - gx <= x && x <= x2 + gx;
  return (alongY && (std::fabs(x - x1) <= gx || std::fabs(x - x2) <= gx)) ||
         (alongX && (std::fabs(y - y1) <= gy || std::fabs(y - y2) <= gy));
}

unsigned GLWindow::ResizeEdgesAt(double x, double y) const {
  double gx, gy;
  GripNdc(gx, gy);
  const bool corner = IsOnMoveCorner(this, x, y, ScreenWidth(), ScreenHeight());
  const bool nearL = std::fabs(x - x1) <= gx, nearR = std::fabs(x - x2) <= gx;
  const bool nearT = std::fabs(y - y1) <= gy, nearB = std::fabs(y - y2) <= gy;
  const bool alongY = y2 + gy <= y && y <= y1 - gy;
  const bool alongX = x1 + gx <= x && x <= x2 - gx;
  if (!corner && nearL && nearT) return EdgeLeft | EdgeTop;
  if (nearR && nearT) return EdgeRight | EdgeTop;
  if (nearL && nearB) return EdgeLeft | EdgeBottom;
  if (nearR && nearB) return EdgeRight | EdgeBottom;
  if (nearL && alongY) return EdgeLeft;
  if (nearR && alongY) return EdgeRight;
  if (alongX && nearT) return EdgeTop;
  if (alongX && nearB) return EdgeBottom;
  return 0;
}

bool GLWindow::IsInTitleStrip(double x, double y, double topInset) const {
  const double ix = GetBorderInsetX();
  return x1 + ix / 2 <= x && x <= x2 - ix / 2 && y1 - GetTitleBarHeight() <= y && y <= y1 - topInset;
}

bool GLWindow::IsOnChromeButton(double x, double y) const {
  for (int b = ChromeClose; b <= ChromeMaximize; ++b) {
    double bx1, by1, bx2, by2;
    if (GetChromeButtonRect(b, bx1, by1, bx2, by2) && bx1 <= x && x <= bx2 && by2 <= y && y <= by1) return true;
  }
  return false;
}

void GLWindow::MouseOutHoveredChildren() {
  const std::weak_ptr<int> alive = LifeToken();
  std::vector<int> ids;
  for (const auto& [childId, child] : children) ids.push_back(childId);
  for (const int childId : ids) {
    if (alive.expired()) return;
    GLChildWindow* child = FindChild(childId);
    if (child && child->hovered) child->EventMouseOut();
  }
}

int ChildEdgeHit(const GLChildWindow* widget, double x1, double y1, double x2, double y2, double x, double y) {
  if (!widget) return 0;
  const double g = UIScale::ZoomValue(widget->gripPx, 2, 128);
  const double w = widget->parent ? widget->parent->ScreenWidth() : 1;
  const double h = widget->parent ? widget->parent->ScreenHeight() : 1;
  const double gx = 2 * g / w, gy = 2 * g / h;
  const bool alongY = y2 - gy <= y && y <= y1 + gy;
  const bool alongX = x1 - gx <= x && x <= x2 + gx;
  const bool nearL = std::fabs(x - x1) <= gx && alongY;
  const bool nearR = std::fabs(x - x2) <= gx && alongY;
  const bool nearT = std::fabs(y - y1) <= gy && alongX;
  const bool nearB = std::fabs(y - y2) <= gy && alongX;
  if (nearL && nearT && widget->transformMovable) return ChildMove;
  if (!widget->transformResizable) return 0;
  return (nearL ? ChildLeft : 0) | (nearR ? ChildRight : 0) | (nearT ? ChildTop : 0) | (nearB ? ChildBottom : 0);
}

int ChildEdgeCursor(int e) {
  if (e & ChildMove) return CursorMove;
  const bool l = e & ChildLeft, r = e & ChildRight, t = e & ChildTop, b = e & ChildBottom;
  if (l && t) return CursorTopLeft;
  if (r && t) return CursorTopRight;
  if (l && b) return CursorBottomLeft;
  if (r && b) return CursorBottomRight;
  if (l) return CursorLeft;
  if (r) return CursorRight;
  if (t) return CursorTop;
  if (b) return CursorBottom;
  return CursorArrow;
}

bool GLWindow::UpdateChildDrag(double x, double y) {
  ChildTransform& t = childTransform;
  if (t.mode != 1 || t.widgetId < 0 || t.edges == 0) return false;
  GLChildWindow* widget = FindChild(t.widgetId);
  if (!widget || !widget->visible || !widget->active) {
    t.mode = 0;
    t.widgetId = -1;
    t.edges = 0;
    return false;
  }
  double cx1, cy1, cx2, cy2;
  GetClientRect(cx1, cy1, cx2, cy2);
  const double mw = std::max(2 * widget->minWidthPx / ScreenWidth(), 0.002);
  const double mh = std::max(2 * widget->minHeightPx / ScreenHeight(), 0.002);
  double nx1 = t.startX1, ny1 = t.startY1, nx2 = t.startX2, ny2 = t.startY2;
  if (t.edges & ChildMove) {
    const double w = std::max(t.startX2 - t.startX1, mw);
    const double h = std::max(t.startY1 - t.startY2, mh);
    nx1 = t.startX1 + x - t.startX;
    nx1 = nx1 < cx1 ? cx1 : std::min(nx1, std::max(cx2 - w, cx1));
    ny1 = t.startY1 + y - t.startY;
    ny1 = ny1 < cy2 + h ? cy2 + h : std::min(ny1, cy1);
    nx2 = nx1 + w;
    ny2 = ny1 - h;
  } else {
    if (t.edges & ChildLeft) nx1 = x < cx1 ? cx1 : x > t.startX2 - mw ? t.startX2 - mw : x;
    if (t.edges & ChildRight) nx2 = x < nx1 + mw ? nx1 + mw : x > cx2 ? cx2 : x;
    if (t.edges & ChildTop) ny1 = y < t.startY2 + mh ? t.startY2 + mh : y > cy1 ? cy1 : y;
    if (t.edges & ChildBottom) ny2 = y < cy2 ? cy2 : y > ny1 - mh ? ny1 - mh : y;
  }
  const double cw = std::max(cx2 - cx1, 1e-9);
  const double ch = std::max(cy1 - cy2, 1e-9);
  widget->sx1 = std::clamp((nx1 - cx1) / cw, 0.0, 1.0);
  widget->sy1 = std::clamp((cy1 - ny1) / ch, 0.0, 1.0);
  widget->sx2 = std::clamp((nx2 - cx1) / cw, 0.0, 1.0);
  widget->sy2 = std::clamp((cy1 - ny2) / ch, 0.0, 1.0);
  return true;
}

void GLWindow::MouseProcessing() {
  if (!active || !visible) return;
  if (iconified) {
    MouseOutHoveredChildren();
    return;
  }
  ChildWindowMouseProcessingScaling();
}

void GLWindow::ChildWindowMouseProcessingScaling() {
  if (!manager || !manager->Services().mouse) return;
  Ostrel& o = *manager;
  const Mouse& m = *o.Services().mouse;
  const double x = m.posX;
  const double y = m.posY;
  auto pressed = [&m](int b) { return m.buttons[b] && !m.prevButtons[b]; };
  auto released = [&m](int b) { return !m.buttons[b] && m.prevButtons[b]; };
  const std::weak_ptr<int> alive = LifeToken();

  // 1. Covered by a window in front.
  if (o.IsPointerOverWindowAbove(id)) {
    MouseOutHoveredChildren();
    return;
  }
  // 2. Set-up.
  const bool transform = o.transformEdit;
  double gx, gy;
  GripNdc(gx, gy);
  const bool moveCorner =
      movable && !titleBar && !iconified && !maximized && std::fabs(x - x1) <= gx && std::fabs(y - y1) <= gy;
  // 3. The window's own resize bands.
  bool onBand = false;
  if (transformable && !iconified && !maximized && IsOnResizeBand(x, y)) {
    onBand = !moveCorner;
    if (pressed(0) && !moveCorner && o.dragMode == Ostrel::DragNone) {
      unsigned e = 0;
      if (std::fabs(x - x1) <= gx) e |= EdgeLeft;
      if (std::fabs(x - x2) <= gx) e |= EdgeRight;
      if (std::fabs(y - y1) <= gy) e |= EdgeTop;
      if (std::fabs(y - y2) <= gy) e |= EdgeBottom;
      if (e != 0) {
        o.dragMode = Ostrel::ResizeWindow;
        o.dragWindowId = id;
        o.resizeEdges = e;
        o.cornerResize = IsCornerResize(e);
        o.edgeResize = !o.cornerResize;
        o.SetCursorKind(ResizeCursorKind(e), false);
        focused = true;
        RestartAutoClose();
        return;
      }
    }
  }
  // 4. The move corner of a window without a title bar.
  if (moveCorner) {
    MouseOutHoveredChildren();
    o.SetCursorKind(CursorMove, true);
    return;
  }
  // 5. A running widget drag.
  ChildTransform& t = childTransform;
  if (t.mode == 1) {
    if (!transform) {
      t.mode = 0;
      t.widgetId = -1;
      t.edges = 0;
    } else if (m.buttons[0]) {
      o.SetCursorKind(ChildEdgeCursor(t.edges), true);
      UpdateChildDrag(x, y);
      o.inputConsumed = true;
      return;
    } else if (released(0)) {
      t.mode = 0;
      t.widgetId = -1;
      t.edges = 0;
      o.inputConsumed = true;
    }
  } else if (t.mode == 2 && !transform) {
    t.mode = 0;
    t.footerHeightAtStart = 0.0;
  }
  // 6. The footer strip's top edge.
  double fx1, ft, fx2, fb;
  const bool hasFooter = GetFooterRect(fx1, ft, fx2, fb);
  const bool onFooterGrip = hasFooter && fx1 <= x && x <= fx2 && fb <= y && y <= ft &&
                            std::fabs(y - ft) <= GetResizeGripPx() * 2.0 / ScreenHeight();
  if (t.mode == 2) {
    if (m.buttons[0]) {
      o.SetCursorKind(CursorTop, true);
      const double half = ScreenHeight() / 2.0;
      const double dy = (y - t.startY) * half;
      const double windowHeight = std::fabs(y1 - y2) * half;
      const double head = titleBar ? GetTitleBarHeight() * half : GetBorderPx();
      const double v = t.footerHeightAtStart + dy;
      footerHeight = v < 18.0 ? 18.0 : std::min(std::max(windowHeight - head - 24.0, 18.0), v);
      o.inputConsumed = true;
      return;
    }
    if (released(0)) {
      t.mode = 0;
      t.footerHeightAtStart = 0.0;
      o.inputConsumed = true;
    }
  } else if (transform && onFooterGrip && pressed(0)) {
    t.mode = 2;
    t.startX = x;
    t.startY = y;
    t.footerHeightAtStart = footerHeight;
    focused = true;
    o.SetCursorKind(CursorTop, true);
    o.inputConsumed = true;
    return;
  }
  // 7. The widget under the pointer.
  std::vector<int> ids;
  ids.reserve(children.size());
  for (const auto& [childId, child] : children) ids.push_back(childId);
  auto refresh = [this](GLChildWindow* c) { GetChildRect(c, c->x1, c->y1, c->x2, c->y2); };
  const ChildHitResult r = HitTestChildWindows(
      ids, [this](int childId) { return FindChild(childId); }, refresh, x, y);
  bool arrowAllowed = true;
  if (transform) {
    int e = 0;
    if (r.child && !onBand) e = ChildEdgeHit(r.child, r.child->x1, r.child->y1, r.child->x2, r.child->y2, x, y);
    if (e != 0) {
      o.SetCursorKind(ChildEdgeCursor(e), true);
      arrowAllowed = false;
      o.inputConsumed = true;
    } else if (onFooterGrip) {
      o.SetCursorKind(CursorTop, true);
      o.inputConsumed = true;
    }
  }
  // 8. Each widget, the topmost last. Handlers may replace widgets or close
  // this window: every widget is looked up again and the walk stops when the
  // window is gone.
  const bool moved = m.x != m.prevX || m.y != m.prevY;
  bool someUnder = false;
  for (const int childId : ids) {
    if (alive.expired()) return;
    GLChildWindow* child = FindChild(childId);
    if (!child) continue;
    refresh(child);
    const bool inside = !onBand && child->HitTest(x, y);
    const bool covered = inside && r.child && child != r.child;
    const int e = transform && inside ? ChildEdgeHit(child, child->x1, child->y1, child->x2, child->y2, x, y) : 0;
    if (inside && !covered) someUnder = true;
    if (!child->active || !child->visible) continue;
    if (!(inside && !covered)) {
      if (!o.pointerButtonHeld && child->hovered) child->EventMouseOut();
      if (!covered && !alive.expired() && FindChild(childId) == child) child->MouseProcessing();
      continue;
    }
    if (transform && e != 0 && pressed(0)) {
      t.mode = 1;
      t.widgetId = childId;
      t.edges = e;
      t.startX = x;
      t.startY = y;
      t.startX1 = child->x1;
      t.startY1 = child->y1;
      t.startX2 = child->x2;
      t.startY2 = child->y2;
      child->GLChildWindow::EventMouseClick(0, x, y);
      o.inputConsumed = true;
      return;
    }
    auto still = [&] { return !alive.expired() && FindChild(childId) == child; };
    if (moved) child->EventMouseOver();
    for (int b = 0; b < 7 && still(); ++b)
      if (pressed(b)) child->EventMouseClick(b, x, y);
    for (int b = 0; b < 7 && still(); ++b)
      if (released(b)) child->EventMouseRelease(b, x, y);
    if (alive.expired()) return;
    if (e != 0 && t.mode != 1) {
      o.inputConsumed = true;
    } else {
      if (still()) child->MouseProcessing();
      o.inputConsumed = true;
    }
  }
  // 9. Back to the arrow over a widget unless something claimed the cursor.
  if (!alive.expired() && someUnder && t.mode != 1 && arrowAllowed && !o.cursorClaimed)
    o.SetCursorKind(CursorArrow, false);
}
