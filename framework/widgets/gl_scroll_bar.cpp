// Scroll bars: values, geometry, drawing and the pointer.
#include "framework/widgets/gl_scroll_bar.h"

#include <SDL2/SDL_opengl.h>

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

void GLScrollBarBase::Deinit() {
  GLChildWindow::Deinit();
  for (auto* c : {&trackColor, &thumbColor, &thumbHoverColor, &borderColor, &focusBorderColor}) c->reset();
}

void GLScrollBarBase::ClampValues() {
  position = std::isfinite(position) && position >= 0.0 ? std::min(position, 1.0) : 0.0;
  pageStep = ClampOrLow(pageStep, 0.0, 1.0);
  thumbFraction = ClampOrLow(thumbFraction, 0.02, 1.0);
}

void GLScrollBarBase::Redraw(double offsetX, double offsetY) { Draw(x1, y1, x2, y2, offsetX, offsetY); }

void GLScrollBarBase::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  x1 = rx1;
  y1 = ry1;
  x2 = rx2;
  y2 = ry2;
  ClampValues();
  if (ry1 <= ry2 || rx1 >= rx2 || !visible) return;
  Rend* rend = widgets::RendererOf(*this);
  if (!rend || !trackColor) return;
  const bool depth = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  if (depth) glDisable(GL_DEPTH_TEST);
  rend->FillRect(F(rx1 + offsetX), F(ry1 + offsetY), F(rx2 + offsetX), F(ry2 + offsetY), trackColor.get());
  double l, t, r, b;
  GetThumbRect(l, t, r, b);
  rend->FillRect(F(l + offsetX), F(t + offsetY), F(r + offsetX), F(b + offsetY),
                 thumbHovered ? thumbHoverColor.get() : thumbColor.get());
  DrawThumbOutline(l + offsetX, t + offsetY, r + offsetX, b + offsetY);
  widgets::Outline(rend, rx1 + offsetX, ry1 + offsetY, rx2 + offsetX, ry2 + offsetY,
                   focused ? focusBorderColor.get() : borderColor.get(), borderWidth);
  if (depth) glEnable(GL_DEPTH_TEST);
}

void GLScrollBarBase::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, borderWidth, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}

bool GLScrollBarBase::WheelOver(bool inside, int& direction) const {
  const Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m || !inside) return false;
  direction = 0;
  if (m->buttons[3] && !m->prevButtons[3]) direction += 1;
  if (m->buttons[4] && !m->prevButtons[4]) direction -= 1;
  return direction != 0;
}

// Vertical.

void GLScrollBarV::GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  const double l = std::min(x1, x2), r = std::max(x1, x2), t = std::max(y1, y2), b = std::min(y1, y2);
  const double ix = 6 / W, iy = 6 / H;
  tx1 = l + ix;
  tx2 = r - ix;
  if (!(tx2 > tx1)) {
    tx1 = l;
    tx2 = r;
  }
  ty1 = t - iy;
  ty2 = b + iy;
  if (!(ty1 > ty2)) {
    ty1 = t;
    ty2 = b;
  }
}

void GLScrollBarV::GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  double l, t, r, b;
  GetTrackRect(l, t, r, b);
  const double trackH = t - b;
  const double len = std::min(std::max(18.0 / widgets::ScreenH(*this), thumbFraction * trackH), trackH);
  tx1 = l;
  tx2 = r;
  ty2 = b + (trackH - len) * position;
  ty1 = ty2 + len;
}

void GLScrollBarV::MouseProcessing() {
  if (!active || !visible) return;
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  ClampValues();
  if (dragging) o->inputConsumed = true;
  double dx, dy;
  GetParentDragOffset(dx, dy);
  double tl, tt, tr, tb, hl, ht, hr, hb;
  GetTrackRect(tl, tt, tr, tb);
  GetThumbRect(hl, ht, hr, hb);
  tt += dy;
  tb += dy;
  hl += dx;
  hr += dx;
  ht += dy;
  hb += dy;
  double sl, st, sr, sb;
  GetScreenRect(sl, st, sr, sb);
  const double px = m->posX, py = m->posY;
  const bool held = m->buttons[0];
  const bool pressEdge = held && !m->prevButtons[0];
  const bool releaseEdge = !held && m->prevButtons[0];
  const bool inside = Inside(px, py, sl, st, sr, sb);
  thumbHovered = Inside(px, py, hl, ht, hr, hb);
  if (pressEdge && inside) {
    o->inputConsumed = true;
    focused = true;
    if (thumbHovered) {
      dragging = true;
      grabOffset = py - hb;
    } else {
      position += py > (ht + hb) / 2 ? pageStep : -pageStep;
      ClampValues();
    }
  }
  int wheel = 0;
  if (!dragging && WheelOver(inside, wheel)) {
    position += wheel * pageStep;
    ClampValues();
    o->inputConsumed = true;
  }
  if (releaseEdge) dragging = false;
  if (dragging && held) {
    const double len = ht - hb;
    const double free = (tt - tb) - len;
    if (free > 0) {
      const double y = std::max(tb, py - grabOffset);
      position = (std::min(tt - len, y) - tb) / free;
    } else {
      position = 0.0;
    }
    ClampValues();
  }
  pressed = held && (inside || dragging);
  if (!held) dragging = pressed = false;
}

