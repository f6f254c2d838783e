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

// Passes pointer events on to a window's widgets and handles the drags that resize the window,
// move or resize a widget, or change the footer's height. A pass enters through MouseProcessing
// and tries its takers in a fixed order: a window above, the resize band and move corner, a
// running widget drag, the footer grip, and last the widgets. childTransform carries a drag from
// pass to pass, with mode 1 for a widget, 2 for the footer and 0 for none. Since handlers may
// change the widgets, the pass walks copied ids.
bool DispatchDoubleClickToDeepestChild(GLChildWindow* widget, int button, double x, double y) {
  if (!widget || !widget->active || !widget->visible) return false;
  if (!(widget->x1 <= x && x <= widget->x2 && widget->y2 <= y && y <= widget->y1)) return false;
  std::vector<GLChildWindow*> nested;
  widget->ForEachChild([&nested](GLChildWindow* c) {
    if (c) nested.push_back(c);
  });
  // Last child first, the deepest match winning; the widget takes the click itself when no nested
  // one does, so one double click reaches one handler.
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
  // The click is not sent to the widget here, that is WidgetPointerStep's work; the hit test
  // merely tells whether the window itself was clicked and takes the focus.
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
  // Reached when no widget took the double click. The buttons are left out so that a quick double
  // press on one does not also toggle maximizing.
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
  // The grip is a pixel size, so its two screen shares differ: 6 px on 1200 x 800 gives gx = 0.01
  // and gy = 0.015.
  gx = GetResizeGripPx() * 2.0 / ScreenWidth();
  gy = GetResizeGripPx() * 2.0 / ScreenHeight();
}

bool GLWindow::IsOnResizeBand(double x, double y) const {
  double gx, gy;
  GripNdc(gx, gy);
  // The ranges reach a grip beyond the corners and the distances count on both sides of an edge,
  // so the band also lies outside the window.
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
  // Shortened by a grip at both ends, unlike in IsOnResizeBand: corners are settled first, and a
  // top-left spot refused as a resize corner does not come back as a plain left or top edge.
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
    // A handler may delete this window, so the token is checked before FindChild touches the
    // members again.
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
  // Tested before transformResizable, so a widget that can be moved but not resized still has its
  // top-left grip; if it can only be resized, the same spot yields ChildLeft | ChildTop.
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
    // Measured from the start of the drag rather than from the last pass, so clamping at a border
    // loses no travel. With a client area of -0.5 to 0.5 and w = 0.4, nx1 stops at 0.1; a widget
    // wider than the area sits at its left side.
    nx1 = t.startX1 + x - t.startX;
    nx1 = nx1 < cx1 ? cx1 : std::min(nx1, std::max(cx2 - w, cx1));
    ny1 = t.startY1 + y - t.startY;
    ny1 = ny1 < cy2 + h ? cy2 + h : std::min(ny1, cy1);
    nx2 = nx1 + w;
    ny2 = ny1 - h;
  } else {
    // The dragged edge goes to the pointer itself and stops mw short of the opposite one: with
    // startX2 = 0.5 and mw = 0.1, at 0.4. Left comes before right and top before bottom, as the
    // later limits use nx1 and ny1.
    if (t.edges & ChildLeft) nx1 = x < cx1 ? cx1 : x > t.startX2 - mw ? t.startX2 - mw : x;
    if (t.edges & ChildRight) nx2 = x < nx1 + mw ? nx1 + mw : x > cx2 ? cx2 : x;
    if (t.edges & ChildTop) ny1 = y < t.startY2 + mh ? t.startY2 + mh : y > cy1 ? cy1 : y;
    if (t.edges & ChildBottom) ny2 = y < cy2 ? cy2 : y > ny1 - mh ? ny1 - mh : y;
  }
  const double cw = std::max(cx2 - cx1, 1e-9);
  const double ch = std::max(cy1 - cy2, 1e-9);
  // The reverse of GetChildRect: the result is stored as shares of the client area, y counted down
  // from its top, so the widget follows when the window is resized later.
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

// One pass's view of the pointer for this window and its widgets.
struct GLWindow::WidgetPass {
  Ostrel& o;
  const Mouse& m;
  double x = 0.0;
  double y = 0.0;
  bool transform = false;
  // Handlers may close this window: the pass stops once it expired.
  std::weak_ptr<int> alive;

  // True just in the pass where the button goes down; a held button gives false, so a drag cannot
  // start by sliding onto a grip.
  bool Pressed(int b) const { return m.buttons[b] && !m.prevButtons[b]; }
  bool Released(int b) const { return !m.buttons[b] && m.prevButtons[b]; }
  bool Moved() const { return m.x != m.prevX || m.y != m.prevY; }
};

