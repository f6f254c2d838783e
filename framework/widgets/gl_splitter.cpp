// The splitter: ratio and limits, layout, drawing, the panes' input and state.
#include "framework/widgets/gl_splitter.h"

#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/mouse.h"
#include "framework/render/rend.h"
#include "framework/render/theme.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

using widgets::MakeColor;

namespace {

float F(double v) { return static_cast<float>(v); }

// Writes the pane's slot into its own rect fields. MouseProcessing does this before a pane is
// hit-tested or handed the pointer, so that the pane works with the current layout.
void SetRect(GLChildWindow* c, const double r[4]) {
  c->x1 = r[0];
  c->y1 = r[1];
  c->x2 = r[2];
  c->y2 = r[3];
}

// Top is greater than bottom in these rects. The test is negated so that a rect with a coordinate
// that is not a number also counts as empty.
bool Empty(const double r[4]) { return !(r[2] > r[0] && r[1] > r[3]); }

}  // namespace

GLSplitter::~GLSplitter() = default;

bool GLSplitter::Init() {
  GLChildWindow::Init();
  dividerColor = MakeColor(0.22f, 0.3f, 0.48f, 1.0f);
  dividerHoverColor = MakeColor(0.35f, 0.5f, 0.78f, 1.0f);
  borderColor = MakeColor(0.78f, 0.82f, 0.9f, 1.0f);
  ClampRatio();
  return true;
}

void GLSplitter::Deinit() {
  if (first) first->Deinit();
  if (second) second->Deinit();
  first.reset();
  second.reset();
  GLChildWindow::Deinit();
  dividerColor.reset();
  dividerHoverColor.reset();
  borderColor.reset();
}

// Each slot is handled on its own. Passing the pane already in a slot keeps it, without a second
// Init; passing null empties the slot; any other pointer replaces the old pane.
void GLSplitter::SetChildren(GLChildWindow* firstPane, GLChildWindow* secondPane, bool init) {
  // Adopt first, so the new panes are owned whatever happens to the old ones.
  std::unique_ptr<GLChildWindow> newFirst(firstPane == first.get() ? nullptr : firstPane);
  std::unique_ptr<GLChildWindow> newSecond(secondPane == second.get() ? nullptr : secondPane);
  if (newFirst || !firstPane) {
    if (first) first->Deinit();
    first = std::move(newFirst);
    if (first) {
      // The parent is handed down before Init, so the pane already has its window when Init runs.
      PropagateParentWindowRecursive(first.get(), parent);
      if (init) first->Init();
    }
  }
  if (newSecond || !secondPane) {
    if (second) second->Deinit();
    second = std::move(newSecond);
    if (second) {
      PropagateParentWindowRecursive(second.get(), parent);
      if (init) second->Init();
    }
  }
}

// The fields are public and may hold anything, so Draw, SetRatio and ApplyState all come through
// here. Values that are not a number are replaced first, because std::clamp would let them
// through.
void GLSplitter::ClampRatio() {
  if (std::isnan(minRatio)) minRatio = 0.1;
  if (std::isnan(maxRatio)) maxRatio = 0.9;
  minRatio = std::clamp(minRatio, 0.0, 1.0);
  maxRatio = std::clamp(maxRatio, 0.0, 1.0);
  // Limits given the wrong way round are swapped, since std::clamp needs low <= high: 0.8 and 0.3
  // become 0.3 and 0.8.
  if (minRatio > maxRatio) std::swap(minRatio, maxRatio);
  // A ratio that is not a number becomes the midpoint of the limits, 0.5 for 0.1 and 0.9.
  if (std::isnan(ratio)) ratio = (minRatio + maxRatio) / 2;
  ratio = std::clamp(ratio, minRatio, maxRatio);
  // The negated test catches both small widths, raised to 2, and a width that is not a number, set
  // to 10. Positive infinity passes it and is dealt with on the next step.
  if (!(dividerPx >= 2.0)) dividerPx = std::isnan(dividerPx) ? 10.0 : 2.0;
  if (std::isinf(dividerPx)) dividerPx = 10.0;
}

void GLSplitter::SetRatio(double value, bool notify) {
  const double previous = ratio;
  ratio = value;
  ClampRatio();
  // Compared after clamping: with the ratio already at a maximum of 0.9, asking for 1.5 leaves 0.9
  // and calls no listener.
  if (notify && std::fabs(ratio - previous) > 1e-9) widgets::Invoke(onRatioChange, ratio);
}

bool GLSplitter::PointInRect(double x, double y, double left, double top, double right, double bottom) {
  return left <= x && x <= right && bottom <= y && y <= top;
}

