// The widget base class: life cycle, drawing, pointer and key slots, hit tests.
#include "framework/windows/gl_child_window.h"

#include <SDL2/SDL_opengl.h>

#include "framework/core/core.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/gl_state_scope.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

namespace {

// Implements the behaviour widgets inherit: filling a background, recording clicks, taking focus,
// testing hits and drawing a debug outline. The manager, renderer and screen size are reached
// through `parent`, so a widget without a parent draws nothing but can still be clicked and
// hit-tested. The stored rect leaves out the move offset; GetScreenRect adds it while the parent
// window is being moved, and hit tests go through that. HitTestChildWindows and
// PropagateParentWindowRecursive work on sets and trees of widgets from outside the class.
float F(double v) { return static_cast<float>(v); }

}  // namespace

Ostrel* GLChildWindow::Manager() const { return parent ? parent->manager : nullptr; }

bool GLChildWindow::Init() {
  background = std::make_unique<GLColor>();
  label = (parent ? parent->childLabelPrefix : std::string()) + std::to_string(id) + ":";
  return true;
}

void GLChildWindow::Deinit() { background.reset(); }

void GLChildWindow::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  // The size test is written as a negated "is valid", so a NaN coordinate is rejected together
  // with an empty or inverted rect.
  if (!visible || !background || background->a <= 0.0f || !(rx2 > rx1 && ry1 > ry2)) return;
  Rend* rend = parent ? parent->Renderer() : nullptr;
  if (!rend || !rend->BeginPass()) return;
  rend->FillRect(F(rx1 + offsetX), F(ry1 + offsetY), F(rx2 + offsetX), F(ry2 + offsetY), background.get());
  rend->EndPass();
}

void GLChildWindow::DrawTopLayer(double, double, double, double, double, double) {}

void GLChildWindow::Render(double offsetX, double offsetY) {
  if (!visible || !parent) return;
  const GLWindow& p = *parent;
  const double bx = p.bordered ? p.borderWidth * 0.5 / p.ScreenWidth() : 0.0;
  const double by = p.bordered ? p.borderWidth * 0.5 / p.ScreenHeight() : 0.0;
  const double top = p.titleBar ? p.y1 + (p.y2 - p.y1) * sy1 - p.titleHeight : p.y1 - by + (p.y2 - p.y1) * sy1;
  if (!background || background->a <= 0.0f) return;
  const double bottom = p.y1 + (p.y2 + by - p.y1) * sy2;
  const double left = p.x1 + bx + (p.x2 - p.x1) * sx1;
  // Both edges move inwards by bx when the fractions are 0 and 1: a parent from -0.5 to 0.5 with
  // bx = 0.01 gives left = -0.49 and right = -0.5 + 0.99 = 0.49.
  const double right = p.x1 + (p.x2 - bx - p.x1) * sx2;
  Rend* rend = p.Renderer();
  // BeginPass comes last in the condition, so a pass is opened only when something will be filled
  // and each opened pass reaches EndPass.
  if (!(top > bottom && left < right) || !rend || !rend->BeginPass()) return;
  rend->FillRect(F(left + offsetX), F(top + offsetY), F(right + offsetX), F(bottom + offsetY), background.get());
  rend->EndPass();
}

void GLChildWindow::EventMouseOver() { hovered = true; }

void GLChildWindow::EventMouseOut() {
  CorePrint("GLChildWindow::EventMouseOut(), ChildWindowID = %ld\n", static_cast<long>(id));
  hovered = false;
}

void GLChildWindow::EventMouseClick(int button, double /*x*/, double /*y*/) {
  CorePrint("GLChildWindow::EventMouseClick(), ChildWindowID = %ld\n", static_cast<long>(id));
  if (parent) parent->RestartAutoClose();
  Ostrel* manager = Manager();
  const double now = manager ? manager->NowSeconds() : static_cast<double>(MonotonicNs()) / 1e9;
  // The limit itself counts (seconds from nanoseconds carry rounding).
  const bool isDouble = button == lastClickButton && lastClickTime >= 0.0 && now - lastClickTime <= 0.3 + 1e-9;
  // The history is updated after a double click too, so clicks of one button at 1.0, 1.2 and 1.4 s
  // report a double at 1.2 and again at 1.4.
  lastClickButton = button;
  lastClickTime = now;
  const bool resizing =
      manager && (manager->Drag().mode == Ostrel::ResizeWindow || manager->Pointer().resizeBandActive);
  if (button == 0 && !resizing) {
    // The manager's focus is cleared before this flag is set; in the other order the clearing
    // could take away the focus just given.
    if (manager) manager->ClearFocus();
    focused = true;
    if (manager && parent) manager->RaiseWindow(parent->id);
  }
  // Comes last, so after a left click outside a resize the double-click handler finds the widget
  // already focused.
  if (isDouble) EventMouseDoubleClick(button);
}

void GLChildWindow::EventMouseRelease(int /*button*/, double /*x*/, double /*y*/) {
  CorePrint("GLChildWindow::EventMouseRelease(), ChildWindowID = %ld\n", static_cast<long>(id));
}

void GLChildWindow::EventMouseDoubleClick(int /*button*/) {
  CorePrint("GLChildWindow::EventMouseDoubleClick(), ChildWindowID = %ld\n", static_cast<long>(id));
}

bool GLChildWindow::EventKeyPressed(int, bool, bool, bool) { return false; }

bool GLChildWindow::EventTextInput(char) { return false; }