void GLWindow::ChildWindowMouseProcessingScaling() {
  if (!manager || !manager->Services().mouse) return;
  const Mouse& m = *manager->Services().mouse;
  const WidgetPass pass{*manager, m, m.posX, m.posY, manager->View().transformEdit, LifeToken()};
  Ostrel& o = pass.o;

  if (o.IsPointerOverWindowAbove(id)) {
    MouseOutHoveredChildren();
    return;
  }
  const bool moveCorner = IsOnOwnMoveCorner(pass.x, pass.y);
  bool onBand = false;
  // onBand can come back set when no resize starts; the widget steps below then treat the pointer
  // as outside, so the window's edge wins over a widget reaching under it.
  if (StartBandResize(pass, moveCorner, onBand)) return;
  if (moveCorner) {
    MouseOutHoveredChildren();
    o.SetCursorKind(CursorMove, true);
    return;
  }
  // Drags go before the hit test, so a pointer that runs ahead of the dragged edge does not hover
  // or click other widgets.
  if (WidgetDragTakesPass(pass)) return;
  const bool onFooterGrip = IsOnFooterGrip(pass.x, pass.y);
  if (FooterDragTakesPass(pass, onFooterGrip)) return;

  std::vector<int> ids;
  ids.reserve(children.size());
  for (const auto& [childId, child] : children) ids.push_back(childId);
  const ChildHitResult under = HitTestChildWindows(
      ids, [this](int childId) { return FindChild(childId); },
      [this](GLChildWindow* c) { GetChildRect(c, c->x1, c->y1, c->x2, c->y2); }, pass.x, pass.y);
  const bool arrowAllowed = TransformCursorPass(pass, under.child, onBand, onFooterGrip);
  bool someUnder = false;
  for (const int childId : ids)
    if (!WidgetPointerStep(pass, childId, under.child, onBand, someUnder)) return;
  // Back to the arrow over a widget unless something claimed the cursor.
  if (!pass.alive.expired() && someUnder && childTransform.mode != 1 && arrowAllowed && !o.Pointer().cursorClaimed)
    o.SetCursorKind(CursorArrow, false);
}

bool GLWindow::IsOnOwnMoveCorner(double x, double y) const {
  double gx, gy;
  GripNdc(gx, gy);
  return movable && !titleBar && !iconified && !maximized && std::fabs(x - x1) <= gx && std::fabs(y - y1) <= gy;
}

bool GLWindow::StartBandResize(const WidgetPass& p, bool moveCorner, bool& onBand) {
  if (!transformable || iconified || maximized || !IsOnResizeBand(p.x, p.y)) return false;
  onBand = !moveCorner;
  Ostrel& o = p.o;
  if (!p.Pressed(0) || moveCorner || o.Drag().mode != Ostrel::DragNone) return false;
  double gx, gy;
  GripNdc(gx, gy);
  unsigned e = 0;
  if (std::fabs(p.x - x1) <= gx) e |= EdgeLeft;
  if (std::fabs(p.x - x2) <= gx) e |= EdgeRight;
  if (std::fabs(p.y - y1) <= gy) e |= EdgeTop;
  if (std::fabs(p.y - y2) <= gy) e |= EdgeBottom;
  if (e == 0) return false;
  o.StartWindowResize(id, e);
  o.SetCursorKind(ResizeCursorKind(e), false);
  focused = true;
  RestartAutoClose();
  return true;
}

bool GLWindow::WidgetDragTakesPass(const WidgetPass& p) {
  ChildTransform& t = childTransform;
  // Covers the footer drag too, as FooterDragTakesPass runs later in the pass and checks the
  // transform flag just when starting one.
  if (t.mode == 2 && !p.transform) {
    t.mode = 0;
    t.footerHeightAtStart = 0.0;
  }
  if (t.mode != 1) return false;
  // Leaving transform mode ends the drag.
  if (!p.transform) {
    t.mode = 0;
    t.widgetId = -1;
    t.edges = 0;
    return false;
  }
  if (p.m.buttons[0]) {
    p.o.SetCursorKind(ChildEdgeCursor(t.edges), true);
    UpdateChildDrag(p.x, p.y);
    p.o.ConsumeInput();
    return true;
  }
  // The release ends the drag yet the method returns false, so the rest of the pass still runs and
  // can bring the release to the widget under the pointer.
  if (p.Released(0)) {
    t.mode = 0;
    t.widgetId = -1;
    t.edges = 0;
    p.o.ConsumeInput();
  }
  return false;
}

bool GLWindow::IsOnFooterGrip(double x, double y) const {
  double fx1, ft, fx2, fb;
  // Both tests together leave the part of the grip below the footer's top edge; just above it the
  // pointer belongs to the client area.
  return GetFooterRect(fx1, ft, fx2, fb) && fx1 <= x && x <= fx2 && fb <= y && y <= ft &&
         std::fabs(y - ft) <= GetResizeGripPx() * 2.0 / ScreenHeight();
}