// The ratio divides what remains once the divider's thickness d is taken off. From x1 = -1 to x2 =
// 1 with d = 0.1 and ratio 0.5, space is 1.9 and split is -0.05, so the divider spans -0.05 to
// 0.05 and the second pane starts at 0.05. The 1e-9 floors keep the space positive when the
// splitter is thinner than its divider.
SplitterLayout GLSplitter::GetLayout() const {
  SplitterLayout l;
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  if (orientation == 0) {
    const double d = dividerPx / W;
    const double space = std::max(std::max(x2 - x1, 1e-9) - d, 1e-9);
    const double split = x1 + space * ratio;
    const double f[4] = {x1, y1, split, y2}, v[4] = {split, y1, split + d, y2}, s[4] = {split + d, y1, x2, y2};
    std::copy(f, f + 4, l.first);
    std::copy(v, v + 4, l.divider);
    std::copy(s, s + 4, l.second);
  } else {
    const double d = dividerPx / H;
    const double space = std::max(std::max(y1 - y2, 1e-9) - d, 1e-9);
    // Stacked panes are measured downwards from the top, so the ratio is the upper pane's share.
    const double split = y1 - space * ratio;
    const double f[4] = {x1, y1, x2, split}, v[4] = {x1, split, x2, split - d}, s[4] = {x1, split - d, x2, y2};
    std::copy(f, f + 4, l.first);
    std::copy(v, v + 4, l.divider);
    std::copy(s, s + 4, l.second);
  }
  return l;
}

// The splitter's own parent can change after SetChildren, so drawing and pointer handling both
// bring the panes up to date first. The comparison avoids walking the whole subtree each time.
void GLSplitter::ReparentPanes() {
  if (first && first->parent != parent) PropagateParentWindowRecursive(first.get(), parent);
  if (second && second->parent != parent) PropagateParentWindowRecursive(second.get(), parent);
}

void GLSplitter::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  if (!visible || !(rx2 > rx1 && ry1 > ry2)) return;
  ReparentPanes();
  ClampRatio();
  const SplitterLayout l = GetLayout();
  // Without a renderer the panes still get their rects.
  Rend* rend = area.rend;
  const std::pair<GLChildWindow*, const double*> panes[2] = {{first.get(), l.first}, {second.get(), l.second}};
  for (const auto& [pane, r] : panes) {
    if (!pane || !pane->visible || Empty(r)) continue;
    // The clip rect includes the offset, while the pane gets its plain rect and the offset
    // separately. Adding the offset to both would shift the pane twice.
    widgets::ClipTo(rend, r[0] + offsetX, r[1] + offsetY, r[2] + offsetX, r[3] + offsetY);
    pane->Draw(r[0], r[1], r[2], r[3], offsetX, offsetY);
    widgets::ClipOff(rend);
  }
  if (!rend) return;
  // Divider and border are drawn after the panes, with clipping off again, so they lie on top of
  // the panes' contents.
  const GLColor* divider = dividerHovered ? dividerHoverColor.get() : dividerColor.get();
  if (divider)
    rend->FillRect(F(l.divider[0] + offsetX), F(l.divider[1] + offsetY), F(l.divider[2] + offsetX),
                   F(l.divider[3] + offsetY), divider);
  if (drawBorder)
    widgets::Outline(rend, area.left, area.top, area.right, area.bottom,
                     focused ? &Theme::FocusColor() : borderColor.get(), borderWidth);
}

void GLSplitter::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}

void GLSplitter::EventMouseOut() {
  hovered = false;
  dividerHovered = false;
  const Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  // A drag goes on while the left button is held, even though the pointer has left the splitter.
  // It ends here if the button is up or there is no mouse to ask.
  if (!m || !m->buttons[0]) EndDividerDrag();
  if (first && first->hovered) first->EventMouseOut();
  if (second && second->hovered) second->EventMouseOut();
}

void GLSplitter::EventMouseClick(int button, double x, double y) {
  if (button != 0 || !HitTest(x, y)) return;
  double dx, dy;
  // GetLayout works from the stored rect, so the parent's drag offset is added before comparing
  // with the pointer position.
  GetParentDragOffset(dx, dy);
  const SplitterLayout l = GetLayout();
  if (PointInRect(x, y, l.divider[0] + dx, l.divider[1] + dy, l.divider[2] + dx, l.divider[3] + dy))
    GLChildWindow::EventMouseClick(button, x, y);
}

// The splitter itself is asked first, then the first pane, then the second; the first to return
// true stops the search. Text input follows the same order.
bool GLSplitter::EventKeyPressedIfEnabled(int key, bool shift, bool ctrl, bool alt) {
  if (GLChildWindow::EventKeyPressedIfEnabled(key, shift, ctrl, alt)) return true;
  if (first && first->EventKeyPressedIfEnabled(key, shift, ctrl, alt)) return true;
  return second && second->EventKeyPressedIfEnabled(key, shift, ctrl, alt);
}

bool GLSplitter::EventTextInputIfEnabled(char c) {
  if (GLChildWindow::EventTextInputIfEnabled(c)) return true;
  if (first && first->EventTextInputIfEnabled(c)) return true;
  return second && second->EventTextInputIfEnabled(c);
}

void GLSplitter::ForEachChild(const Visitor& visit) {
  if (!visit) return;
  if (first) visit(first.get());
  if (second) visit(second.get());
}

void GLSplitter::SaveState(nlohmann::json& out, const StateSaver& saver) {
  GLChildWindow::SaveState(out, saver);
  if (!out.is_object()) return;
  out["split_ratio"] = ratio;
  if (saver && first) out["first"] = saver(first.get());
  if (saver && second) out["second"] = saver(second.get());
}

