// The UI zoom step and the layout scaling that goes with it, the reset of pan
// and zoom, the transform-edit switch, the pointer's window area.
#include <algorithm>
#include <cmath>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/core/paths.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"

// Changes the UI zoom and keeps the window layout in step with it. StepUiZoom and ResetPanZoom
// pass ScaleWindowLayout the ratio of new to old zoom and then store the new zoom; doing one
// without the other would leave the rects at the wrong scale. The remaining methods set the pan
// and the transform-edit switch, and test whether the pointer is over a window between the status
// bar and the top panel.
bool Ostrel::StepUiZoom(int step) {
  if (step != 3 && step != 4) return false;
  const double old = UIScale::GetZoom();
  const double wanted = std::clamp(old + (step == 3 ? 0.1 : -0.1), 0.2, 3.0);
  // At the limit the clamp gives the old value back, so step 3 at zoom 3.0 returns false and
  // changes nothing.
  if (std::fabs(wanted - old) < 1e-9) return false;
  ScaleWindowLayout(wanted / std::max(old, 0.0001));
  UIScale::SetZoom(wanted);
  CorePrint("Ostrel UI zoom: %.2f\n", UIScale::GetZoom());
  return true;
}

void Ostrel::ScaleWindowLayout(double factor) {
  if (factor <= 0.0 || std::fabs(factor - 1.0) < 1e-9) return;
  for (auto& [id, window] : windows) {
    if (!window) continue;
    GLWindow& w = *window;
    const double cx = (w.x1 + w.x2) / 2.0 * factor;
    const double cy = (w.y1 + w.y2) / 2.0 * factor;
    // Position and size both scale about the origin: x from 0.2 to 0.6 by 1.5 becomes 0.3 to 0.9.
    // A window that would fall below its minimum grows about its centre instead, so scaling back
    // does not always restore it.
    const double hx = std::max(std::fabs(w.x1 - w.x2) / 2.0 * factor, w.GetMinWidthNdc() / 2.0);
    const double hy = std::max(std::fabs(w.y1 - w.y2) / 2.0 * factor, w.GetMinHeightNdc() / 2.0);
    w.x1 = cx - hx;
    w.y1 = cy + hy;
    w.x2 = cx + hx;
    w.y2 = cy - hy;
  }
  view_.panX *= factor;
  view_.panY *= factor;
}

void Ostrel::SetPan(double x, double y) {
  view_.panX = x;
  view_.panY = y;
}

bool Ostrel::ResetPanZoom() {
  const double zoom = UIScale::GetZoom();
  if (zoom > 0.0 && std::fabs(zoom - 1.0) > 1e-9) {
    ScaleWindowLayout(1.0 / zoom);
    UIScale::SetZoom(1.0);
  }
  drag_.mode = DragNone;
  drag_.startPxX = drag_.startPxY = 0.0;
  drag_.panAtStartX = drag_.panAtStartY = 0.0;
  // Zeroed after the scaling, with the drag ended first so it cannot carry on from the old pan.
  view_.panX = view_.panY = 0.0;
  if (pointer_.cursorKind != 0) {
    if (services_.sdl) services_.sdl->SetCursor(0);
    pointer_.cursorKind = 0;
  }
  CorePrint("Ostrel global pan/zoom reset\n");
  PushNotification(NotifyInfo, "Global Pan", "Reset to zero and zoom 100%", 1800);
  // The result is that of the save, not of the reset, which has already happened.
  return SaveWindowState(Paths::GetWindowStateFile());
}

void Ostrel::SetTransformEditMode(bool on, bool save) {
  if (on == view_.transformEdit) return;
  view_.transformEdit = on;
  PushNotification(NotifyInfo, "Transform Mode", on ? "Enabled" : "Disabled", 1600);
  if (save) SaveWindowState(Paths::GetWindowStateFile());
}

bool Ostrel::IsPointerOverWindowArea() const {
  if (!services_.sdl || !services_.mouse) return false;
  const Mouse& mouse = *services_.mouse;
  const int width = ScreenWidth();
  const int height = ScreenHeight();
  if (mouse.x < 0 || mouse.x > width) return false;
  // Pixels up from the bottom edge; a pointer below the screen gives 0 and fails the status-bar
  // test.
  const double above = std::max(height - mouse.y, 0);
  if (above > height) return false;
  if (above >= height - TopPanelHeightPx()) return false;
  if (above <= UIScale::Clamp(std::max(statusBar_.height, 44.0), 44.0, 256.0)) return false;
  for (const int id : zOrder) {
    if (IsPointInWindow(FindWindow(id), mouse.posX, mouse.posY)) return true;
  }
  return false;
}

double Ostrel::TopPanelHeightPx() const {
  if (!topPanel_.shown) return 0.0;
  int rows = topPanel_.rows;
  if (rows == 0) rows = 1;
  if (static_cast<unsigned>(rows) > 6u) rows = 6;
  // One row gives 28 + 8 + 14 + 0 = 50 pixels, two give 56 + 8 + 14 + 6 = 84.
  return rows * 28.0 + 2 * 4.0 + 2 * 7.0 + (rows - 1) * 6.0;
}