bool GLChildWindow::WantsKeyFirst(int, bool, bool, bool) { return false; }

// `visible` and `active` are checked here and not in EventKeyPressed, so calling that one directly
// reaches hidden or inactive widgets as well.
bool GLChildWindow::EventKeyPressedIfEnabled(int key, bool shift, bool ctrl, bool alt) {
  return visible && active && EventKeyPressed(key, shift, ctrl, alt);
}

bool GLChildWindow::EventTextInputIfEnabled(char c) { return visible && active && EventTextInput(c); }

// A container must override this: PropagateParentWindowRecursive finds nested widgets only through
// it, and without it they would not get the new parent.
void GLChildWindow::ForEachChild(const Visitor&) {}

void GLChildWindow::MouseProcessing() {}

GLWindow* GLChildWindow::GetParentDragOffset(double& dx, double& dy) const {
  // Zeroed first, so callers can add the offsets without checking for a parent, a manager or a
  // move.
  dx = dy = 0.0;
  const Ostrel* manager = Manager();
  if (parent && manager && parent->beingMoved) {
    dx = manager->Drag().moveOffsetX;
    dy = manager->Drag().moveOffsetY;
  }
  return parent;
}

void GLChildWindow::GetScreenRect(double& rx1, double& ry1, double& rx2, double& ry2) const {
  double dx, dy;
  GetParentDragOffset(dx, dy);
  rx1 = x1 + dx;
  ry1 = y1 + dy;
  rx2 = x2 + dx;
  ry2 = y2 + dy;
}

GLColor* GLChildWindow::SetBackgroundColor(const GLColor& color) {
  // An existing colour object is changed in place, so pointers to it stay valid; one is created
  // only when missing, as after Deinit. The widget keeps ownership of the returned pointer.
  if (!background) background = std::make_unique<GLColor>();
  background->r = color.r;
  background->g = color.g;
  background->b = color.b;
  background->a = color.a;
  return background.get();
}

bool GLChildWindow::ContainsPoint(double x, double y) const {
  double l, t, r, b;
  GetScreenRect(l, t, r, b);
  return l <= x && x <= r && b <= y && y <= t;
}

// An override may accept points outside the rect, such as an open list; HitTestChildWindows
// detects this by comparing the answer with ContainsPoint.
bool GLChildWindow::HitTest(double x, double y) { return ContainsPoint(x, y); }

void GLChildWindow::DrawDebugOverlay(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  if (!debugOverlay || !visible || !(ry1 > ry2) || !(rx1 < rx2) || !parent) return;
  Rend* rend = parent->Renderer();
  if (!rend) return;
  // One pixel in coordinates that span 2 across the screen: at 800 pixels wide, 2.0 / 800 =
  // 0.0025.
  const double px = 2.0 / parent->ScreenWidth();
  const double py = 2.0 / parent->ScreenHeight();
  const double left = rx1 + offsetX + px, bottom = ry2 + offsetY + py;
  const double right = rx2 + offsetX - px, top = ry1 + offsetY - py;
  // The inset takes a pixel from each side, so a rect two pixels wide or less has nothing left to
  // outline.
  if (!(left < right && bottom < top)) return;
  // Must stay a named local: its scope runs to the end of the function and so covers both the
  // outline and the label.
  OverlayGLState state(false);
  static const GLColor kOutline(0.72f, 0.80f, 0.92f, 0.88f);
  if (rend->BeginPass()) {
    rend->DrawLine(F(left), F(top), F(right), F(top), &kOutline, 3.5f);
    rend->DrawLine(F(right), F(top), F(right), F(bottom), &kOutline, 3.5f);
    rend->DrawLine(F(right), F(bottom), F(left), F(bottom), &kOutline, 3.5f);
    rend->DrawLine(F(left), F(bottom), F(left), F(top), &kOutline, 3.5f);
    rend->EndPass();
  }
  if (rend->Font) {
    static const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
    rend->Font->DrawText(label.c_str(), F(left + px), F(top - 2.5 * py), 0.0f, Rend::TextSizeSmall, &kWhite);
  }
}

ChildHitResult HitTestChildWindows(const std::vector<int>& ids, const std::function<GLChildWindow*(int)>& lookup,
                                   const GLChildWindow::Visitor& visitor, double x, double y) {
  ChildHitResult found;
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    GLChildWindow* child = lookup ? lookup(*it) : nullptr;
    if (!child || !child->visible || !child->active) continue;
    // Runs before the hit test so that the test sees a refreshed rect; hidden and inactive widgets
    // are not visited, nor are those below an extended hit.
    if (visitor) visitor(child);
    if (!child->HitTest(x, y)) continue;
    // A widget claiming a point outside its rect wins at once, even over a higher sibling that
    // contains it: with ids 1, 2, 3, if 3 contains the point and 1 has a list open over it, the
    // result is 1 with `extended` set.
    if (!child->ContainsPoint(x, y)) return {*it, child, true};
    // Only the first ordinary hit is kept, which is the topmost; the walk goes on in case a lower
    // widget makes an extended claim.
    if (!found.child) found = {*it, child, false};
  }
  return found;
}

void PropagateParentWindowRecursive(GLChildWindow* widget, GLWindow* window) {
  if (!widget) return;
  // A null window is accepted and detaches the whole subtree.
  widget->parent = window;
  widget->ForEachChild([window](GLChildWindow* nested) { PropagateParentWindowRecursive(nested, window); });
}
