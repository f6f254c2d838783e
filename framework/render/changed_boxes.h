#pragma once
// The boxes a frame changed in (window pixels: left, bottom, width, height),
// each drawn and shown on its own: two small changes far apart, such as a
// hovered button and a figure in a corner, redraw two small boxes rather
// than the page between them.

#include <array>
#include <cstddef>
#include <vector>

using PixelBoxes = std::vector<std::array<int, 4>>;

namespace changed_boxes {

// A box of its own costs a pass over the frame's list and a present of its
// own: two boxes are drawn as the box around both while that adds fewer
// pixels than this.
constexpr long long kPassPixels = 128 * 128;
// More boxes than this are joined, those that add the fewest pixels first.
constexpr size_t kMaxBoxes = 8;

// Joins the boxes that overlap or lie so close that one box around both
// costs less than two, until at most kMaxBoxes remain.
void Join(PixelBoxes& boxes);
// The pixels the boxes hold together (the overlaps counted once per box).
long long Area(const PixelBoxes& boxes);
// The box around them all (zeros when there are none).
void Bounds(const PixelBoxes& boxes, int box[4]);

}  // namespace changed_boxes
