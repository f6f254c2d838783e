// The window manager's side of compositing: the layers the renderer culls and
// draws, the culled ids it reports back, and the occlusion query of widgets.
#include <algorithm>

#include "framework/core/core.h"
#include "framework/render/window_compositing.h"
#include "framework/windows/ostrel.h"

namespace {

// Works out which windows cover what on screen, walking zOrder from its front entry, the topmost
// window, to the back. CollectCompositeLayers lists the shown windows for the renderer and
// DrawWindowLayer draws one of them by id, while IsRectOccluded answers for a single rectangle.
// Both calculations place a window by its corners, border insets, desktop pan and move offset, so
// they have to stay in step.
bool Occludes(const GLWindow& w) { return w.opaque || (w.backgroundColor && w.backgroundColor->a >= 0.95f); }

}  // namespace

bool Ostrel::CollectCompositeLayers(std::vector<CompositeLayer>& frontToBack) const {
  frontToBack.clear();
  frontToBack.reserve(zOrder.size());
  for (const int id : zOrder) {
    const GLWindow* w = FindWindow(id);
    if (!w || !w->visible || w->iconified) continue;
    CompositeLayer layer;
    layer.id = id;
    if (w->beingMoved) {
      layer.offsetX = drag_.moveOffsetX;
      layer.offsetY = drag_.moveOffsetY;
    }
    const double ox = view_.panX + layer.offsetX;
    const double oy = view_.panY + layer.offsetY;
    const double ix = w->GetBorderInsetX();
    const double iy = w->GetBorderInsetY();
    layer.screen = {w->x1 - ix + ox, w->y1 + iy + oy, w->x2 + ix + ox, w->y2 - iy + oy};
    layer.occludes = Occludes(*w);
    layer.exempt = w->focused || w->beingMoved || (pointer_.overCurrentWindow && pointer_.currentWindowId == id);
    // This points into the window itself, so the list must not be used once that window is gone.
    layer.name = &w->name;
    frontToBack.push_back(layer);
  }
  return culling_.on;
}

void Ostrel::DrawWindowLayer(int id, double offsetX, double offsetY) {
  if (GLWindow* window = FindWindow(id)) window->Draw(offsetX, offsetY);
}

bool Ostrel::IsRectOccluded(int id, double x1, double y1, double x2, double y2, bool strict) const {
  if (!culling_.on) return false;
  const ScreenRect query{x1, y1, x2, y2};
  const double area = query.Area();
  // An empty rectangle counts as hidden, which also keeps the division at the end away from zero.
  if (area <= 1e-9) return true;
  std::vector<ScreenRect> occluders;
  for (const int other : zOrder) {
    if (other == id) break;
    const GLWindow* w = FindWindow(other);
    if (!w || !w->visible || w->iconified || !Occludes(*w)) continue;
    double ox = view_.panX;
    double oy = view_.panY;
    if (drag_.mode == MoveWindow && drag_.windowId == other && w->beingMoved) {
      ox += drag_.moveOffsetX;
      oy += drag_.moveOffsetY;
    }
    const double ix = w->GetBorderInsetX();
    const double iy = w->GetBorderInsetY();
    occluders.push_back({w->x1 - ix + ox, w->y1 + iy + oy, w->x2 + ix + ox, w->y2 - iy + oy});
  }
  if (occluders.empty()) return false;
  // With an area of 0.2 and 0.03 left uncovered the share is 0.15: occluded normally, but not when
  // strict.
  return UncoveredArea(query, occluders) / area <= (strict ? 0.06 : 0.25);
}
