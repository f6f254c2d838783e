// Scroll bars: values, geometry, drawing and the pointer.
#include "framework/widgets/gl_scroll_bar.h"

#include <algorithm>
#include <cmath>

#include "framework/core/mouse.h"
#include "framework/render/rend.h"
#include "framework/render/theme.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

using widgets::MakeColor;

namespace {

// Keeps a scroll position in 0..1, maps it to a thumb on an inset track, and turns presses, drags
// and wheel steps back into a position. Each bar's MouseProcessing opens with BeginPointerPass,
// which clamps the values and fills a PointerPass, then changes position, and closes with
// EndPointerPass, which settles the pressed and dragging flags for the next pass. The base shares
// drawing and measuring, while the two bars supply the geometry of their axis. Track and thumb
// rects come without the parent's move offset, so callers add it.
float F(double v) { return static_cast<float>(v); }

// Lower limit for what is not a number, else clamped.
double ClampOrLow(double v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

bool Inside(double x, double y, double l, double t, double r, double b) { return l <= x && x <= r && b <= y && y <= t; }

}  // namespace

bool GLScrollBarBase::Init() {
  GLChildWindow::Init();
  trackColor = MakeColor(0.25f, 0.25f, 0.25f, 1.0f);
  thumbColor = MakeColor(0.2f, 0.7f, 0.95f, 1.0f);
  thumbHoverColor = MakeColor(0.35f, 0.8f, 1.0f, 1.0f);
  borderColor = MakeColor(0.5f, 0.5f, 0.5f, 1.0f);
  focusBorderColor = std::make_unique<GLColor>(Theme::FocusColor());
  ClampValues();
  return true;
}

// The colours go after the base is done; Draw then stops at its test for a missing trackColor.
void GLScrollBarBase::Deinit() {
  GLChildWindow::Deinit();
  for (auto* c : {&trackColor, &thumbColor, &thumbHoverColor, &borderColor, &focusBorderColor}) c->reset();
}

void GLScrollBarBase::ClampValues() {
  // Infinity counts as invalid here and gives 0, whereas an infinite pageStep or thumbFraction is
  // merely capped at 1.
  position = std::isfinite(position) && position >= 0.0 ? std::min(position, 1.0) : 0.0;
  pageStep = ClampOrLow(pageStep, 0.0, 1.0);
  thumbFraction = ClampOrLow(thumbFraction, 0.02, 1.0);
}

void GLScrollBarBase::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  // Owners write the fields directly, so they are clamped again before the thumb is measured.
  ClampValues();
  Rend* rend = area.rend;
  if (!rend || !trackColor) return;
  rend->FillRect(F(area.left), F(area.top), F(area.right), F(area.bottom), trackColor.get());
  double l, t, r, b;
  GetThumbRect(l, t, r, b);
  rend->FillRect(F(l + offsetX), F(t + offsetY), F(r + offsetX), F(b + offsetY),
                 thumbHovered ? thumbHoverColor.get() : thumbColor.get());
  DrawThumbOutline(l + offsetX, t + offsetY, r + offsetX, b + offsetY);
  widgets::Outline(rend, area.left, area.top, area.right, area.bottom,
                   focused ? focusBorderColor.get() : borderColor.get(), borderWidth);
}

void GLScrollBarBase::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, borderWidth, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}

bool GLScrollBarBase::WheelOver(bool inside, int& direction) const {
  const Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m || !inside) return false;
  // Up and down arriving in the same pass cancel out, and the result is then false.
  direction = 0;
  if (m->buttons[3] && !m->prevButtons[3]) direction += 1;
  if (m->buttons[4] && !m->prevButtons[4]) direction -= 1;
  return direction != 0;
}

