// The panel's pointer: clicks, hover, dispatch to children and the
// transform-mode drags of the panel and its children.
#include <algorithm>
#include <cmath>

#include "framework/core/core_sdl.h"
#include "framework/core/mouse.h"
#include "framework/widgets/gl_panel.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/child_edge_cursor.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

// Turns the panel's pointer into hover, clicks and edge drags. MouseProcessing runs one pass: it
// continues or starts a transform drag, then sends events to the child under the pointer, then
// gives the children their own per-frame turn. A drag lives in dragMode, dragChildKey, dragEdges,
// dragStart and dragStartRect, which the Begin methods fill and the Update methods read on later
// passes. Stored rects are fractions with y growing downward, while the pointer and on-screen
// rects have y growing upward, so vertical differences are taken the other way round.
int GLPanel::HitTestResizeEdges(const GLChildWindow* widget, double rx1, double ry1, double rx2, double ry2, double px,
                                double py) const {
  return ChildEdgeHit(widget, rx1, ry1, rx2, ry2, px, py);
}

int GLPanel::ResizeCursorKind(int edges) { return ChildEdgeCursor(edges); }

// Keeps the pointer and the child's fractional rect as they were at the press. UpdateChildResize
// works from this snapshot on each pass, so rounding and clamping do not pile up during a long
// drag.
bool GLPanel::BeginChildResize(int key, GLChildWindow* child, int edges, double px, double py) {
  if (!child || edges == 0) return false;
  dragMode = PanelDragChild;
  dragChildKey = key;
  dragEdges = edges;
  dragStart[0] = px;
  dragStart[1] = py;
  dragStartRect[0] = child->sx1;
  dragStartRect[1] = child->sy1;
  dragStartRect[2] = child->sx2;
  dragStartRect[3] = child->sy2;
  return true;
}

bool GLPanel::BeginSelfResize(int edges, double px, double py) {
  if (edges == 0) return false;
  dragMode = PanelDragSelf;
  // No child is involved; UpdateChildResize refuses a negative key.
  dragChildKey = -1;
  dragEdges = edges;
  dragStart[0] = px;
  dragStart[1] = py;
  dragStartRect[0] = sx1;
  dragStartRect[1] = sy1;
  dragStartRect[2] = sx2;
  dragStartRect[3] = sy2;
  return true;
}

namespace {

// A move of the start rect by (dx, dy) kept inside 0..1, or its edges set.
void ApplyEdges(int edges, const double start[4], double l, double t, double r, double b, double mw, double mh,
                GLChildWindow& target, bool isMove, double dx, double dy) {
  // A move keeps the size and limits the top left corner. With a start of 0.7..0.9 and dx 0.3,
  // left would be 1.0, is cut to 1 - 0.2 = 0.8, and right lands on 1.0. A rect wider than 1 is
  // pinned at left 0.
  if (isMove) {
    const double w = std::max(start[2] - start[0], mw), h = std::max(start[3] - start[1], mh);
    double left = start[0] + dx, top = start[1] + dy;
    left = left < 0 ? 0 : std::min(left, std::max(1 - w, 0.0));
    top = top < 0 ? 0 : std::min(top, std::max(1 - h, 0.0));
    target.sx1 = left;
    target.sy1 = top;
    target.sx2 = left + w;
    target.sy2 = top + h;
    return;
  }
  (void)edges;
  target.sx1 = std::clamp(l, 0.0, 1.0);
  target.sy1 = std::clamp(t, 0.0, 1.0);
  target.sx2 = std::clamp(r, 0.0, 1.0);
  // A rect that is too narrow grows to the right, but the limit of 1 wins over the minimum: left
  // 0.95 with mw 0.1 gives right 1.0, not 1.05.
  if (target.sx2 - target.sx1 < mw) target.sx2 = std::min(target.sx1 + mw, 1.0);
  target.sy2 = std::clamp(b, 0.0, 1.0);
  if (target.sy2 - target.sy1 < mh) target.sy2 = std::min(target.sy1 + mh, 1.0);
}

}  // namespace

