// A window's geometry: border, title bar and its buttons, client area, child
// rects, footer strip, minimum size, maximizing.
#include <algorithm>
#include <cmath>

#include "framework/render/ui_scale.h"
#include "framework/windows/gl_window.h"
#include "framework/windows/ostrel.h"

// Turns a window's corners, pixel sizes and flags into the rectangles for its title buttons,
// client area, widgets and footer, and moves the corners when the window is maximized, restored or
// too small. Corners lie on a screen that runs from -1 to 1 with y pointing up, so y1 is the top,
// y2 the bottom, and one pixel is 2 divided by the screen size. Widget rects build on the client
// rect, which in turn builds on the border, title bar and footer.
double GLWindow::GetBorderPx() const { return UIScale::ZoomValue(borderWidth, 1, 256); }

double GLWindow::GetBorderInsetX() const { return GetBorderPx() * 0.5 / ScreenWidth(); }

double GLWindow::GetBorderInsetY() const { return GetBorderPx() * 0.5 / ScreenHeight(); }

double GLWindow::GetMinWidthNdc() const { return 2.0 / ScreenWidth() * std::max(minWidth, 0.0); }

double GLWindow::GetMinHeightNdc() const { return 2.0 / ScreenHeight() * std::max(minHeight, 0.0); }

double GLWindow::GetResizeGripPx() const { return UIScale::ZoomValue(resizeGrip, 2, 128); }

double GLWindow::GetTitleBarHeight() const {
  // Capped at 45% of the window's height so a high zoom cannot let the strip swallow a low window:
  // 0.06 at zoom 1.5 asks for 0.09, but a window 0.1 high gets 0.045.
  const double t = std::min(std::max(titleHeight, 0.0) * UIScale::GetZoom(), std::max(0.45 * std::fabs(y1 - y2), 0.0));
  return t < 0.0 ? 0.0 : t;
}

double GLWindow::GetFooterHeight() const {
  if (!footerOn) return 0.0;
  return 2.0 / ScreenHeight() * UIScale::ZoomValue(std::max(footerHeight, 0.0), 0, 512);
}

double GLWindow::GetFooterOutlinePx() const { return UIScale::ZoomValue(footerOutlineWidth, 1, 128); }

double GLWindow::GetFooterPaddingPx() const { return UIScale::ZoomValue(footerPadding, 0, 256); }

bool GLWindow::GetChromeButtonRect(int button, double& bx1, double& by1, double& bx2, double& by2) const {
  if (!titleBar || !visible) return false;
  const double t = GetTitleBarHeight();
  if (t <= 0.0) return false;
  int slot = 0;
  switch (button) {
    case ChromeClose: slot = 0; break;
    case ChromeWindowed: slot = 1; break;
    case ChromeMaximize: slot = 2; break;
    default: return false;
  }
  const double ix = GetBorderInsetX();
  const double iy = GetBorderInsetY();
  // Slots count from the right in steps of 0.56 t, a hair more than the 0.55 t width, so
  // neighbours do not overlap: with t = 0.1 slot 0 spans 0.018 to 0.073 from the inset edge and
  // slot 1 starts at 0.074.
  bx2 = x2 - ix - (0.18 + 0.56 * slot) * t;
  bx1 = bx2 - 0.55 * t;
  by1 = y1 - iy - 0.18 * t;
  by2 = y1 - iy - t + 0.18 * t;
  return true;
}

void GLWindow::GetClientRect(double& cx1, double& cy1, double& cx2, double& cy2) const {
  const double bx = bordered ? GetBorderInsetX() : 0.0;
  const double by = bordered ? GetBorderInsetY() : 0.0;
  cx1 = x1 + bx;
  cx2 = x2 - bx;
  cy1 = y1 - (titleBar ? GetTitleBarHeight() : by);
  cy2 = y2 + by + GetFooterHeight();
}

