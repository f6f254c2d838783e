#pragma once
// The text area's inline colour markup: "{red}", "{#ff8000}" and "{-}" (back
// to the text colour) change the colour of what follows on the same line and
// are not shown. A "{" that does not start such a tag is an ordinary byte.

#include <string>
#include <string_view>
#include <vector>

#include "framework/render/gl_color.h"

namespace text_markup {

// The colour of a named colour (compared without case); false when unknown.
bool ColorFromName(std::string_view name, GLColor& out);

struct Tag {
  size_t end = 0;       // one past the closing "}"
  bool reset = false;   // "{-}"
  GLColor color;        // when not reset
};

// Whether text[start..end) begins with a tag ("{" at start, the first "}"
// after it before end, and a known name between).
bool ParseTag(std::string_view text, size_t start, size_t end, Tag& tag);

// Walks [start, end) (clamped to the text), skipping every tag whole; appends
// every other byte to `visible` and its raw index to `map` (either may be null).
void StripMarkup(std::string_view text, size_t start, size_t end, std::string* visible, std::vector<int>* map);
std::string StripMarkup(std::string_view text, size_t start, size_t end);

// The number of visible bytes of [start, end).
size_t VisibleCount(std::string_view text, size_t start, size_t end);

// One run of the same colour: raw byte range and its visible text.
struct Run {
  std::string text;
  bool reset = true;  // in the default colour
  GLColor color;
};
// The visible text of [start, end) cut into coloured runs; every line starts
// in the default colour.
std::vector<Run> ColoredRuns(std::string_view text, size_t start, size_t end);

}  // namespace text_markup
