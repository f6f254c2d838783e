#pragma once
// Reads the lobby view's layout dump (MARVOLUND_VIEW_REGIONS: the regions of
// the last drawn frame, and beside it "<file>.texts", the texts drawn), so a
// player test finds controls and reads what a page shows the way the
// program laid them out.

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/read_file.h"

namespace test {

struct DumpedRegion {
  std::string action;
  int arg = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
};

inline std::vector<DumpedRegion> ReadDumpedRegions(const std::filesystem::path& file) {
  std::vector<DumpedRegion> regions;
  std::istringstream lines(ReadFile(file));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    DumpedRegion r;
    if (!(words >> kind >> r.action >> r.arg >> r.x1 >> r.y1 >> r.x2 >> r.y2) || kind != "region") continue;
    std::getline(words >> std::ws, r.text);
    regions.push_back(r);
  }
  return regions;
}

// The texts drawn in the last dumped frame, in drawing order.
inline std::vector<std::string> ReadDumpedTexts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  std::istringstream lines(ReadFile(file.string() + ".texts"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    double x = 0, y = 0;
    if (!(words >> kind >> x >> y) || kind != "text") continue;
    std::string text;
    std::getline(words >> std::ws, text);
    texts.push_back(text);
  }
  return texts;
}

// The region's centre in pixels of a width x height window.
inline void RegionCentrePixels(const DumpedRegion& r, int width, int height, long& x, long& y) {
  x = std::lround(((r.x1 + r.x2) / 2 + 1.0) / 2.0 * width);
  y = std::lround((1.0 - (r.y1 + r.y2) / 2) / 2.0 * height);
}

}  // namespace test
