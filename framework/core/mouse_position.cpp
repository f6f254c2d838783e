// The pointer's state and its arithmetic.
#include <algorithm>
#include <cstdio>

#include "framework/core/mouse.h"

bool Mouse::AnyButton() const {
  return std::any_of(std::begin(buttons), std::end(buttons), [](bool b) { return b; });
}

void Mouse::UpdateDragDelta() {
  dragDeltaX = dragX - pressX;
  dragDeltaY = dragY - pressY;
}

void Mouse::ComputePosition(int width, int height, double panX, double panY) {
  const int w = std::max(width, 1);
  const int h = std::max(height, 1);
  // Pixels beyond an edge (and left of or above the window) count as that edge.
  const double px = std::clamp(x, 0, w);
  const double py = std::clamp(y, 0, h);
  posX = 2.0 * px / w - 1.0 - panX;
  posY = 1.0 - 2.0 * py / h - panY;
  posZ = 0.0;
}

std::string Mouse::StateLine() const {
  char line[160];
  std::snprintf(line, sizeof line, "<Mouse> X:%6d Y:%6d    B1:%2d B2:%2d B3:%2d B4:%2d B5:%2d B6:%2d B7:%2d\n", x, y,
                buttons[0], buttons[1], buttons[2], buttons[3], buttons[4], buttons[5], buttons[6]);
  return line;
}
