#include "framework/render/changed_boxes.h"

#include <algorithm>
#include <limits>

namespace changed_boxes {

namespace {

long long BoxArea(const std::array<int, 4>& box) {
  return static_cast<long long>(std::max(box[2], 0)) * std::max(box[3], 0);
}

std::array<int, 4> Around(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  const int left = std::min(a[0], b[0]);
  const int bottom = std::min(a[1], b[1]);
  const int right = std::max(a[0] + a[2], b[0] + b[2]);
  const int top = std::max(a[1] + a[3], b[1] + b[3]);
  return {left, bottom, right - left, top - bottom};
}

// The pixels joining two boxes adds to drawing both.
long long Growth(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  return BoxArea(Around(a, b)) - BoxArea(a) - BoxArea(b);
}

}  // namespace

void Join(PixelBoxes& boxes) {
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const auto& box) { return BoxArea(box) == 0; }),
              boxes.end());
  // The cheapest pair first, until no pair is worth joining and few enough
  // boxes remain: a joined box may now be worth joining with a third.
  while (boxes.size() > 1) {
    size_t first = 0;
    size_t second = 1;
    long long least = std::numeric_limits<long long>::max();
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const long long growth = Growth(boxes[i], boxes[j]);
        if (growth < least) {
          least = growth;
          first = i;
          second = j;
        }
      }
    if (least >= kPassPixels && boxes.size() <= kMaxBoxes) break;
    boxes[first] = Around(boxes[first], boxes[second]);
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(second));
  }
}

long long Area(const PixelBoxes& boxes) {
  long long area = 0;
  for (const auto& box : boxes) area += BoxArea(box);
  return area;
}

void Bounds(const PixelBoxes& boxes, int box[4]) {
  std::array<int, 4> around = {0, 0, 0, 0};
  for (size_t i = 0; i < boxes.size(); ++i) around = i == 0 ? boxes[0] : Around(around, boxes[i]);
  std::copy(around.begin(), around.end(), box);
}

}  // namespace changed_boxes