void GLScrollBarBase::InsetRect(double ix, double iy, double& tx1, double& ty1, double& tx2, double& ty2) const {
  // Ordering the corners first lets the stored rect be given either way round.
  const double l = std::min(x1, x2), r = std::max(x1, x2), t = std::max(y1, y2), b = std::min(y1, y2);
  // The screen is 2 units across, so an inset of 6 on 1200 pixels is 0.005 units, or 3 pixels.
  const double dx = ix / widgets::ScreenW(*this), dy = iy / widgets::ScreenH(*this);
  // An inset that leaves nothing keeps the full extent.
  const bool wide = r - dx > l + dx, tall = t - dy > b + dy;
  tx1 = wide ? l + dx : l;
  tx2 = wide ? r - dx : r;
  ty1 = tall ? t - dy : t;
  ty2 = tall ? b + dy : b;
}

// The minimum of 18 / screenPx is 9 pixels in screen units; the outer limit keeps a very short
// track from being overrun by its thumb.
void GLScrollBarBase::ThumbAlong(double start, double length, double screenPx, double& from, double& to) const {
  // At least 9 pixels, at most the whole track.
  const double len = std::min(std::max(18.0 / screenPx, thumbFraction * length), length);
  // position shares out the space the thumb leaves free. On a track of length 1.0 with a thumb of
  // 0.2, position 0.5 starts it 0.8 * 0.5 = 0.4 along.
  from = start + (length - len) * position;
  to = from + len;
}

// Vertical.

void GLScrollBarV::GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  InsetRect(6.0, 6.0, tx1, ty1, tx2, ty2);
}

void GLScrollBarV::GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  double t = 0.0;
  GetTrackRect(tx1, t, tx2, ty2);
  // The start is passed by value, so ty2 can serve both as the track's bottom and as the output
  // for the thumb's bottom.
  ThumbAlong(ty2, t - ty2, widgets::ScreenH(*this), ty2, ty1);
}

bool GLScrollBarBase::BeginPointerPass(PointerPass& p) {
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return false;
  ClampValues();
  // A drag in progress claims the input even when the pointer has left the bar.
  if (dragging) o->ConsumeInput();
  p.manager = o;
  double dx, dy;
  GetParentDragOffset(dx, dy);
  GetThumbRect(p.thumb[0], p.thumb[1], p.thumb[2], p.thumb[3]);
  p.thumb[0] += dx;
  p.thumb[2] += dx;
  p.thumb[1] += dy;
  p.thumb[3] += dy;
  GetScreenRect(p.screen[0], p.screen[1], p.screen[2], p.screen[3]);
  p.dy = dy;
  p.x = m->posX;
  p.y = m->posY;
  p.held = m->buttons[0];
  p.pressEdge = p.held && !m->prevButtons[0];
  p.releaseEdge = !p.held && m->prevButtons[0];
  p.inside = Inside(p.x, p.y, p.screen[0], p.screen[1], p.screen[2], p.screen[3]);
  // The result also decides in MouseProcessing whether a press grabs the thumb or acts on the
  // track.
  thumbHovered = Inside(p.x, p.y, p.thumb[0], p.thumb[1], p.thumb[2], p.thumb[3]);
  if (p.pressEdge && p.inside) {
    o->ConsumeInput();
    focused = true;
  }
  return true;
}

void GLScrollBarBase::EndPointerPass(const PointerPass& p) {
  pressed = p.held && (p.inside || dragging);
  // Tests the button's state rather than its release edge, so a release that fell in a skipped
  // pass still ends the drag.
  if (!p.held) dragging = pressed = false;
}

