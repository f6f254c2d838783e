// The panel: children and z-order, layout, focus and drawing.
#include "framework/widgets/gl_panel.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>

#include "framework/render/rend.h"
#include "framework/render/theme.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_window.h"

using widgets::MakeColor;

namespace {

float F(double v) { return static_cast<float>(v); }

// Removes every occurrence of the key; a key that is not there changes nothing.
void Erase(std::vector<int>& keys, int key) { keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end()); }

}  // namespace

GLPanel::~GLPanel() { children.clear(); }

bool GLPanel::Init() {
  GLChildWindow::Init();
  fillColor = MakeColor(0.1f, 0.1f, 0.12f, 0.85f);
  borderColor = MakeColor(0.7f, 0.7f, 0.75f, 1.0f);
  return true;
}

// The children are shut down first, while the panel's own base part is still initialised.
void GLPanel::Deinit() {
  ClearChildren();
  GLChildWindow::Deinit();
  fillColor.reset();
  borderColor.reset();
}

// The child is in the map, on top of the z-order and given `parent` before its Init runs. A null
// child returns before RemoveChild, so it leaves the current holder of the key in place.
void GLPanel::AddChild(int key, std::unique_ptr<GLChildWindow> child, bool callInit) {
  if (!child) return;
  // Replacing a child also drops its layout weight and fixed size, so set those again after the
  // call.
  RemoveChild(key);
  GLChildWindow* added = child.get();
  children[key] = std::move(child);
  zOrder.push_back(key);
  PropagateParentWindowRecursive(added, parent);
  if (callInit) added->Init();
}

// Takes ownership of the raw pointer; the caller must not delete it.
void GLPanel::AddChild(int key, GLChildWindow* child, bool callInit) {
  AddChild(key, std::unique_ptr<GLChildWindow>(child), callInit);
}

// The child leaves the map before its Deinit runs, so GetChild already returns null for the key by
// then. It is destroyed when this method returns.
void GLPanel::RemoveChild(int key) {
  const auto found = children.find(key);
  if (found == children.end()) return;
  std::unique_ptr<GLChildWindow> child = std::move(found->second);
  children.erase(found);
  Erase(zOrder, key);
  autoLayoutWeights.erase(key);
  autoLayoutFixedPx.erase(key);
  // Tab must never reach a widget that is gone (nor anything nested in it).
  std::vector<GLChildWindow*> gone;
  std::function<void(GLChildWindow*)> collect = [&](GLChildWindow* w) {
    gone.push_back(w);
    w->ForEachChild([&](GLChildWindow* nested) {
      if (nested) collect(nested);
    });
  };
  // Gather the nested widgets before Deinit: a nested panel's Deinit destroys its children, and
  // their pointers could no longer be found.
  if (child) collect(child.get());
  focusOrder.erase(
      std::remove_if(focusOrder.begin(), focusOrder.end(),
                     [&](GLChildWindow* w) { return std::find(gone.begin(), gone.end(), w) != gone.end(); }),
      focusOrder.end());
  if (child) child->Deinit();
  if (dragMode == PanelDragChild && dragChildKey == key) EndAnyDrag();
}

GLChildWindow* GLPanel::GetChild(int key) const {
  const auto found = children.find(key);
  return found == children.end() ? nullptr : found->second.get();
}

void GLPanel::ForEachChildInZOrder(const KeyVisitor& visit) {
  if (!visit) return;
  // Works on a copy so that the visitor may reorder or remove children; a key removed meanwhile
  // yields null and is skipped.
  const std::vector<int> keys = zOrder;
  for (const int key : keys)
    if (GLChildWindow* c = GetChild(key)) visit(key, c);
}

// The last key is drawn last, hence on top. Erasing first keeps one entry per key, so the child is
// not drawn twice.
void GLPanel::BringToFront(int key) {
  Erase(zOrder, key);
  zOrder.push_back(key);
}

void GLPanel::SendToBack(int key) {
  Erase(zOrder, key);
  zOrder.insert(zOrder.begin(), key);
}

// Walks the live map, so a child's Deinit must not add or remove children of this panel. The focus
// list is emptied completely, including widgets that are not children here.
void GLPanel::ClearChildren() {
  for (auto& [key, child] : children)
    if (child) child->Deinit();
  children.clear();
  zOrder.clear();
  autoLayoutWeights.clear();
  autoLayoutFixedPx.clear();
  focusOrder.clear();
  EndAnyDrag();
}

