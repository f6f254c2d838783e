// The text area's edits; none of them cuts a UTF-8 character.
#include <algorithm>

#include "framework/core/utf8_text.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/text_markup.h"

namespace {

// [a, b) widened to whole characters.
void WholeCharacters(const std::string& text, int& a, int& b) {
  const int n = static_cast<int>(text.size());
  // The start moves back to the beginning of its character and the end forward past its own. In a
  // text of one 1-byte and one 3-byte character, [2, 3) becomes [1, 4). An empty range on a
  // boundary stays empty.
  a = static_cast<int>(utf8::BoundaryAtOrBefore(text, static_cast<size_t>(std::clamp(a, 0, n))));
  b = std::clamp(b, a, n);
  const size_t start = utf8::BoundaryAtOrBefore(text, static_cast<size_t>(b));
  if (static_cast<int>(start) != b) b = static_cast<int>(utf8::NextBoundary(text, start));
}

}  // namespace

void GLTextArea::InsertText(const std::string& s, bool notify) {
  if (readOnly || s.empty()) return;
  const bool hadSelection = HasSelection();
  // Removed without notifying, so that the Changed call below reports removal and insertion
  // together.
  DeleteSelection(false);
  maxLength = std::max(maxLength, 1);
  const size_t length = text.size();
  // No room is left, so the removed selection is the one change there is to report.
  if (length >= static_cast<size_t>(maxLength)) {
    if (hadSelection) Changed(notify);
    return;
  }
  const size_t n = utf8::FitPrefix(s, static_cast<size_t>(maxLength) - length);
  const int at = std::clamp(cursorPos, 0, static_cast<int>(length));
  if (Markup()) {
    int line, column;
    // Read before the insertion, while the text and the line table still match; IndexOf below
    // needs the table rebuilt.
    LineAndColumnOf(at, line, column);
    const int added = static_cast<int>(text_markup::VisibleCount(s, 0, s.size()));
    text.insert(static_cast<size_t>(at), s, 0, n);
    RebuildLineStarts();
    // Text with line breaks leaves the caret's line: it goes behind the
    // inserted bytes, as typing after a paste expects.
    cursorPos = s.find('\n', 0) < n ? at + static_cast<int>(n) : IndexOf(line, column + added);
  } else {
    text.insert(static_cast<size_t>(at), s, 0, n);
    RebuildLineStarts();
    cursorPos = at + static_cast<int>(n);
  }
  selectionAnchor = selectionEnd = cursorPos;
  Changed(notify);
}

void GLTextArea::DeleteSelection(bool notify) {
  if (!HasSelection()) return;
  int s, e;
  GetSelectionRange(s, e);
  if (Markup()) {
    // With markup the tags inside the selection must stay, so a plain erase will not do.
    DeleteVisibleRange(s, e, notify);
    return;
  }
  WholeCharacters(text, s, e);
  text.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
  RebuildLineStarts();
  cursorPos = selectionAnchor = selectionEnd = s;
  Changed(notify);
}

void GLTextArea::DeleteVisibleRange(int a, int b, bool notify) {
  WholeCharacters(text, a, b);
  std::string kept;
  kept.reserve(text.size());
  // The result is the text before a, then the tags found inside the range, then the text from b
  // on. The caret ends at a, ahead of those tags.
  kept.append(text, 0, static_cast<size_t>(a));
  text_markup::Tag tag;
  for (size_t i = static_cast<size_t>(a); i < static_cast<size_t>(b);) {
    if (text[i] == '{') {
      // A tag is looked for up to the end of its own line.
      size_t lineEnd = text.find('\n', i);
      if (lineEnd == std::string::npos) lineEnd = text.size();
      if (text_markup::ParseTag(text, i, lineEnd, tag)) {
        // Colour changes survive the deletion, also a tag that ends past it.
        kept.append(text, i, tag.end - i);
        // The minimum of one byte guarantees that the loop moves on. Moving b along with a tag
        // that ends past it keeps the tail from repeating that tag's bytes.
        i = std::max(tag.end, i + 1);
        if (i > static_cast<size_t>(b)) b = static_cast<int>(i);
        continue;
      }
    }
    ++i;
  }
  kept.append(text, static_cast<size_t>(b), std::string::npos);
  text.swap(kept);
  RebuildLineStarts();
  cursorPos = selectionAnchor = selectionEnd = std::clamp(a, 0, static_cast<int>(text.size()));
  Changed(notify);
}

void GLTextArea::EraseCharAt(int i, bool notify) {
  if (i < 0 || i >= static_cast<int>(text.size())) return;
  // Index i may be any byte of the character: in a text of a 1-byte and a 2-byte character, i = 2
  // widens to [1, 3) and leaves the caret at 1.
  int a = i, b = i + 1;
  WholeCharacters(text, a, b);
  text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
  RebuildLineStarts();
  cursorPos = selectionAnchor = selectionEnd = std::min(a, static_cast<int>(text.size()));
  Changed(notify);
}

std::string GLTextArea::SanitizePaste(const std::string& s) { return text_editing::SanitizeMultilinePaste(s); }
