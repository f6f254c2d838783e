// Colour tags of the text area: names, hex colours and the reset tag.
#include "framework/widgets/text_markup.h"

#include <algorithm>

#include "framework/core/ascii_text.h"

namespace text_markup {

namespace {

// Finds colour tags in braces within a text range and separates them from the visible text.
// ParseTag recognises one tag, by name, as "#" with six hex digits, or as the reset "{-}".
// StripMarkup, VisibleCount and ColoredRuns share the same scan around it, so they agree on which
// bytes are visible. Anything ParseTag refuses stays in the text as written.
struct Named {
  const char* name;
  float r, g, b;
};

// Names must be lower case here, because ColorFromName lower-cases just the name it is given.
constexpr Named kNames[] = {
    {"red", 1.0f, 0.24f, 0.24f},   {"green", 0.28f, 0.96f, 0.4f},  {"blue", 0.34f, 0.66f, 1.0f},
    {"cyan", 0.24f, 0.96f, 1.0f},  {"yellow", 1.0f, 0.88f, 0.2f},  {"magenta", 0.96f, 0.36f, 0.9f},
    {"white", 1.0f, 1.0f, 1.0f},   {"black", 0.05f, 0.05f, 0.05f}, {"orange", 1.0f, 0.62f, 0.16f},
    {"lime", 0.7f, 1.0f, 0.2f},    {"grey", 0.72f, 0.74f, 0.78f},  {"gray", 0.72f, 0.74f, 0.78f},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ColorFromName(std::string_view name, GLColor& out) {
  const std::string lower = AsciiLower(std::string(name));
  for (const Named& n : kNames) {
    if (lower == n.name) {
      out = GLColor(n.r, n.g, n.b, 1.0f);
      return true;
    }
  }
  return false;
}

// The closing brace must lie before end, so a tag cut off by the range is plain text. On false,
// tag may already be partly written and must not be used.
bool ParseTag(std::string_view text, size_t start, size_t end, Tag& tag) {
  end = std::min(end, text.size());
  if (start >= end || text[start] != '{') return false;
  const size_t close = text.find('}', start + 1);
  if (close == std::string_view::npos || close >= end) return false;
  const std::string_view name = text.substr(start + 1, close - start - 1);
  tag.end = close + 1;
  tag.reset = false;
  if (name == "-") {
    tag.reset = true;
    return true;
  }
  if (name.size() == 7 && name[0] == '#') {
    float c[3];
    for (int i = 0; i < 3; ++i) {
      // For "#ff8000" the pairs start at 1, 3 and 5: "80" gives 8 * 16 + 0 = 128, and 128 / 255 is
      // about 0.5.
      const int hi = HexDigit(name[1 + 2 * i]), lo = HexDigit(name[2 + 2 * i]);
      if (hi < 0 || lo < 0) return false;
      c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    tag.color = GLColor(c[0], c[1], c[2], 1.0f);
    return true;
  }
  return ColorFromName(name, tag.color);
}

// Appends to whichever outputs are not null. For "{red}hi" visible gains "hi" and map gains 5 and
// 6, the source byte of each visible byte.
void StripMarkup(std::string_view text, size_t start, size_t end, std::string* visible, std::vector<int>* map) {
  end = std::min(end, text.size());
  Tag tag;
  for (size_t i = start; i < end;) {
    if (text[i] == '{' && ParseTag(text, i, end, tag)) {
      i = tag.end;
      continue;
    }
    if (visible) visible->push_back(text[i]);
    if (map) map->push_back(static_cast<int>(i));
    ++i;
  }
}

std::string StripMarkup(std::string_view text, size_t start, size_t end) {
  std::string visible;
  StripMarkup(text, start, end, &visible, nullptr);
  return visible;
}

size_t VisibleCount(std::string_view text, size_t start, size_t end) {
  end = std::min(end, text.size());
  size_t n = 0;
  Tag tag;
  for (size_t i = start; i < end;) {
    if (text[i] == '{' && ParseTag(text, i, end, tag)) {
      i = tag.end;
      continue;
    }
    ++n;
    ++i;
  }
  return n;
}

std::vector<Run> ColoredRuns(std::string_view text, size_t start, size_t end) {
  end = std::min(end, text.size());
  std::vector<Run> runs(1);
  Tag tag;
  for (size_t i = start; i < end;) {
    if (text[i] == '{' && ParseTag(text, i, end, tag)) {
      // An empty run is reused, so in "{red}{blue}x" the last tag wins and one blue run results.
      if (!runs.back().text.empty()) runs.emplace_back();
      runs.back().reset = tag.reset;
      if (!tag.reset) runs.back().color = tag.color;
      i = tag.end;
      continue;
    }
    runs.back().text.push_back(text[i]);
    ++i;
  }
  // A tag at the very end leaves an empty run, and so does an empty range; neither is returned.
  if (runs.back().text.empty()) runs.pop_back();
  return runs;
}

}  // namespace text_markup