bool GLPanel::UpdateSelfResize(double px, double py) {
  if (dragMode != PanelDragSelf || dragEdges == 0 || !parent) return false;
  const GLWindow& p = *parent;
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  // The tiny floor keeps the divisions below finite when the parent has no extent.
  const double pw = std::max(p.x2 - p.x1, 1e-9), ph = std::max(std::fabs(p.y1 - p.y2), 1e-9);
  // Screen distance becomes a fraction of the parent. With a parent 2.0 high, a pointer going from
  // 0.5 down to 0.1 gives dy = 0.4 / 2.0 = 0.2, which is downward in stored coordinates.
  const double dx = (px - dragStart[0]) / pw, dy = (dragStart[1] - py) / ph;
  // The screen is 2 units across, so 2 * px / W converts pixels to units and the division by pw
  // makes a fraction: 100 px on a 1000 px screen in a parent 2.0 wide is 0.1.
  const double mw = std::max(2 * minWidthPx / W / pw, 0.002), mh = std::max(2 * minHeightPx / H / ph, 0.002);
  double l = dragStartRect[0], t = dragStartRect[1], r = dragStartRect[2], b = dragStartRect[3];
  // A move is compared as a whole value, while edges are tested as bits so that a corner can
  // change two sides at once.
  const bool isMove = dragEdges == PanelMove;
  if (!isMove) {
    // Each dragged edge stops at the minimum size from the opposite edge, so the rect cannot turn
    // inside out.
    if (dragEdges & PanelLeft) l = std::min(r - mw, l + dx);
    if (dragEdges & PanelRight) r = std::max(mw + l, r + dx);
    if (dragEdges & PanelTop) t = std::min(b - mh, t + dy);
    if (dragEdges & PanelBottom) b = std::max(mh + t, b + dy);
  }
  ApplyEdges(dragEdges, dragStartRect, l, t, r, b, mw, mh, *this, isMove, dx, dy);
  return true;
}

bool GLPanel::UpdateChildResize(double px, double py) {
  if (dragMode != PanelDragChild || dragChildKey < 0 || dragEdges == 0) return false;
  GLChildWindow* c = GetChild(dragChildKey);
  // The child may have been removed, hidden or deactivated since the press, in which case the drag
  // ends here.
  if (!c || !c->visible || !c->active) {
    EndAnyDrag();
    return false;
  }
  const bool isMove = dragEdges == PanelMove;
  // Under auto layout a move changes nothing, but the drag itself stays in force until the button
  // comes up.
  if (isMove && autoLayoutEnabled) return false;
  double cx1, cy1, cx2, cy2;
  GetContentRect(cx1, cy1, cx2, cy2);
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  const double cw = std::max(cx2 - cx1, 1e-9), ch = std::max(cy1 - cy2, 1e-9);
  const double mw = std::max(2 * c->minWidthPx / W / cw, 0.002), mh = std::max(2 * c->minHeightPx / H / ch, 0.002);
  const double dx = (px - dragStart[0]) / cw, dy = (dragStart[1] - py) / ch;
  double l = dragStartRect[0], t = dragStartRect[1], r = dragStartRect[2], b = dragStartRect[3];
  if (!isMove) {
    // Unlike the panel's own resize, a child's edge goes to the pointer itself rather than by the
    // distance travelled. In a content rect from -0.5 to 0.5, a pointer at 0.25 puts the edge at
    // 0.75. The clamp holds it inside the content.
    const double fx = std::clamp((px - cx1) / cw, 0.0, 1.0), fy = std::clamp((cy1 - py) / ch, 0.0, 1.0);
    if (dragEdges & PanelLeft) l = std::min(dragStartRect[2] - mw, fx);
    if (dragEdges & PanelRight) r = std::max(mw + l, fx);
    if (dragEdges & PanelTop) t = std::min(dragStartRect[3] - mh, fy);
    if (dragEdges & PanelBottom) b = std::max(mh + t, fy);
  }
  ApplyEdges(dragEdges, dragStartRect, l, t, r, b, mw, mh, *c, isMove, dx, dy);
  // The new fraction is also stored as a fixed pixel size along the layout axis. For axis 2, a
  // height of 0.25 in content 1.6 high on a 1000 px screen is 0.25 * 1.6 * 1000 / 2 = 200 px,
  // never less than the child's minimum.
  if (!isMove && autoLayoutEnabled) {
    if (autoLayoutAxis == 2)
      SetAutoLayoutFixedPx(dragChildKey, std::max((c->sy2 - c->sy1) * ch * H / 2, c->minHeightPx));
    else if (autoLayoutAxis == 1)
      SetAutoLayoutFixedPx(dragChildKey, std::max((c->sx2 - c->sx1) * cw * W / 2, c->minWidthPx));
  }
  return true;
}