void GLPanel::EndAnyDrag() {
  dragMode = PanelDragNone;
  dragChildKey = -1;
  dragEdges = 0;
}

void GLPanel::SetAutoLayoutWeight(int key, double weight) {
  // NaN and negative values fail the comparison and become 0. Infinity becomes 1e9 so that the
  // sums and ratios in ComputeAutoLayout stay finite.
  autoLayoutWeights[key] = weight > 0.0 ? (std::isinf(weight) ? 1e9 : weight) : 0.0;
}

void GLPanel::SetAutoLayoutFixedPx(int key, double px) {
  // A stored 0 means "not fixed": the child is then sized by its weight.
  autoLayoutFixedPx[key] = px > 0.0 ? (std::isinf(px) ? 1e9 : px) : 0.0;
}

void GLPanel::ClearAutoLayoutOverrides(int key) {
  autoLayoutWeights.erase(key);
  autoLayoutFixedPx.erase(key);
}

void GLPanel::SetChildInsets(int key, double mx, double my) {
  GLChildWindow* c = GetChild(key);
  if (!c) return;
  // NaN needs its own test because clamp would pass it through. The 0.49 limit leaves the child at
  // least 0.02 of the content area.
  mx = std::isnan(mx) ? 0.0 : std::clamp(mx, 0.0, 0.49);
  my = std::isnan(my) ? 0.0 : std::clamp(my, 0.0, 0.49);
  c->sx1 = mx;
  c->sy1 = my;
  c->sx2 = 1 - mx;
  c->sy2 = 1 - my;
}

// Sizes and offsets are fractions of the content area. For PlaceFill, w and h are ignored and the
// offsets serve as margins.
void GLPanel::PlaceChild(int key, int anchor, double w, double h, double ox, double oy) {
  GLChildWindow* c = GetChild(key);
  if (!c || anchor < PlaceLeftTop || anchor > PlaceFill) return;
  const auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
  w = unit(w);
  h = unit(h);
  ox = unit(ox);
  oy = unit(oy);
  if (anchor == PlaceFill) {
    SetChildInsets(key, ox, oy);
    return;
  }
  // Anchors run row by row in threes: 6 gives column 2, row 1, the right middle.
  const int column = (anchor - 1) % 3, row = (anchor - 1) / 3;
  // An offset moves the child inwards from a side edge, or right from the centre: w 0.3 and ox 0.1
  // at the right give x 0.6. The clamp below then keeps the whole child inside.
  double x = column == 0 ? ox : column == 1 ? (1 - w) / 2 + ox : 1 - w - ox;
  double y = row == 0 ? oy : row == 1 ? (1 - h) / 2 + oy : 1 - h - oy;
  x = std::clamp(x, 0.0, 1 - w);
  y = std::clamp(y, 0.0, 1 - h);
  c->sx1 = x;
  c->sy1 = y;
  c->sx2 = x + w;
  c->sy2 = y + h;
}

// Reads the panel's stored rect, which must be current. With 800 pixels and an inset of 8, each
// side moves 0.01 NDC, or 4 pixels.
void GLPanel::GetContentRect(double& cx1, double& cy1, double& cx2, double& cy2) const {
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  cx1 = x1 + contentInset / W;
  cx2 = x2 - contentInset / W;
  cy1 = y1 - contentInset / H;
  cy2 = y2 + contentInset / H;
}

void GLPanel::GetChildRect(const GLChildWindow* child, double& cx1, double& cy1, double& cx2, double& cy2) const {
  if (!child) {
    cx1 = cy1 = cx2 = cy2 = 0.0;
    return;
  }
  double l, t, r, b;
  GetContentRect(l, t, r, b);
  cx1 = l + child->sx1 * (r - l);
  cx2 = l + child->sx2 * (r - l);
  // b - t is negative because NDC y grows upwards, so fraction 0 is the top edge and 1 the bottom.
  cy1 = t + child->sy1 * (b - t);
  cy2 = t + child->sy2 * (b - t);
}

void GLPanel::RefreshChildRect(GLChildWindow* child) const {
  if (child) GetChildRect(child, child->x1, child->y1, child->x2, child->y2);
}

