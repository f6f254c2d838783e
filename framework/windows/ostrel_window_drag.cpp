// Window drags: moves with their snap preview and commit, resizes by edges,
// the resize cursor over bands, and the drawing of the snap target.
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cmath>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/rend.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/gl_state_scope.h"
#include "framework/windows/ostrel.h"

namespace {

// The edges follow the pointer; none comes closer to its opposite than the minimum.
void ApplyResizeEdges(GLWindow& w, unsigned edges, double x, double y) {
  const double mw = std::max(w.GetMinWidthNdc(), 0.002);
  const double mh = std::max(w.GetMinHeightNdc(), 0.002);
  if ((edges & EdgeLeft) && w.x2 > x) w.x1 = std::min(w.x2 - mw, x);
  if ((edges & EdgeRight) && x > w.x1) w.x2 = std::max(w.x1 + mw, x);
  if ((edges & EdgeTop) && y > w.y2) w.y1 = std::max(w.y2 + mh, y);
  if ((edges & EdgeBottom) && w.y1 > y) w.y2 = std::min(w.y1 - mh, y);
}

struct DesktopArea {
  double left, right, top, bottom, zoneX, zoneY;
};

DesktopArea AreaFor(const GLWindow& w) {
  const double sw = w.ScreenWidth();
  const double sh = w.ScreenHeight();
  const double m = UIScale::Clamp(8, 4, 24);
  const double t = w.manager ? w.manager->TopPanelHeightPx() : 0.0;
  const double s = UIScale::Clamp(std::max(w.manager ? w.manager->StatusBar().height : 69.0, 44.0), 44.0, 256.0);
  const double z = UIScale::ZoomValue(18, 8, 64);
  return {2 * m / sw - 1, 1 - 2 * m / sw, 1 - 2 * (t + m) / sh, 2 * (s + m) / sh - 1, 2 * z / sw, 2 * z / sh};
}

}  // namespace

bool ComputeSnapTarget(const GLWindow* window, double x1, double y1, double x2, double y2, double out[4], int& target) {
  out[0] = x1, out[1] = y1, out[2] = x2, out[3] = y2;
  target = SnapNone;
  if (!window) return false;
  const DesktopArea a = AreaFor(*window);
  const double cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
  const bool nearL = std::fabs(x1 - a.left) <= a.zoneX, nearR = std::fabs(x2 - a.right) <= a.zoneX;
  const bool nearT = std::fabs(y1 - a.top) <= a.zoneY, nearB = std::fabs(y2 - a.bottom) <= a.zoneY;
  auto set = [&](int t, double l, double tp, double r, double b) {
    target = t;
    out[0] = l, out[1] = tp, out[2] = r, out[3] = b;
    return true;
  };
  if (nearL && nearT) return set(SnapTopLeft, a.left, a.top, cx, cy);
  if (nearR && nearT) return set(SnapTopRight, cx, a.top, a.right, cy);
  if (nearL && nearB) return set(SnapBottomLeft, a.left, cy, cx, a.bottom);
  if (nearR && nearB) return set(SnapBottomRight, cx, cy, a.right, a.bottom);
  if (nearT) return set(SnapMaximize, a.left, a.top, a.right, a.bottom);
  if (nearL) return set(SnapLeftHalf, a.left, a.top, cx, a.bottom);
  if (nearR) return set(SnapRightHalf, cx, a.top, a.right, a.bottom);
  if (nearB) return set(SnapBottomEdge, x1, y1 - y2 + a.bottom, x2, a.bottom);
  return false;
}

void CommitSnap(GLWindow* window, double& x1, double& y1, double& x2, double& y2) {
  double out[4];
  int target = SnapNone;
  if (!ComputeSnapTarget(window, x1, y1, x2, y2, out, target)) return;
  if (target == SnapMaximize) {
    window->SetMaximized(true);
    x1 = window->x1, y1 = window->y1, x2 = window->x2, y2 = window->y2;
    return;
  }
  x1 = out[0], y1 = out[1], x2 = out[2], y2 = out[3];
}

// The steps of the drag update (UpdateWindowDrag), with the manager's parts at
// hand.
struct Ostrel::DragSteps {
  // The pointer in window coordinates and where the held button went down.
  struct DragPointer {
    double x = 0.0;
    double y = 0.0;
    double pressX = 0.0;
    double pressY = 0.0;
  };

  static void UpdateSnapPreview(Ostrel& ostrel, const GLWindow* window, double x1, double y1, double x2, double y2);
  static void FollowMove(Ostrel& o, const DragPointer& p);
  static void SetResizeCursor(Ostrel& o, unsigned edges);
  static void FollowResize(Ostrel& o, const DragPointer& p);
  static bool IsUncovered(const Ostrel& o, int id, double x, double y);
  static bool HoverResizeBand(Ostrel& o, const DragPointer& p, const std::vector<int>& order);
  static void StartMoveFromHeld(Ostrel& o, const DragPointer& p, const std::vector<int>& order);
  static void CommitOnRelease(Ostrel& o);
};