void GLWindow::GetChildRect(const GLChildWindow* child, double& cx1, double& cy1, double& cx2, double& cy2) const {
  if (!child) {
    cx1 = cy1 = cx2 = cy2 = 0.0;
    return;
  }
  double l, t, r, b;
  GetClientRect(l, t, r, b);
  cx1 = l + child->sx1 * (r - l);
  // b lies below t, so b - t is negative and a growing sy runs downwards: from 0.8 to -0.2, sy1 =
  // 0.25 gives 0.55.
  cy1 = t + child->sy1 * (b - t);
  cx2 = l + child->sx2 * (r - l);
  cy2 = t + child->sy2 * (b - t);
}

bool GLWindow::GetFooterRect(double& fx1, double& fy1, double& fx2, double& fy2) const {
  if (!footerOn || iconified) return false;
  const double f = GetFooterHeight();
  if (f <= 0.0) return false;
  const double ix = GetBorderInsetX();
  const double iy = GetBorderInsetY();
  fx1 = x1 + ix;
  fx2 = x2 - ix;
  fy2 = y2 + iy;
  fy1 = fy2 + f;
  return fx2 > fx1 && fy1 > fy2;
}

void GLWindow::GetVisibleRect(double& vx1, double& vy1, double& vx2, double& vy2) const {
  vx1 = x1;
  vy1 = y1;
  vx2 = x2;
  vy2 = iconified ? y1 - GetTitleBarHeight() - GetBorderPx() / ScreenHeight() : y2;
}

void GLWindow::SetMaximized(bool on) {
  if (on) {
    // A second call while maximized must not store the maximized rect, or the size to restore
    // would be lost.
    if (!maximized) SetWindowedRect(x1, y1, x2, y2);
    const double w = ScreenWidth();
    const double h = ScreenHeight();
    const double m = UIScale::Clamp(8, 4, 24);
    const double top = manager ? manager->TopPanelHeightPx() : 0.0;
    const double s = UIScale::Clamp(std::max(manager ? manager->StatusBar().height : 69.0, 44.0), 44.0, 256.0);
    x1 = -1.0 + 2.0 * m / w;
    y1 = 1.0 - 2.0 * (top + m) / h;
    x2 = 1.0 - 2.0 * m / w;
    y2 = -1.0 + 2.0 * (s + m) / h;
    maximized = true;
    iconified = false;
    return;
  }
  if (maximized && hasWindowedRect) {
    x1 = windowedX1;
    y1 = windowedY1;
    x2 = windowedX2;
    y2 = windowedY2;
    // The minimum is in pixels, so the saved rect may be too small for the screen's present size.
    EnforceMinimumSize();
  }
  maximized = false;
}

void GLWindow::SetWindowedRect(double left, double top, double right, double bottom) {
  windowedX1 = left;
  windowedY1 = top;
  windowedX2 = right;
  windowedY2 = bottom;
  hasWindowedRect = true;
}

void GLWindow::GetWindowedRect(double& left, double& top, double& right, double& bottom) const {
  left = windowedX1;
  top = windowedY1;
  right = windowedX2;
  bottom = windowedY2;
}

void GLWindow::EnforceMinimumSize() {
  const double mw = GetMinWidthNdc();
  const double mh = GetMinHeightNdc();
  const double w = std::fabs(x1 - x2);
  const double h = std::fabs(y1 - y2);
  if (w >= mw && h >= mh) return;
  // Grows around the centre and keeps a side that is already long enough: width 0.2 with minimum
  // 0.3 about 0.5 becomes 0.35 to 0.65.
  const double cx = (x1 + x2) / 2.0;
  const double cy = (y1 + y2) / 2.0;
  const double hx = std::max(mw, w) / 2.0;
  const double hy = std::max(mh, h) / 2.0;
  x1 = cx - hx;
  y1 = cy + hy;
  x2 = cx + hx;
  y2 = cy - hy;
}