// Turns fixed sizes and weights into fractions of the content area and writes them over the
// visible children's sx and sy values, replacing what PlaceChild or SetChildInsets put there.
void GLPanel::ComputeAutoLayout() {
  if (autoLayoutAxis != 1 && autoLayoutAxis != 2) return;
  struct Item {
    GLChildWindow* child;
    double fixed;
    double weight;
  };
  std::vector<Item> items;
  // The z-order is also the layout order, so BringToFront moves a child to the end of the row or
  // column. Hidden children take no space.
  for (const int key : zOrder) {
    GLChildWindow* c = GetChild(key);
    if (!c || !c->visible) continue;
    const auto f = autoLayoutFixedPx.find(key);
    const auto w = autoLayoutWeights.find(key);
    const double fixed = f != autoLayoutFixedPx.end() && f->second > 0 ? f->second : 0.0;
    // A child without an entry weighs 1; an explicit 0 gives it no space while another flexible
    // child has weight.
    const double weight = w == autoLayoutWeights.end() ? 1.0 : (w->second > 0 ? w->second : 0.0);
    items.push_back({c, fixed, weight});
  }
  if (items.empty()) return;
  double l, t, r, b;
  GetContentRect(l, t, r, b);
  const double cw = std::max(r - l, 1e-9), ch = std::max(t - b, 1e-9);
  const bool row = autoLayoutAxis == 1;
  const double L = row ? widgets::ScreenW(*this) * cw / 2 : widgets::ScreenH(*this) * ch / 2;
  const size_t n = items.size();
  const double G = n >= 2 ? static_cast<double>(n - 1) * spacing : 0.0;
  const double A = std::max(L - G, 0.0);
  double Fsum = 0, S = 0;
  int k = 0;
  for (const Item& it : items) {
    Fsum += it.fixed;
    if (it.fixed == 0) {
      S += it.weight;
      ++k;
    }
  }
  // Fixed sizes shrink together when they do not fit: 200 and 400 in 300 pixels scale by 0.5 to
  // 100 and 200, leaving nothing for the weighted children.
  const double s = A < Fsum && Fsum > 1e-9 ? A / Fsum : 1.0;
  const double R = std::max(A - Fsum * s, 0.0);
  // When every flexible child has weight 0, each counts as 1, so they share the rest equally
  // instead of vanishing.
  const double e = k > 0 && S <= 1e-9 ? 1.0 : 0.0;
  const double T = S > 1e-9 ? S : k * e;
  double p = 0;
  for (const Item& it : items) {
    double size = 0;
    if (it.fixed > 0)
      size = it.fixed * s;
    else if (T > 1e-9)
      size = (it.weight > 0 ? it.weight : e) / T * R;
    // For 400 pixels, spacing 8, a fixed 100 and one weighted child: the rest is 292, the
    // fractions are 0.25 and 0.73, and the second starts at 0.27, ending at exactly 1.
    const double f = L > 1e-9 ? size / L : 0.0;
    if (row) {
      it.child->sx1 = p;
      it.child->sx2 = p + f;
      it.child->sy1 = 0;
      it.child->sy2 = 1;
    } else {
      it.child->sy1 = p;
      it.child->sy2 = p + f;
      it.child->sx1 = 0;
      it.child->sx2 = 1;
    }
    p += f + (L > 1e-9 ? spacing / L : 0.0);
  }
}

// The list holds plain pointers and owns nothing. RemoveChild and ClearChildren keep it valid for
// this panel's children; set the list again before a listed widget is destroyed in another way.
void GLPanel::SetFocusOrder(const std::vector<GLChildWindow*>& list) {
  focusOrder.clear();
  for (GLChildWindow* w : list)
    if (w) focusOrder.push_back(w);
}

bool GLPanel::FocusNext(bool backwards) {
  const int n = static_cast<int>(focusOrder.size());
  if (n == 0) return false;
  const auto usable = [](const GLChildWindow* w) { return w && w->visible && w->active; };
  int current = -1;
  for (int i = 0; i < n; ++i) {
    if (usable(focusOrder[static_cast<size_t>(i)]) && focusOrder[static_cast<size_t>(i)]->focused) {
      current = i;
      break;
    }
  }
  for (int step = 0; step < n; ++step) {
    int index;
    if (current >= 0)
      index = backwards ? ((current - 1 - step) % n + n) % n : (current + 1 + step) % n;
    else
      index = backwards ? n - 1 - step : step;
    GLChildWindow* candidate = focusOrder[static_cast<size_t>(index)];
    if (!usable(candidate)) continue;
    // Focus flags are cleared only once a candidate is found, so a failed search leaves the focus
    // as it was.
    focused = false;
    for (GLChildWindow* w : focusOrder)
      if (w) w->focused = false;
    candidate->focused = true;
    return true;
  }
  return false;
}