void GLScrollBarV::MouseProcessing() {
  PointerPass p;
  if (!active || !visible || !BeginPointerPass(p)) return;
  const double hb = p.thumb[3], ht = p.thumb[1];
  if (p.pressEdge && p.inside) {
    if (thumbHovered) {
      dragging = true;
      // Remembers where on the thumb it was taken, so the thumb does not jump to the pointer when
      // the drag begins.
      grabOffset = p.y - hb;
    } else {
      // The thumb's middle decides the direction: above it the position rises by a page, below it
      // falls.
      position += p.y > (ht + hb) / 2 ? pageStep : -pageStep;
      ClampValues();
    }
  }
  int wheel = 0;
  if (!dragging && WheelOver(p.inside, wheel)) {
    position += wheel * pageStep;
    ClampValues();
    p.manager->ConsumeInput();
  }
  if (p.releaseEdge) dragging = false;
  if (dragging && p.held) {
    double tl, tt, tr, tb;
    GetTrackRect(tl, tt, tr, tb);
    // p.y includes the parent's move offset and the track does not, so the offset is added before
    // they are compared.
    tt += p.dy;
    tb += p.dy;
    const double len = ht - hb;
    const double free = (tt - tb) - len;
    if (free > 0) {
      const double y = std::max(tb, p.y - grabOffset);
      // The thumb's bottom is held within its travel, then divided by it. On a track from -0.5 to
      // 0.5 with a thumb of 0.2, a bottom at 0.1 gives 0.6 / 0.8 = 0.75.
      position = (std::min(tt - len, y) - tb) / free;
    } else {
      // A thumb as long as the track has no travel, and dividing by it must be avoided.
      position = 0.0;
    }
    ClampValues();
  }
  EndPointerPass(p);
}

// Horizontal.

void GLScrollBarH::GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  InsetRect(6.0, 1.0, tx1, ty1, tx2, ty2);
}

void GLScrollBarH::GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  double r = 0.0;
  GetTrackRect(tx1, ty1, r, ty2);
  ThumbAlong(tx1, r - tx1, widgets::ScreenW(*this), tx1, tx2);
}

void GLScrollBarH::DrawThumbOutline(double l, double t, double r, double b) {
  static const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
  widgets::Outline(widgets::RendererOf(*this), l, t, r, b, &kWhite, 2.0);
}

void GLScrollBarH::MouseProcessing() {
  if (!active || !visible) return;
  if (!(x2 > x1 && y1 > y2)) {
    // A bar without area cannot be pointed at, so no flag from an earlier pass may linger.
    dragging = thumbHovered = pressed = false;
    return;
  }
  // Clamped by the same rule as ClampValues, so that correcting an owner's out-of-range value is
  // not reported as a change: 1.4 starts as 1.0 and compares equal below.
  const double start = std::isfinite(position) && position >= 0.0 ? std::min(position, 1.0) : 0.0;
  PointerPass p;
  if (!BeginPointerPass(p)) return;
  const double sl = p.screen[0], sr = p.screen[2];
  const double sw = sr - sl;
  const double len = p.thumb[2] - p.thumb[0];
  if (p.pressEdge && p.inside) {
    if (thumbHovered) {
      dragging = true;
      grabOffset = p.x - p.thumb[0];
      widgets::Invoke(onDragStart, position);
    } else if (sw > len) {
      // Centres the thumb on the pointer within the bar. For a bar from 0 to 1 and a thumb of 0.2,
      // a press at 0.5 gives left 0.4 and position 0.4 / 0.8 = 0.5. A press at 0.05 gives left 0,
      // and grabOffset keeps the 0.05.
      const double left = std::clamp(p.x - len / 2, sl, sr - len);
      position = (left - sl) / (sw - len);
      ClampValues();
      dragging = true;
      grabOffset = p.x - left;
      widgets::Invoke(onDragStart, position);
    }
  }
  int wheel = 0;
  if (!dragging && WheelOver(p.inside, wheel)) {
    position -= wheel * pageStep;
    ClampValues();
    p.manager->ConsumeInput();
  }
  // Requires a drag, so releasing a press that began elsewhere does not call onDragEnd. The flag
  // is cleared first, and listeners find the drag already over.
  if (p.releaseEdge && dragging) {
    dragging = false;
    widgets::Invoke(onDragEnd, position);
  }
  if (dragging && p.held) {
    if (sw - len > 0) {
      const double x = std::max(sl, p.x - grabOffset);
      position = (std::min(sr - len, x) - sl) / (sw - len);
    } else {
      position = 0.0;
    }
    ClampValues();
  }
  EndPointerPass(p);
  // Listeners hear at most once a pass, after the flags are settled; the tolerance hides mere
  // rounding.
  if (std::fabs(position - start) > 1e-12) widgets::Invoke(onChange, position);
}