void GLPanel::EventMouseClick(int button, double x, double y) {
  if (button != 0 || !GLChildWindow::HitTest(x, y)) return;
  const ChildHitResult hit = HitTestChildWindows(
      zOrder, [this](int key) { return GetChild(key); }, [this](GLChildWindow* c) { RefreshChildRect(c); }, x, y);
  // The base handler is for the panel's bare area; a child under the pointer gets its click from
  // MouseProcessing.
  if (!hit.child) GLChildWindow::EventMouseClick(button, x, y);
}

void GLPanel::EventMouseOut() {
  hovered = false;
  const Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  // A drag outlives the pointer leaving the panel while the left button is held, since a quick
  // movement can outrun the edge.
  if (!m || !m->buttons[0]) EndAnyDrag();
  // The keys are copied and each child looked up again, because a child's handler may change the
  // children map during the walk.
  std::vector<int> keys;
  for (const auto& [key, child] : children) keys.push_back(key);
  for (const int key : keys)
    if (GLChildWindow* c = GetChild(key); c && c->hovered) c->EventMouseOut();
}

void GLPanel::MouseProcessing() {
  // Written as a negated test so that a rect with NaN coordinates is rejected along with an empty
  // one.
  if (!active || !visible || !(x2 > x1 && y1 > y2)) return;
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  // Layout comes first so that the hit tests below use this pass's rects.
  if (autoLayoutEnabled) ComputeAutoLayout();
  const double px = m->posX, py = m->posY;
  const bool over = GLChildWindow::HitTest(px, py);
  const bool held = m->buttons[0];
  const bool leftPressed = held && !m->prevButtons[0];
  const bool leftReleased = !held && m->prevButtons[0];
  const bool transform = o->View().transformEdit;
  double dx, dy;
  GetParentDragOffset(dx, dy);

  if (transform) {
    // While held, a drag of the panel takes the whole pass and the children see nothing. On
    // release the drag ends but the pass goes on, so a child under the pointer can still receive
    // the release.
    if (dragMode == PanelDragSelf) {
      if (held) {
        o->SetCursorKind(ResizeCursorKind(dragEdges), true);
        UpdateSelfResize(px, py);
        o->ConsumeInput();
        return;
      }
      if (leftReleased) {
        EndAnyDrag();
        o->ConsumeInput();
      }
    }
    // The panel's own edges are tested before its children's, so where the two overlap the panel
    // is the one resized.
    if (leftPressed && over) {
      double sl, st, sr, sb;
      GetScreenRect(sl, st, sr, sb);
      const int edges = HitTestResizeEdges(this, sl, st, sr, sb, px, py);
      if (edges != 0) {
        // Called on the base directly, because the panel's override drops a click that lies over a
        // child.
        GLChildWindow::EventMouseClick(0, px, py);
        BeginSelfResize(edges, px, py);
        o->ConsumeInput();
        return;
      }
    }
    if (dragMode == PanelDragChild) {
      if (held) {
        o->SetCursorKind(ResizeCursorKind(dragEdges), true);
        UpdateChildResize(px, py);
        o->ConsumeInput();
        return;
      }
      if (leftReleased) {
        EndAnyDrag();
        o->ConsumeInput();
      }
    }
  } else {
    // Leaving transform mode in the middle of a drag drops it.
    EndAnyDrag();
  }

  const auto lookup = [this](int key) { return GetChild(key); };
  const auto refresh = [this](GLChildWindow* c) { RefreshChildRect(c); };
  const ChildHitResult top = HitTestChildWindows(zOrder, lookup, refresh, px, py);

  bool hoverCursor = false;
  if (transform && over) {
    double sl, st, sr, sb;
    GetScreenRect(sl, st, sr, sb);
    int edges = HitTestResizeEdges(this, sl, st, sr, sb, px, py);
    if (edges == 0 && top.child)
      edges = HitTestResizeEdges(top.child, top.child->x1 + dx, top.child->y1 + dy, top.child->x2 + dx,
                                 top.child->y2 + dy, px, py);
    if (edges != 0) {
      o->SetCursorKind(ResizeCursorKind(edges), true);
      o->ConsumeInput();
      hoverCursor = true;
    }
  }

  // Dispatch, top to bottom: the one child under the pointer gets the events.
  const bool moved = m->x != m->prevX || m->y != m->prevY;
  bool dispatched = false;
  int remembered = -1;
  // A copy, since event handlers may add, remove or reorder children while the loop runs.
  const std::vector<int> keys = zOrder;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    const int key = *it;
    GLChildWindow* c = GetChild(key);
    if (!c || !c->active || !c->visible) continue;
    RefreshChildRect(c);
    const bool hit = c->HitTest(px, py);
    // A child that is not the topmost hit loses its hover even when the pointer is inside its
    // rect.
    if (!hit || (top.id >= 0 && top.id != key)) {
      if (c->hovered) c->EventMouseOut();
      continue;
    }
    if (dispatched) continue;
    dispatched = true;
    if (moved) c->EventMouseOver();
    // The handler may have removed the child, so the pointer is compared with a fresh lookup
    // before it is used again. The button loops below repeat the test for the same reason.
    if (GetChild(key) != c) continue;
    // In transform mode a press on a child's edge starts a resize instead of reaching the child's
    // own click handler.
    if (transform && leftPressed) {
      const int edges = HitTestResizeEdges(c, c->x1 + dx, c->y1 + dy, c->x2 + dx, c->y2 + dy, px, py);
      if (edges != 0) {
        BeginChildResize(key, c, edges, px, py);
        c->GLChildWindow::EventMouseClick(0, px, py);
        remembered = key;
        break;
      }
    }
    for (int b = 0; b < 7 && GetChild(key) == c; ++b) {
      if (m->buttons[b] && !m->prevButtons[b]) {
        c->EventMouseClick(b, px, py);
        if (b == 0) remembered = key;
      }
    }
    for (int b = 0; b < 7 && GetChild(key) == c; ++b)
      if (!m->buttons[b] && m->prevButtons[b]) c->EventMouseRelease(b, px, py);
  }
  // Raising waits until the events are done and the child is known to exist still. Under auto
  // layout the order is left alone.
  if (remembered >= 0 && !autoLayoutEnabled && GetChild(remembered)) BringToFront(remembered);

  // Per-frame pointer work of the children, bottom to top.
  const bool edge = m->buttons[0] != m->prevButtons[0] || (m->buttons[3] && !m->prevButtons[3]) ||
                    (m->buttons[4] && !m->prevButtons[4]);
  // Copied again so that a child just brought to the front takes its new place in this walk.
  const std::vector<int> order = zOrder;
  for (const int key : order) {
    // On a pass with a left button change or a wheel step, the walk stops once something has taken
    // the input, so that one press is not handled twice.
    if (edge && o->Pointer().inputConsumed) break;
    GLChildWindow* c = GetChild(key);
    if (!c || !c->active || !c->visible) continue;
    RefreshChildRect(c);
    // A child covered by another at the pointer is skipped. Those the pointer is outside of still
    // run, which lets a scroll bar go on dragging beyond its rect.
    if (c->HitTest(px, py) && top.id >= 0 && top.id != key) continue;
    c->MouseProcessing();
  }

  // Consumed after the loop above, whose check would otherwise stop the children on the very pass
  // that carries the press.
  if (dispatched) o->ConsumeInput();
  if (over && !hoverCursor && dragMode == PanelDragNone && !o->Pointer().cursorClaimed)
    o->SetCursorKind(CursorArrow, false);
}
