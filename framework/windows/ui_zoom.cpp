// The UI zoom step and the layout scaling that goes with it.
#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"

// Step 3 zooms in and 4 out, by 0.1 within 0.2..3.0. At a limit nothing changes and the result is
// false.
bool Ostrel::StepUiZoom(int step) {
  if (step != 3 && step != 4) return false;
  const double old = UIScale::GetZoom();
  const double wanted = std::clamp(old + (step == 3 ? 0.1 : -0.1), 0.2, 3.0);
  if (std::fabs(wanted - old) < 1e-9) return false;
  // The factor uses the clamped zoom, so layout and zoom change by the same ratio: 2.95 goes to
  // 3.0 and scales by about 1.017.
  ScaleWindowLayout(wanted / std::max(old, 0.0001));
  UIScale::SetZoom(wanted);
  CorePrint("Ostrel UI zoom: %.2f\n", UIScale::GetZoom());
  return true;
}

// Scales centres as well as sizes, so windows spread out from the coordinate origin or draw in
// towards it, and the desktop pan follows.
void Ostrel::ScaleWindowLayout(double factor) {
  if (factor <= 0.0 || std::fabs(factor - 1.0) < 1e-9) return;
  const double width = g_core && g_core->sdl ? std::max(g_core->sdl->width, 1) : 1;
  const double height = g_core && g_core->sdl ? std::max(g_core->sdl->height, 1) : 1;
  for (auto& [id, window] : windows) {
    if (!window) continue;
    GLWindow& w = *window;
    const double cx = (w.x1 + w.x2) / 2.0 * factor;
    const double cy = (w.y1 + w.y2) / 2.0 * factor;
    // minWidth is in pixels while hx is half a width where the screen spans 2, so 200 pixels on a
    // screen 1000 wide make 0.2. A window held at its minimum keeps its scaled centre.
    const double hx = std::max(std::fabs(w.x1 - w.x2) / 2.0 * factor, w.minWidth / width);
    const double hy = std::max(std::fabs(w.y1 - w.y2) / 2.0 * factor, w.minHeight / height);
    w.x1 = cx - hx;
    w.y1 = cy + hy;
    w.x2 = cx + hx;
    w.y2 = cy - hy;
  }
  globalPanX *= factor;
  globalPanY *= factor;
}

// Three rows give 84 + 8 + 14 + 12 = 118. The numbers repeat the rowHeight, outerMargin, edge and
// rowGap defaults of TopPanelMetrics and must change with them.
double Ostrel::TopPanelHeightPx() const {
  if (!topPanelShown) return 0.0;
  int rows = topPanelRows;
  if (rows == 0) rows = 1;
  if (static_cast<unsigned>(rows) > 6u) rows = 6;
  return rows * 28.0 + 2 * 4.0 + 2 * 7.0 + (rows - 1) * 6.0;
}