// Horizontal.

void GLScrollBarH::GetTrackRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  const double l = std::min(x1, x2), r = std::max(x1, x2), t = std::max(y1, y2), b = std::min(y1, y2);
  const double ix = 6 / W, iy = 1 / H;
  tx1 = l + ix;
  tx2 = r - ix;
  if (!(tx2 > tx1)) {
    tx1 = l;
    tx2 = r;
  }
  ty1 = t - iy;
  ty2 = b + iy;
  if (!(ty1 > ty2)) {
    ty1 = t;
    ty2 = b;
  }
}

void GLScrollBarH::GetThumbRect(double& tx1, double& ty1, double& tx2, double& ty2) const {
  double l, t, r, b;
  GetTrackRect(l, t, r, b);
  const double trackW = r - l;
  const double len = std::min(std::max(18.0 / widgets::ScreenW(*this), thumbFraction * trackW), trackW);
  ty1 = t;
  ty2 = b;
  tx1 = l + (trackW - len) * position;
  tx2 = tx1 + len;
}

void GLScrollBarH::DrawThumbOutline(double l, double t, double r, double b) {
  static const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
  widgets::Outline(widgets::RendererOf(*this), l, t, r, b, &kWhite, 2.0);
}

void GLScrollBarH::MouseProcessing() {
  if (!active || !visible) return;
  if (!(x2 > x1 && y1 > y2)) {
    dragging = thumbHovered = pressed = false;
    return;
  }
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  ClampValues();
  const double start = position;
  if (dragging) o->inputConsumed = true;
  double dx, dy;
  GetParentDragOffset(dx, dy);
  double hl, ht, hr, hb;
  GetThumbRect(hl, ht, hr, hb);
  hl += dx;
  hr += dx;
  ht += dy;
  hb += dy;
  double sl, st, sr, sb;
  GetScreenRect(sl, st, sr, sb);
  const double sw = sr - sl;
  const double len = hr - hl;
  const double px = m->posX, py = m->posY;
  const bool held = m->buttons[0];
  const bool pressEdge = held && !m->prevButtons[0];
  const bool releaseEdge = !held && m->prevButtons[0];
  const bool inside = Inside(px, py, sl, st, sr, sb);
  thumbHovered = Inside(px, py, hl, ht, hr, hb);
  if (pressEdge && inside) {
    o->inputConsumed = true;
    focused = true;
    if (thumbHovered) {
      dragging = true;
      grabOffset = px - hl;
      widgets::Invoke(onDragStart, position);
    } else if (sw > len) {
      const double left = std::clamp(px - len / 2, sl, sr - len);
      position = (left - sl) / (sw - len);
      ClampValues();
      dragging = true;
      grabOffset = px - left;
      widgets::Invoke(onDragStart, position);
    }
  }
  int wheel = 0;
  if (!dragging && WheelOver(inside, wheel)) {
    position -= wheel * pageStep;
    ClampValues();
    o->inputConsumed = true;
  }
  if (releaseEdge && dragging) {
    dragging = false;
    widgets::Invoke(onDragEnd, position);
  }
  if (dragging && held) {
    if (sw - len > 0) {
      const double x = std::max(sl, px - grabOffset);
      position = (std::min(sr - len, x) - sl) / (sw - len);
    } else {
      position = 0.0;
    }
    ClampValues();
  }
  pressed = held && (inside || dragging);
  if (!held) dragging = pressed = false;
  if (std::fabs(position - start) > 1e-12) widgets::Invoke(onChange, position);
}
