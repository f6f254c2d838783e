#pragma once
// Reads the lobby view's layout dump (MARVOLUND_VIEW_REGIONS: the regions of
// the last drawn frame, and beside it "<file>.texts", the texts drawn), so a
// player test finds controls and reads what a page shows the way the
// program laid them out.

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/read_file.h"

namespace test {

struct DumpedRegion {
  std::string action;
  int arg = 0;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::string text;
};

// The regions of a dump's content.
inline std::vector<DumpedRegion> DumpedRegionsIn(const std::string& dump) {
  std::vector<DumpedRegion> regions;
  std::istringstream lines(dump);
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

inline std::vector<DumpedRegion> ReadDumpedRegions(const std::filesystem::path& file) {
  return DumpedRegionsIn(ReadFile(file));
}

// A drawn text with its box, or a named part of the frame ("lobby", "page",
// "side", "rate", "menu"): window coordinates, top-left corner first.
struct DumpedBox {
  std::string text;  // the text, or the part's name
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The records of one kind in the content of the texts beside a dump, in
// drawing order.
inline std::vector<DumpedBox> DumpedTextRecordsIn(const std::string& textDump, const std::string& wanted) {
  std::vector<DumpedBox> texts;
  std::istringstream lines(textDump);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    DumpedBox box;
    if (!(words >> kind >> box.x1 >> box.y1 >> box.x2 >> box.y2) || kind != wanted) continue;
    std::getline(words >> std::ws, box.text);
    texts.push_back(box);
  }
  return texts;
}

inline std::vector<DumpedBox> ReadDumpedTextRecords(const std::filesystem::path& file, const std::string& wanted) {
  return DumpedTextRecordsIn(ReadFile(file.string() + ".texts"), wanted);
}

// The texts drawn in the last dumped frame with their boxes, in drawing order.
inline std::vector<DumpedBox> ReadDumpedTextBoxes(const std::filesystem::path& file) {
  return ReadDumpedTextRecords(file, "text");
}

// The captions of the last dumped frame drawn smaller or cut to fit their
// controls: each whole text with the box it asked for.
inline std::vector<DumpedBox> ReadDumpedFittedBoxes(const std::filesystem::path& file) {
  return ReadDumpedTextRecords(file, "fitted");
}

// A caption of the program's own (a control's, a column's, a value's name)
// drawn smaller or cut to fit: the whole caption with the box it asked for,
// and the text drawn in its place.
struct DumpedCaption {
  DumpedBox whole;
  std::string drawn;
  size_t text = 0;  // the drawn text's place among the frame's texts
};
inline std::vector<DumpedCaption> DumpedCaptionsIn(const std::string& textDump) {
  std::vector<DumpedCaption> captions;
  std::istringstream lines(textDump);
  std::string drawn;
  size_t texts = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    DumpedBox box;
    if (!(words >> kind >> box.x1 >> box.y1 >> box.x2 >> box.y2)) continue;
    std::getline(words >> std::ws, box.text);
    if (kind == "text") {
      drawn = box.text;
      ++texts;
    }
    if (kind == "caption" && texts > 0) captions.push_back({box, drawn, texts - 1});
  }
  return captions;
}

inline std::vector<DumpedCaption> ReadDumpedCaptions(const std::filesystem::path& file) {
  return DumpedCaptionsIn(ReadFile(file.string() + ".texts"));
}

// The parts of the frame a dump's content names.
inline std::vector<DumpedBox> DumpedAreasIn(const std::string& dump) {
  std::vector<DumpedBox> areas;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    DumpedBox box;
    if ((words >> kind >> box.text >> box.x1 >> box.y1 >> box.x2 >> box.y2) && kind == "area") areas.push_back(box);
  }
  return areas;
}

// The parts of the frame the last dump names.
inline std::vector<DumpedBox> ReadDumpedAreas(const std::filesystem::path& file) {
  return DumpedAreasIn(ReadFile(file));
}

// A toast drawn over the last dumped frame: its box (window coordinates,
// its title as the box's text) and its lines as drawn.
struct DumpedToast {
  DumpedBox box;
  std::vector<std::string> lines;
};
inline std::vector<DumpedToast> DumpedToastsIn(const std::string& dump) {
  std::vector<DumpedToast> toasts;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "toastline" && !toasts.empty()) {
      std::string text;
      std::getline(words >> std::ws, text);
      toasts.back().lines.push_back(text);
      continue;
    }
    DumpedToast toast;
    if (kind != "toast" || !(words >> toast.box.x1 >> toast.box.y1 >> toast.box.x2 >> toast.box.y2)) continue;
    std::getline(words >> std::ws, toast.box.text);
    toasts.push_back(toast);
  }
  return toasts;
}
inline std::vector<DumpedToast> ReadDumpedToasts(const std::filesystem::path& file) {
  return DumpedToastsIn(ReadFile(file));
}

