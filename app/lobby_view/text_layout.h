#pragma once
// Text layout of the lobby view, free of drawing: the font is monospaced, so
// a text's width is its character count times the cell width of its size, and
// every rule here takes that cell width. Cuts never fall inside a UTF-8
// character.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "app/lobby_window/links.h"

namespace palvestrine {

// One row of a wrapped chat message: the prefix and this row's part of the
// message; link is the whole URL when the row holds a piece of a cut URL word.
struct WrappedChatLine {
  std::string text;
  std::string link;  // the whole URL when the row holds a piece of a cut one
  // The row's part after the prefix that is the URL's piece, in bytes; 0
  // when it is the whole part. The last piece of a cut URL may be followed
  // by other words.
  size_t linkBytes = 0;
  // A row after the message's first: drawn indented; it holds no prefix.
  bool continuation = false;
  size_t prefixBytes = 0;  // the prefix's length at the front of text
};
inline size_t RowHeldBytes(const WrappedChatLine& row) { return sizeof row + row.text.size() + row.link.size(); }

// The texts of a wrapped row (ChatWrapCache keeps them in its blocks).
constexpr std::array<std::string WrappedChatLine::*, 2> RowTexts(const WrappedChatLine*) {
  return {&WrappedChatLine::text, &WrappedChatLine::link};
}

// One run of a text: plain, or a URL.
struct TextSegment {
  std::string text;
  bool link = false;
};

// One line the chat or room page drew this frame (y1 top, y2 bottom).
struct SelectableLine {
  int id = 0;
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double textX = 0.0;
  std::string text;
};

// The longest prefix of an over-long word that fits (at least one
// character), backed off to a break character in its second half.
size_t FitPrefixLength(const std::string& word, double cell, double maxWidth);
// The text whole when it fits; otherwise its longest prefix with "..."
// that fits; "" when even "..." does not or the width is not positive.
std::string FitTextToWidth(const std::string& text, double cell, double maxWidth);
// The line with "..." that fits; "" when even "..." does not.
std::string EllipsizeLine(const std::string& line, double cell, double maxWidth);
// The text whole when it fits; otherwise "..." and its longest end that fits
// (a path keeps its file name); "" when even "..." does not.
std::string FitTextEndToWidth(const std::string& text, double cell, double maxWidth);
// The lines of a word-wrapped text, at most maxLines; the last one
// ellipsized when the text was cut.
std::vector<std::string> WrapTextLines(const std::string& text, double cell, double maxWidth, int maxLines);
// A chat message in rows: the first starts with the prefix, cut with "..."
// to half the width when it is wider, so that every row holds at least half
// a row of the text; maxLines 0 means no limit.
std::vector<WrappedChatLine> WrapChatLines(const std::string& prefix, const std::string& text, double cell,
                                           double maxWidth, unsigned maxLines);

// The part of a field's text that its box shows, `fit` cells wide: its end,
// or for a field with a caret (the chat input) from the caret when that lies
// before the end's window. Whole characters only.
struct ShownSpan {
  size_t start = 0;
  size_t length = 0;
};
ShownSpan FieldShownSpan(const std::string& text, size_t fit, size_t caret, bool followCaret);

// "http://" or "https://" at the start / anywhere (exact case).
bool StartsWithUrlScheme(const std::string& word);
bool ContainsUrl(const std::string& text);
// Plain and URL runs in order; never empty.
std::vector<TextSegment> SplitUrlSegments(const std::string& text);

}  // namespace palvestrine