bool GLPanel::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (key != SDLK_TAB || ctrl || alt || focusOrder.empty()) return false;
  // Tab is taken only if the focus is on this panel or on a usable widget in its list; otherwise
  // false leaves the key to others.
  bool has = focused;
  for (const GLChildWindow* w : focusOrder)
    if (w && w->visible && w->active && w->focused) has = true;
  return has && FocusNext(shift);
}

template <class Ask>
bool GLPanel::AskChildren(const Ask& ask) {
  std::vector<int> keys;
  for (const auto& [k, c] : children) keys.push_back(k);
  for (const int k : keys)
    if (GLChildWindow* c = GetChild(k); c && ask(c)) return true;
  return false;
}

// The panel's own handling comes first, then the children in key order, not z-order; the first to
// accept the key ends the search.
bool GLPanel::EventKeyPressedIfEnabled(int key, bool shift, bool ctrl, bool alt) {
  if (GLChildWindow::EventKeyPressedIfEnabled(key, shift, ctrl, alt)) return true;
  return AskChildren([&](GLChildWindow* c) { return c->EventKeyPressedIfEnabled(key, shift, ctrl, alt); });
}

bool GLPanel::EventTextInputIfEnabled(char ch) {
  if (GLChildWindow::EventTextInputIfEnabled(ch)) return true;
  return AskChildren([&](GLChildWindow* c) { return c->EventTextInputIfEnabled(ch); });
}

// Iterates the live map, so the visitor must not remove the child it is given.
void GLPanel::ForEachChild(const Visitor& visit) {
  if (!visit) return;
  for (auto& [key, child] : children)
    if (child) visit(child.get());
}

bool GLPanel::HitTest(double x, double y) {
  if (GLChildWindow::HitTest(x, y)) return true;
  for (const int key : zOrder) {
    GLChildWindow* c = GetChild(key);
    if (c && c->active && c->visible && c->HitTest(x, y)) return true;
  }
  return false;
}

template <class Fn>
void GLPanel::ForEachVisibleChild(const Fn& fn) {
  const std::vector<int> keys = zOrder;
  for (const int key : keys) {
    GLChildWindow* c = GetChild(key);
    if (!c || !c->visible) continue;
    double cx1, cy1, cx2, cy2;
    GetChildRect(c, cx1, cy1, cx2, cy2);
    fn(c, cx1, cy1, cx2, cy2);
  }
}

void GLPanel::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  if (!visible || rx1 >= rx2 || ry1 <= ry2) return;
  // Must precede the child rects below, which are computed from the fractions it writes.
  if (autoLayoutEnabled) ComputeAutoLayout();
  // Without a renderer the children still get their rects.
  Rend* rend = area.rend;
  const double l = area.left, t = area.top, r = area.right, b = area.bottom;
  if (rend && drawFill && fillColor) rend->FillRect(F(l), F(t), F(r), F(b), fillColor.get());
  if (rend && clipChildren) widgets::ClipTo(rend, l, t, r, b);
  // GetChildRect adds no offset, so the offsets are passed on to each child beside its rect.
  ForEachVisibleChild([&](GLChildWindow* c, double cx1, double cy1, double cx2, double cy2) {
    c->Draw(cx1, cy1, cx2, cy2, offsetX, offsetY);
  });
  // The clip ends before the outline, which is drawn last so that it lies over the children and is
  // not cut by the panel's clip.
  if (rend && clipChildren) widgets::ClipOff(rend);
  if (rend && drawBorder) {
    // Pulls the outline in by half its width: 8 pixels on an 800 pixel window is 0.01 NDC, or 4
    // pixels.
    const double ix = insetBorder ? borderWidth / area.W : 0.0, iy = insetBorder ? borderWidth / area.H : 0.0;
    widgets::Outline(rend, l + ix, t - iy, r - ix, b + iy, focused ? &Theme::FocusColor() : borderColor.get(),
                     borderWidth);
  }
}

// Stores the rect first because the child rects derive from it. No clip is set here, so a child's
// top layer can reach beyond the panel.
void GLPanel::DrawTopLayer(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  x1 = rx1;
  y1 = ry1;
  x2 = rx2;
  y2 = ry2;
  if (autoLayoutEnabled) ComputeAutoLayout();
  ForEachVisibleChild([&](GLChildWindow* c, double cx1, double cy1, double cx2, double cy2) {
    c->DrawTopLayer(cx1, cy1, cx2, cy2, offsetX, offsetY);
  });
}

void GLPanel::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}