// The frame number a dump file ends in ("frame <n>"); -1 without one.
inline long long DumpedFrameNumber(const std::string& content) {
  const size_t at = content.rfind("frame ");
  if (at == std::string::npos || (at > 0 && content[at - 1] != '\n')) return -1;
  return std::atoll(content.c_str() + at + 6);
}

// The areas, regions, texts and fitted captions of one drawn frame. The
// program renames the two files into place one after the other, and may do so
// between any two reads: each file is read once, and the pair is read again
// until both end in the same frame. (A file read twice could hold another
// frame the second time: a count checked before and after the reads misses
// texts read just before their rename, after the dump's.)
struct DumpedFrame {
  std::vector<DumpedBox> areas;
  std::vector<DumpedRegion> regions;
  std::vector<DumpedBox> texts;
  std::vector<DumpedBox> fitted;
  std::vector<DumpedCaption> captions;
  std::vector<DumpedToast> toasts;
};
inline DumpedFrame ReadDumpedFrame(const std::filesystem::path& file) {
  DumpedFrame frame;
  std::string dump, textDump;
  for (int attempt = 0; attempt < 200; ++attempt) {
    dump = ReadFile(file);
    textDump = ReadFile(file.string() + ".texts");
    if (DumpedFrameNumber(dump) == DumpedFrameNumber(textDump)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  frame.texts = DumpedTextRecordsIn(textDump, "text");
  frame.fitted = DumpedTextRecordsIn(textDump, "fitted");
  frame.captions = DumpedCaptionsIn(textDump);
  frame.areas = DumpedAreasIn(dump);
  frame.regions = DumpedRegionsIn(dump);
  frame.toasts = DumpedToastsIn(dump);
  return frame;
}

// The texts drawn in the last dumped frame, in drawing order.
inline std::vector<std::string> ReadDumpedTexts(const std::filesystem::path& file) {
  std::vector<std::string> texts;
  for (DumpedBox& box : ReadDumpedTextBoxes(file)) texts.push_back(std::move(box.text));
  return texts;
}

// The texts of the last dumped frame joined by `separator`: "\n" to show
// them in a failure, " " to find the words of a wrapped line.
inline std::string JoinedDumpedTexts(const std::filesystem::path& file, const std::string& separator) {
  std::string all;
  for (const std::string& text : ReadDumpedTexts(file)) all += text + separator;
  return all;
}

// Whether the last dumped frame shows `text` across its wrapped rows: a row may
// break at a space or, in a long word such as a path, between any two letters.
inline bool DumpShowsWrapped(const std::filesystem::path& file, const std::string& text) {
  const auto squeezed = [](const std::string& s) {
    std::string out;
    for (const char c : s)
      if (c != ' ' && c != '\n') out += c;
    return out;
  };
  return squeezed(JoinedDumpedTexts(file, "")).find(squeezed(text)) != std::string::npos;
}

// Whether the last dumped frame drew exactly this text.
inline bool DumpShowsText(const std::filesystem::path& file, const std::string& text) {
  for (const std::string& shown : ReadDumpedTexts(file))
    if (shown == text) return true;
  return false;
}

// The leftmost region of that action and argument (a page's control rather
// than the side panel's); false when the frame has none.
inline bool FindLeftmostRegion(const std::filesystem::path& file, const std::string& action, int arg,
                               DumpedRegion& found) {
  bool any = false;
  for (const DumpedRegion& r : ReadDumpedRegions(file)) {
    if (r.action != action || r.arg != arg || (any && r.x1 >= found.x1)) continue;
    found = r;
    any = true;
  }
  return any;
}

// The region's centre in pixels of a width x height window.
inline void RegionCentrePixels(const DumpedRegion& r, int width, int height, long& x, long& y) {
  x = std::lround(((r.x1 + r.x2) / 2 + 1.0) / 2.0 * width);
  y = std::lround((1.0 - (r.y1 + r.y2) / 2) / 2.0 * height);
}

}  // namespace test
