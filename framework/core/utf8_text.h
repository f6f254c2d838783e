#pragma once
// Character boundaries in UTF-8 byte strings. Texts stay byte strings (carets,
// limits and widths count bytes); these only keep cuts and deletions from
// landing inside a character. Bytes that do not form valid UTF-8 count as
// characters of one byte each, so every text can be walked.

#include <cstddef>
#include <string>
#include <string_view>

namespace utf8 {

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte count a lead byte announces: 1 for ASCII and for bytes that cannot
// start a sequence, 2..4 for lead bytes.
inline size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// The length of the character that starts at `pos` (at least 1 inside the
// text): a lead byte with fewer continuation bytes than it announces counts alone.
inline size_t CharLengthAt(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const size_t want = SequenceLength(static_cast<unsigned char>(text[pos]));
  size_t n = 1;
  while (n < want && pos + n < text.size() && IsContinuation(static_cast<unsigned char>(text[pos + n]))) ++n;
  return n == want ? want : 1;
}

// The largest character boundary at or before `pos` (clamped to the text).
inline size_t BoundaryAtOrBefore(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  size_t start = pos;
  // A character is at most 4 bytes: look back that far for the lead byte.
  while (start > 0 && pos - start < 3 && IsContinuation(static_cast<unsigned char>(text[start]))) --start;
  if (start < pos && start + CharLengthAt(text, start) > pos) return start;
  return pos;
}

// The start of the character that ends at `pos`; 0 at the start.
inline size_t PreviousBoundary(std::string_view text, size_t pos) {
  if (pos == 0) return 0;
  if (pos > text.size()) pos = text.size();
  return BoundaryAtOrBefore(text, pos - 1);
}

// The end of the character that starts at or covers `pos`.
inline size_t NextBoundary(std::string_view text, size_t pos) {
  if (pos >= text.size()) return text.size();
  const size_t start = BoundaryAtOrBefore(text, pos);
  return start + CharLengthAt(text, start);
}

// The longest prefix of at most `maxBytes` bytes that ends on a boundary.
inline size_t FitPrefix(std::string_view text, size_t maxBytes) {
  if (maxBytes >= text.size()) return text.size();
  return BoundaryAtOrBefore(text, maxBytes);
}

// Appends the code point's UTF-8 bytes; nothing for 0 or a value past Unicode.
inline void AppendCodePoint(std::string& out, unsigned long code) {
  if (code == 0 || code > 0x10FFFF) return;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace utf8