// Only the ratio is read here, not the limits, so a saved ratio is clamped to the limits in force
// now. It is stored directly, and the onRatioChange listeners are not called.
void GLSplitter::ApplyState(const nlohmann::json& state, const StateApplier& applier) {
  GLChildWindow::ApplyState(state, applier);
  if (!state.is_object()) return;
  const auto it = state.find("split_ratio");
  if (it != state.end() && !it->is_null()) {
    if (it->is_number())
      ratio = it->get<double>();
    else
      CorePrint("(WW) GLSplitter::ApplyState() ignored \"split_ratio\" of type %s, id=%ld\n", it->type_name(),
                static_cast<long>(id));
  }
  ClampRatio();
  if (!applier) return;
  const std::pair<const char*, GLChildWindow*> panes[2] = {{"first", first.get()}, {"second", second.get()}};
  // State goes only to panes that already exist; none is created from the saved data, so
  // SetChildren has to come first.
  for (const auto& [key, pane] : panes) {
    const auto found = state.find(key);
    if (pane && found != state.end() && found->is_object()) applier(pane, *found);
  }
}

// Runs in a fixed order: find what is under the pointer, serve the divider, send events to at most
// one pane, then let the panes do their own processing.
void GLSplitter::MouseProcessing() {
  if (!active || !visible || !(x2 > x1 && y1 > y2)) return;
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  ReparentPanes();
  const SplitterLayout l = GetLayout();
  double dx, dy;
  GetParentDragOffset(dx, dy);
  const double px = m->posX, py = m->posY;
  const bool hit = HitTest(px, py);
  dividerHovered =
      hit && PointInRect(px, py, l.divider[0] + dx, l.divider[1] + dy, l.divider[2] + dx, l.divider[3] + dy);

  const double* rects[2] = {l.first, l.second};
  // Reads the slot anew on each call, because an event handler may replace a pane while this
  // method is running.
  auto pane = [this](int i) { return i == 0 ? first.get() : second.get(); };
  std::vector<int> candidates;
  for (int i = 0; i < 2; ++i)
    if (pane(i) && pane(i)->visible && pane(i)->active) candidates.push_back(i);
  ChildHitResult found;
  // The divider has priority: while it is hovered no pane is looked up, and found.child stays
  // null.
  if (!dividerHovered)
    found = HitTestChildWindows(
        candidates, pane, [&](GLChildWindow* c) { SetRect(c, rects[c == first.get() ? 0 : 1]); }, px, py);

  const bool held = m->buttons[0];
  if (held && !m->prevButtons[0] && dividerHovered) {
    draggingDivider = 1;
    o->ConsumeInput();
  }
  if (!held && m->prevButtons[0]) draggingDivider = 0;
  if (draggingDivider && held) {
    double sl, st, sr, sb;
    GetScreenRect(sl, st, sr, sb);
    const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
    // The pointer's distance from the left or top edge over the space the split can move in, the
    // inverse of GetLayout. With a width of 1 and a divider of 0.1, a pointer 0.45 from the left
    // gives 0.45 / 0.9 = 0.5. SetRatio clamps pointers beyond the ends.
    const double r = orientation == 0 ? (px - sl) / std::max((sr - sl) - dividerPx / W, 1e-9)
                                      : (st - py) / std::max((st - sb) - dividerPx / H, 1e-9);
    SetRatio(r, true);
    o->ConsumeInput();
  }

  const bool moved = m->x != m->prevX || m->y != m->prevY;
  bool took = false;
  for (const int i : candidates) {
    GLChildWindow* c = pane(i);
    if (!c) continue;
    SetRect(c, rects[i]);
    // A pane counts as under the pointer only if the hit test above did not pick a different
    // window.
    const bool under = hit && c->HitTest(px, py) && !(found.child && found.child != c);
    if (!under) {
      if (c->hovered) c->EventMouseOut();
      continue;
    }
    if (took || o->Pointer().inputConsumed) continue;
    if (moved) c->EventMouseOver();
    // The check against the slot ends the loop once a handler has replaced the pane, since c would
    // then point to a deleted object.
    for (int b = 0; b < 7 && pane(i) == c; ++b)
      if (m->buttons[b] && !m->prevButtons[b]) c->EventMouseClick(b, px, py);
    for (int b = 0; b < 7 && pane(i) == c; ++b)
      if (!m->buttons[b] && m->prevButtons[b]) c->EventMouseRelease(b, px, py);
    took = true;
  }
  // A second pass, reached by panes away from the pointer too. Slots and rects are taken again
  // because the events above may have changed the panes.
  for (const int i : candidates) {
    GLChildWindow* c = pane(i);
    if (!c) continue;
    SetRect(c, rects[i]);
    const bool skip = hit && c->HitTest(px, py) && found.child && found.child != c;
    if (!skip) c->MouseProcessing();
  }
  // Left until last, so the panes' own MouseProcessing runs before this call marks the input as
  // used.
  if (took) o->ConsumeInput();
}