// The snap target a window moved to that rect would take, shown.
void Ostrel::DragSteps::UpdateSnapPreview(Ostrel& ostrel, const GLWindow* window, double x1, double y1, double x2,
                                          double y2) {
  double out[4];
  int target = SnapNone;
  WindowDrag& d = ostrel.drag_;
  d.snapOn = ComputeSnapTarget(window, x1, y1, x2, y2, out, target);
  d.snapX1 = out[0], d.snapY1 = out[1], d.snapX2 = out[2], d.snapY2 = out[3];
}

// The window a title-bar drag moves follows the pointer, its snap target shown.
void Ostrel::DragSteps::FollowMove(Ostrel& o, const DragPointer& p) {
  WindowDrag& d = o.drag_;
  GLWindow* w = o.FindWindow(d.windowId);
  if (!w) {
    d.End();
    d.snapOn = false;
    d.moveOffsetX = d.moveOffsetY = 0.0;
    return;
  }
  d.moveOffsetX = p.x - p.pressX;
  d.moveOffsetY = p.y - p.pressY;
  w->beingMoved = true;
  w->RestartAutoClose();
  UpdateSnapPreview(o, w, w->x1 + d.moveOffsetX, w->y1 + d.moveOffsetY, w->x2 + d.moveOffsetX, w->y2 + d.moveOffsetY);
}

// The resize cursor of `edges`, set by the drag update.
void Ostrel::DragSteps::SetResizeCursor(Ostrel& o, unsigned edges) {
  o.drag_.cursorSet = true;
  o.drag_.cornerResize = IsCornerResize(edges);
  o.drag_.edgeResize = !o.drag_.cornerResize;
  o.SetCursorKind(ResizeCursorKind(edges), false);
}

// The grabbed edges of the resized window follow the pointer.
void Ostrel::DragSteps::FollowResize(Ostrel& o, const DragPointer& p) {
  WindowDrag& d = o.drag_;
  d.snapOn = false;
  SetResizeCursor(o, d.resizeEdges);
  if (GLWindow* w = o.FindWindow(d.windowId)) {
    w->RestartAutoClose();
    ApplyResizeEdges(*w, d.resizeEdges, p.x, p.y);
  } else {
    d.End();
  }
}

// No window in front of `id` holds the point.
bool Ostrel::DragSteps::IsUncovered(const Ostrel& o, int id, double x, double y) {
  bool passed = false;
  for (auto it = o.zOrder.rbegin(); it != o.zOrder.rend(); ++it) {
    if (passed && o.IsPointInWindow(o.FindWindow(*it), x, y)) return false;
    if (*it == id) passed = true;
  }
  return true;
}

// The resize cursor over the frontmost uncovered band under the pointer, and
// a resize started there by a held button; false when no band is there.
bool Ostrel::DragSteps::HoverResizeBand(Ostrel& o, const DragPointer& p, const std::vector<int>& order) {
  WindowDrag& d = o.drag_;
  for (const int id : order) {
    GLWindow* w = o.FindWindow(id);
    if (!w || !w->transformable || !w->active || !w->visible || w->iconified || w->maximized ||
        !IsUncovered(o, id, p.x, p.y))
      continue;
    double gx, gy;
    w->GripNdc(gx, gy);
    // A window with a title bar is moved, not resized, from its strip.
    if (w->titleBar && w->IsInTitleStrip(p.x, p.y, gy)) continue;
    const unsigned e = w->ResizeEdgesAt(p.x, p.y);
    if (e == 0) continue;
    SetResizeCursor(o, e);
    if (o.pointer_.buttonHeld) {
      d.mode = Ostrel::ResizeWindow;
      d.windowId = id;
      d.resizeEdges = e;
      o.ActivateWindow(id, false, false, false);
      if (GLWindow* again = o.FindWindow(id)) {
        again->focused = true;
        ApplyResizeEdges(*again, e, p.x, p.y);
      }
    }
    return true;
  }
  return false;
}

// A held button over a move handle (a title strip, or the corner of a window
// without a title bar) starts a move.
void Ostrel::DragSteps::StartMoveFromHeld(Ostrel& o, const DragPointer& p, const std::vector<int>& order) {
  WindowDrag& d = o.drag_;
  for (const int id : order) {
    GLWindow* w = o.FindWindow(id);
    if (!w || !w->active || !w->visible || w->maximized || !IsUncovered(o, id, p.x, p.y)) continue;
    const bool handle = (w->movable && w->titleBar && w->IsInTitleStrip(p.x, p.y, w->GetBorderInsetY() / 2)) ||
                        (!w->titleBar && IsOnMoveCorner(w, p.x, p.y, o.ScreenWidth(), o.ScreenHeight()));
    if (!handle) continue;
    d.mode = Ostrel::MoveWindow;
    d.windowId = id;
    d.resizeEdges = 0;
    d.moveOffsetX = p.x - p.pressX;
    d.moveOffsetY = p.y - p.pressY;
    w->beingMoved = true;
    w->RestartAutoClose();
    return;
  }
}

