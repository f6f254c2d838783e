// Drawing the top panel: its frame, the memory, frame-rate and CPU meters,
// the start button, the task buttons, the clock and the open start menu.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/render/rend.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/gl_state_scope.h"
#include "framework/windows/ostrel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

const GLColor kGold(0.82f, 0.78f, 0.24f, 1.0f);

PanelRect Inset(const PanelRect& r, double by) { return {r.x1 + by, r.y1 + by, r.x2 - by, r.y2 - by}; }

// The six-sector HSV rule at saturation 0.8 and value 0.96.
GLColor CoreColour(double hue) {
  const double h = (hue - std::floor(hue)) * 6.0;
  const double c = 0.768, m = 0.192;
  const double x = c * (1.0 - std::fabs(std::fmod(h, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return GLColor(static_cast<float>(r + m), static_cast<float>(g + m), static_cast<float>(b + m), 1.0f);
}

}  // namespace

void Ostrel::DrawPanelMeters(const PanelPainter& paint, const TopPanelLayout& layout) {
  const TopPanelMetrics& m = paint.Metrics();
  const int s = m.smallTextSize;

  if (!layout.memoryArea.IsZero()) {
    const PanelRect in = Inset(layout.memoryArea, m.areaInset);
    const double ih = std::max(in.y2 - in.y1, 1.0);
    const int u = UIScale::ScalePxUnzoomed((s < 12 ? 11 : s) + 4, 12, 48);
    const double w3 = m.TextWidth(3, s), w4 = m.TextWidth(4, u);
    const double iw = std::max(in.x2 - in.x1, 1.0);
    const double q = std::min(std::max(iw - std::max(w3, w4) - 8.0, 20.0), ih);
    const double d = std::min(iw, q);
    if (d > 0.0) {
      const bool valid = HasMemoryUsage();
      const double f = valid ? std::clamp(static_cast<double>(GetMemoryUsage()), 0.0, 1.0) : 0.0;
      const double cx = in.x1 + d / 2.0, cy = in.y1 + ih / 2.0, radius = d / 2.0;
      paint.FillPixelDisc(cx, cy, radius, GLColor(0.1f, 0.13f, 0.17f, 0.96f));
      const GLColor fill(0.18f, 0.82f, 0.5f, 0.98f);
      if (f >= 0.999)
        paint.FillPixelDisc(cx, cy, radius, fill);
      else if (f > 0.0)
        paint.FillPixelPie(cx, cy, radius, -kPi / 2.0, 2.0 * kPi * f, fill);
      paint.StrokePixelCircle(cx, cy, radius, GLColor(0.56f, 0.86f, 0.74f, 1.0f));
      const PanelRect text{cx + radius + 8.0, in.y1, in.x2, in.y2};
      if (text.x2 > text.x1 && text.y2 > text.y1) {
        char percent[32];
        if (valid)
          std::snprintf(percent, sizeof percent, "%.0f%%", f * 100.0);
        else
          std::snprintf(percent, sizeof percent, "--%%");
        if (m.rows < 2 || ih < 42.0) {
          paint.TextCentred(std::string("MEM ") + percent, text, s, GLColor(0.9f, 0.97f, 0.94f, 1.0f));
        } else {
          const double split = in.y1 + 0.56 * (in.y2 - in.y1);
          paint.TextCentred("MEM", {text.x1, split, text.x2, text.y2}, s, GLColor(0.72f, 0.92f, 0.84f, 1.0f));
          paint.TextCentred(percent, {text.x1, text.y1, text.x2, split}, u, GLColor(0.94f, 0.99f, 0.96f, 1.0f));
        }
      }
    }
  }

  if (!layout.fpsArea.IsZero()) {
    char fps[32];
    std::snprintf(fps, sizeof fps, "%.1f", SampleFps());
    const PanelRect in = Inset(layout.fpsArea, m.areaInset);
    const double split = in.y1 + std::max(in.y2 - in.y1, 1.0) * (m.rows < 2 ? 0.54 : 0.48);
    paint.TextCentred("FPS", {in.x1, split, in.x2, in.y2}, s, GLColor(0.74f, 0.95f, 0.78f, 1.0f));
    paint.TextCentred(fps, {in.x1, in.y1, in.x2, split}, UIScale::ScalePxUnzoomed(s < 13 ? 9 : s - 3, 8, 40),
                      GLColor(0.95f, 0.99f, 0.96f, 1.0f));
  }

  if (!layout.cpuArea.IsZero()) {
    const PanelRect in = Inset(layout.cpuArea, m.areaInset);
    const unsigned n = GetCpuCount();
    const double iw = std::max(in.x2 - in.x1, 1.0), ih = std::max(in.y2 - in.y1, 1.0);
    if (n > 0 && in.x2 > in.x1 && in.y2 > in.y1) {
      double gap = n == 1 ? 0.0 : std::min(std::max(iw / (4.0 * n), 0.0), 2.0);
      double bw = (iw - (n - 1.0) * gap) / n;
      if (bw < 1.0) {
        bw = iw / n;
        gap = 0.0;
      }
      for (unsigned i = 0; i < n; ++i) {
        const double x = in.x1 + i * (bw + gap), xr = std::min(x + bw, in.x2);
        if (x >= xr) continue;
        paint.Fill({x, in.y1, xr, in.y2}, GLColor(0.05f, 0.07f, 0.11f, 0.92f));
        GLColor colour = CoreColour(n == 1 ? 0.0 : static_cast<double>(i) / (n - 1.0));
        const double usage = GetCpuUsage(i);
        if (usage * ih > 0.0) {
          colour.a = 0.98f;
          paint.Fill({x, in.y1, xr, std::min(in.y1 + usage * ih, in.y2)}, colour);
        }
        const GLColor cap(std::min(colour.r + 0.15f, 1.0f), std::min(colour.g + 0.15f, 1.0f),
                          std::min(colour.b + 0.15f, 1.0f), 0.55f);
        paint.Fill({x, in.y2 - std::min(ih, 2.0), xr, in.y2}, cap);
      }
    }
  }
}

namespace {

// The panel's frame and the frames of its meter and clock areas.
void DrawPanelFrames(const PanelPainter& paint, const TopPanelLayout& layout) {
  paint.Fill(layout.panel, GLColor(0.06f, 0.08f, 0.12f, 0.96f));
  paint.Fill({layout.panel.x1, layout.panel.y1, layout.panel.x2, layout.panel.y1 + 4.0}, kGold);
  paint.Outline(layout.panel, kGold);
  struct Area {
    const PanelRect& rect;
    GLColor fill;
    GLColor outline;
  };
  const Area areas[] = {
      {layout.memoryArea, {0.08f, 0.12f, 0.14f, 0.98f}, {0.42f, 0.7f, 0.64f, 1.0f}},
      {layout.fpsArea, {0.08f, 0.12f, 0.1f, 0.98f}, {0.44f, 0.74f, 0.48f, 1.0f}},
      {layout.cpuArea, {0.08f, 0.1f, 0.16f, 0.98f}, {0.54f, 0.6f, 0.76f, 1.0f}},
  };
  for (const Area& area : areas) {
    if (area.rect.IsZero()) continue;
    paint.Fill(area.rect, area.fill);
    paint.Outline(area.rect, area.outline);
  }
  paint.Fill(layout.clockArea, GLColor(0.015f, 0.02f, 0.028f, 0.98f));
  paint.Outline(layout.clockArea, kGold);
}

// The start button and the task buttons, lit under the pointer (px, py).
void DrawPanelButtons(const Ostrel& o, const PanelPainter& paint, const TopPanelLayout& layout, double px, double py) {
  const TopPanelMetrics& m = paint.Metrics();
  const bool menuOpen = o.TopPanel().startMenuOpen;
  const bool overStart = layout.startButton.Contains(px, py);
  GLColor startFill = menuOpen    ? GLColor(0.12f, 0.34f, 0.2f, 1.0f)
                      : overStart ? GLColor(0.13f, 0.32f, 0.19f, 1.0f)
                                  : GLColor(0.08f, 0.26f, 0.14f, 1.0f);
  paint.Fill(layout.startButton, startFill);
  paint.Outline(layout.startButton,
                overStart || menuOpen ? GLColor(0.94f, 1.0f, 0.64f, 1.0f) : GLColor(0.7f, 0.9f, 0.5f, 1.0f));
  paint.TextCentred("Start", layout.startButton, m.smallTextSize, GLColor(0.95f, 1.0f, 0.92f, 1.0f));

  for (const auto* list : {&layout.firstRowButtons, &layout.moreRowButtons}) {
    for (const TopPanelButton& button : *list) {
      const GLWindow* window = o.FindWindow(button.windowId);
      GLColor fill(0.14f, 0.18f, 0.26f, 1.0f), outline(0.5f, 0.58f, 0.74f, 1.0f);
      if (window && window->focused && window->active && window->visible && !window->iconified) {
        fill = GLColor(0.18f, 0.22f, 0.1f, 1.0f);
        outline = GLColor(1.0f, 0.94f, 0.32f, 1.0f);
      } else if (window && (!window->active || !window->visible || window->iconified)) {
        fill = GLColor(0.18f, 0.14f, 0.08f, 1.0f);
        outline = GLColor(0.84f, 0.73f, 0.26f, 1.0f);
      }
      if (button.rect.Contains(px, py)) {
        fill.r += 0.08f;
        fill.g += 0.08f;
        fill.b += 0.08f;
      }
      paint.Fill(button.rect, fill);
      paint.Outline(button.rect, outline);
      paint.TextCentred(button.label, button.rect, m.smallTextSize, GLColor(0.95f, 0.97f, 1.0f, 1.0f));
    }
  }
}

// The clock: the time alone on one row; below it the date on more rows, as a
// seven-segment figure from three rows up.
void DrawPanelClock(const PanelPainter& paint, const PanelRect& k) {
  const TopPanelMetrics& m = paint.Metrics();
  const GLColor clockColour(0.99f, 0.92f, 0.24f, 1.0f);
  const std::string time = FormatClockTime();
  if (m.rows < 2) {
    const int size = FitTextSize(time, k, m.timeTextSize, UIScale::ScalePxUnzoomed(12, 10, 28), 10, 4, m);
    paint.TextCentred(time, k, size, clockColour, -7.0, -2.0);
    return;
  }
  const double split = k.y1 + (k.y2 - k.y1) * (m.rows == 2 ? 0.43 : 0.34);
  const PanelRect upper{k.x1, split, k.x2, k.y2 - 2.0};
  if (m.rows == 2) {
    const int size = FitTextSize(time, upper, m.timeTextSize, UIScale::ScalePxUnzoomed(11, 9, 24), 10, 3, m);
    paint.TextCentred(time, upper, size, clockColour, -7.0, -2.0);
  } else {
    paint.DrawSevenSegmentClock(time, upper);
  }
  const std::string date = FormatClockDate();
  const PanelRect lower{k.x1, k.y1 + 2.0, k.x2, split};
  const int size = FitTextSize(date, lower, m.dateTextSize, UIScale::ScalePxUnzoomed(9, 8, 18), 10, 2, m);
  paint.TextCentred(date, lower, size, clockColour, -7.0, 0.0);
}

// The open start menu, its entry under the pointer lit.
void DrawStartMenu(const PanelPainter& paint, const TopPanelLayout& layout, double px, double py) {
  paint.Fill(layout.menu, GLColor(0.07f, 0.09f, 0.13f, 0.98f));
  paint.Outline(layout.menu, kGold);
  for (const PanelMenuEntry& entry : layout.menuEntries) {
    const PanelRect& r = entry.rect;
    if (entry.item.separator) {
      const double y = (r.y1 + r.y2) / 2.0;
      paint.Line(r.x1, y, r.x2, y, GLColor(0.36f, 0.42f, 0.56f, 0.95f));
      continue;
    }
    const bool over = r.Contains(px, py);
    paint.Fill(r, over ? GLColor(0.18f, 0.24f, 0.34f, 1.0f) : GLColor(0.11f, 0.14f, 0.18f, 1.0f));
    paint.Outline(r, over ? GLColor(0.92f, 0.9f, 0.28f, 1.0f) : GLColor(0.48f, 0.56f, 0.72f, 1.0f));
    paint.TextLeft(entry.item.label, r.x1 + 8.0, r, paint.Metrics().menuTextSize, GLColor(0.96f, 0.97f, 1.0f, 1.0f));
  }
}

}  // namespace

void Ostrel::DrawTopPanel() {
  Rend* rend = services_.rend;
  if (!services_.core || !topPanel_.shown || !rend || !rend->Font || !services_.sdl || !services_.sdl->window) return;
  UpdateCpuUsage();
  UpdateMemoryUsage();
  // The meters are sampled at most every 180 ms.
  rend->RedrawInMs(180);
  const TopPanelLayout layout = BuildTopPanelLayout(topPanel_.startMenuOpen);
  const TopPanelMetrics m = PanelMetrics();
  const PanelPainter paint(rend, m);
  double px = 0.0, py = -1.0;
  if (services_.mouse) {
    px = services_.mouse->x;
    py = std::max(m.screenHeight - services_.mouse->y, 0.0);
  }
  OverlayGLState state(true);
  DrawPanelFrames(paint, layout);
  DrawPanelMeters(paint, layout);
  DrawPanelButtons(*this, paint, layout, px, py);
  DrawPanelClock(paint, layout.clockArea);
  if (topPanel_.startMenuOpen) DrawStartMenu(paint, layout, px, py);
}