bool GLWindow::FooterDragTakesPass(const WidgetPass& p, bool onFooterGrip) {
  ChildTransform& t = childTransform;
  Ostrel& o = p.o;
  if (t.mode == 2) {
    if (p.m.buttons[0]) {
      o.SetCursorKind(CursorTop, true);
      // Half the screen height turns screen units into pixels: 0.1 on a 1000 px screen is 50, so a
      // drag up from 40 asks for 90.
      const double half = ScreenHeight() / 2.0;
      const double dy = (p.y - t.startY) * half;
      const double windowHeight = std::fabs(y1 - y2) * half;
      const double head = titleBar ? GetTitleBarHeight() * half : GetBorderPx();
      const double v = t.footerHeightAtStart + dy;
      // At least 18, at most what leaves 24 px between the footer and the head: a 400 px window
      // with a 30 px head stops at 346. The inner max keeps that upper limit from falling below 18
      // in a low window.
      footerHeight = v < 18.0 ? 18.0 : std::min(std::max(windowHeight - head - 24.0, 18.0), v);
      o.ConsumeInput();
      return true;
    }
    if (p.Released(0)) {
      t.mode = 0;
      t.footerHeightAtStart = 0.0;
      o.ConsumeInput();
    }
    return false;
  }
  if (!p.transform || !onFooterGrip || !p.Pressed(0)) return false;
  t.mode = 2;
  t.startX = p.x;
  t.startY = p.y;
  t.footerHeightAtStart = footerHeight;
  focused = true;
  o.SetCursorKind(CursorTop, true);
  o.ConsumeInput();
  return true;
}

bool GLWindow::TransformCursorPass(const WidgetPass& p, GLChildWindow* under, bool onBand, bool onFooterGrip) {
  if (!p.transform) return true;
  const int e = under && !onBand ? ChildEdgeHit(under, under->x1, under->y1, under->x2, under->y2, p.x, p.y) : 0;
  if (e != 0) {
    p.o.SetCursorKind(ChildEdgeCursor(e), true);
    p.o.ConsumeInput();
    return false;
  }
  if (onFooterGrip) {
    p.o.SetCursorKind(CursorTop, true);
    p.o.ConsumeInput();
  }
  return true;
}

bool GLWindow::WidgetPointerStep(const WidgetPass& p, int childId, GLChildWindow* under, bool onBand, bool& someUnder) {
  // Handlers may replace widgets or close this window: every widget is looked
  // up again and the walk stops when the window is gone.
  if (p.alive.expired()) return false;
  GLChildWindow* child = FindChild(childId);
  if (!child) return true;
  // Refreshed before the hit test, since an earlier handler in this walk may have changed the
  // layout.
  GetChildRect(child, child->x1, child->y1, child->x2, child->y2);
  const bool inside = !onBand && child->HitTest(p.x, p.y);
  const bool covered = inside && under && child != under;
  const int e = p.transform && inside ? ChildEdgeHit(child, child->x1, child->y1, child->x2, child->y2, p.x, p.y) : 0;
  if (inside && !covered) someUnder = true;
  if (!child->active || !child->visible) return true;
  Ostrel& o = p.o;
  if (!(inside && !covered)) {
    // While a button is held the hover stays, so a widget whose press is dragged outside it is not
    // left until the release.
    if (!o.Pointer().buttonHeld && child->hovered) child->EventMouseOut();
    // Widgets away from the pointer still get their own work; one covered by another does not. The
    // handler just called may have removed either the window or the widget.
    if (!covered && !p.alive.expired() && FindChild(childId) == child) child->MouseProcessing();
    return true;
  }
  // Comes before the click handlers, so a press that grabs an edge is not also sent as a normal
  // click; false ends the walk.
  if (p.transform && e != 0 && p.Pressed(0)) {
    StartWidgetDrag(p, childId, *child, e);
    return false;
  }
  // Asked before every button, because the handler for one may remove the widget the next would go
  // to.
  auto still = [&] { return !p.alive.expired() && FindChild(childId) == child; };
  if (p.Moved()) child->EventMouseOver();
  for (int b = 0; b < 7 && still(); ++b)
    if (p.Pressed(b)) child->EventMouseClick(b, p.x, p.y);
  for (int b = 0; b < 7 && still(); ++b)
    if (p.Released(b)) child->EventMouseRelease(b, p.x, p.y);
  if (p.alive.expired()) return false;
  // A widget's edge in transform mode takes the input without its own pointer work.
  if (!(e != 0 && childTransform.mode != 1) && still()) child->MouseProcessing();
  o.ConsumeInput();
  return true;
}

void GLWindow::StartWidgetDrag(const WidgetPass& p, int childId, GLChildWindow& child, int edges) {
  ChildTransform& t = childTransform;
  t.mode = 1;
  t.widgetId = childId;
  t.edges = edges;
  t.startX = p.x;
  t.startY = p.y;
  // The caller has just refreshed this rect; UpdateChildDrag takes it as the base for the whole
  // drag.
  t.startX1 = child.x1;
  t.startY1 = child.y1;
  t.startX2 = child.x2;
  t.startY2 = child.y2;
  // The qualified name runs the base class's click handling and bypasses an override, so grabbing
  // an edge does not set off the widget's own action.
  child.GLChildWindow::EventMouseClick(0, p.x, p.y);
  p.o.ConsumeInput();
}