// After the release: a move is applied (snapped), a move or resize ends.
void Ostrel::DragSteps::CommitOnRelease(Ostrel& o) {
  WindowDrag& d = o.drag_;
  if (o.pointer_.buttonHeld || !d.awaitingCommit) return;
  if (d.mode == Ostrel::MoveWindow) {
    if (GLWindow* w = o.FindWindow(d.windowId)) {
      double x1 = w->x1 + d.moveOffsetX, y1 = w->y1 + d.moveOffsetY;
      double x2 = w->x2 + d.moveOffsetX, y2 = w->y2 + d.moveOffsetY;
      CommitSnap(w, x1, y1, x2, y2);
      w->x1 = x1, w->y1 = y1, w->x2 = x2, w->y2 = y2;
      w->beingMoved = false;
    }
    d.snapOn = false;
    d.moveOffsetX = d.moveOffsetY = 0.0;
  }
  if (d.mode == Ostrel::MoveWindow || d.mode == Ostrel::ResizeWindow) d.End();
  d.awaitingCommit = false;
}

void Ostrel::UpdateWindowDrag() {
  if (!services_.mouse) return;
  const Mouse& m = *services_.mouse;
  using S = DragSteps;
  const S::DragPointer p{m.posX, m.posY, m.pressX, m.pressY};
  drag_.cursorSet = false;
  drag_.edgeResize = drag_.cornerResize = false;

  if (drag_.mode == MoveWindow) {
    S::FollowMove(*this, p);
  } else if (drag_.mode == ResizeWindow && pointer_.buttonHeld) {
    S::FollowResize(*this, p);
  } else {
    if (drag_.mode == ResizeWindow) drag_.End();
    drag_.snapOn = false;
    const std::vector<int> order = zOrder;
    if (!S::HoverResizeBand(*this, p, order) && pointer_.buttonHeld && drag_.mode == DragNone)
      S::StartMoveFromHeld(*this, p, order);
  }
  S::CommitOnRelease(*this);

  // The resize cursor goes once the drag update stops setting it.
  if (!drag_.cursorSet && drag_.cursorSetLastFrame) {
    if (services_.sdl) services_.sdl->SetCursor(CursorArrow);
    pointer_.cursorKind = CursorArrow;
  }
  drag_.cursorSetLastFrame = drag_.cursorSet;
}

void Ostrel::DrawSnapPreview() {
  Rend* rend = services_.rend;
  if (!drag_.snapOn || !rend) return;
  // The dashes march every frame.
  rend->RedrawInMs(0);
  OverlayGLState state(true);
  if (!rend->BeginPass()) return;
  const double w = ScreenWidth();
  const double h = ScreenHeight();
  static const GLColor kFill(0.12f, 0.26f, 0.62f, 0.12f);
  static const GLColor kDash(0.99f, 0.92f, 0.24f, 0.98f);
  const float x1 = static_cast<float>(drag_.snapX1), y1 = static_cast<float>(drag_.snapY1);
  const float x2 = static_cast<float>(drag_.snapX2), y2 = static_cast<float>(drag_.snapY2);
  rend->FillRect(x1, y1, x2, y2, &kFill);
  const double dash = UIScale::ZoomValue(14, 8, 26);
  const double gap = UIScale::ZoomValue(9, 5, 18);
  const double phase = std::fmod(rend->frameCounter * 3.5, dash + gap);
  const float width = static_cast<float>(UIScale::ZoomValue(5, 1, 16));
  // Dashes along [from, to] starting `phase` pixels before `from`.
  auto dashes = [&](double from, double to, double pixel, const std::function<void(double, double)>& draw) {
    for (double s = from - phase * pixel; s < to; s += (dash + gap) * pixel) {
      const double a = std::max(s, from), b = std::min(s + dash * pixel, to);
      if (a < b) draw(a, b);
    }
  };
  for (const float yy : {y1, y2})
    dashes(x1, x2, 2.0 / w, [&](double a, double b) {
      rend->DrawLine(static_cast<float>(a), yy, static_cast<float>(b), yy, &kDash, width);
    });
  for (const float xx : {x1, x2})
    dashes(y2, y1, 2.0 / h, [&](double a, double b) {
      rend->DrawLine(xx, static_cast<float>(a), xx, static_cast<float>(b), &kDash, width);
    });
  rend->EndPass();
}
