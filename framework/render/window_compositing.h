#pragma once
// What the compositing pass knows of the windows it puts on screen, and the
// rectangle arithmetic of occlusion: how much of a rect the rects in front of
// it leave uncovered. The window manager fills the layers; the renderer culls
// and draws them (Rend::DrawWindows).

#include <string>
#include <vector>

// A rect on screen in NDC with y up: left < right and bottom < top when not empty.
struct ScreenRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
  // 0 for an empty rect.
  double Area() const;
};

// The area of `rect` that the occluders, taken in order, leave uncovered:
// each overlap is cut out, leaving up to four strips (above and below at full
// width, left and right between them).
double UncoveredArea(const ScreenRect& rect, const std::vector<ScreenRect>& occluders);

// One window as the pass sees it.
struct CompositeLayer {
  int id = 0;
  // Rect widened by the border insets, with the pan and any move offset.
  ScreenRect screen;
  // Hides the layers behind it (opaque, or a background alpha of at least 0.95).
  bool occludes = false;
  // Kept when mostly covered: focused, being moved, or under the pointer.
  bool exempt = false;
  // Offset the layer is drawn at (the move offset of a window being moved).
  double offsetX = 0.0;
  double offsetY = 0.0;
  // For the profile line; points into the window, valid during the pass.
  const std::string* name = nullptr;
  bool culled = false;
};

// Marks the layers (front to back) that need not be drawn: an empty one, one
// with at most 8 % showing, or at most 30 % unless exempt. Every occluding
// layer hides what lies behind it, culled or not. Returns the culled ids in
// front-to-back order.
std::vector<int> CullCoveredLayers(std::vector<CompositeLayer>& frontToBack);
