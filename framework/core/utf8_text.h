#pragma once
// Characters of UTF-8 byte strings. Texts stay byte strings (carets and
// limits count bytes); these decode them for drawing and measuring and keep
// cuts and deletions from landing inside a character. Bytes that do not form
// valid UTF-8 decode as U+FFFD, one per longest bad start of a sequence (a
// stray continuation byte alone), so every text can be walked and every
// character takes one cell.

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

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One decoded character: its code point and how many bytes it took (0 only
// past the end of the text).
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};

// The character that starts at `pos`. Overlong forms, surrogates, values past
// U+10FFFF, truncated sequences and stray continuation bytes decode as
// U+FFFD covering the bytes read up to the first that cannot follow; nothing
// is read past the text.
inline Decoded DecodeAt(std::string_view text, size_t pos) {
  if (pos >= text.size()) return {};
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const size_t want = SequenceLength(lead);
  if (want == 1) return {kReplacementCharacter, 1};
  // The second byte's range is narrower after some leads: it rules out
  // overlong forms (E0, F0), surrogates (ED) and values past Unicode (F4).
  unsigned char low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  char32_t code = lead & (want == 2 ? 0x1F : want == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < want; ++i) {
    if (pos + i >= text.size()) return {kReplacementCharacter, i};
    const unsigned char c = byte(i);
    if (i == 1 ? (c < low || c > high) : !IsContinuation(c)) return {kReplacementCharacter, i};
    code = (code << 6) | (c & 0x3F);
  }
  return {code, want};
}

// The length of the character that starts at `pos` (at least 1 inside the
// text), as DecodeAt reads it.
inline size_t CharLengthAt(std::string_view text, size_t pos) { return DecodeAt(text, pos).length; }

// The number of characters (cells) the text takes.
inline size_t CharCount(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += CharLengthAt(text, pos)) ++count;
  return count;
}

// Calls visit(code point, byte offset) for every character in order.
template <class Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
  for (size_t pos = 0; pos < text.size();) {
    const Decoded d = DecodeAt(text, pos);
    visit(d.code, pos);
    pos += d.length;
  }
}

// The byte offset where the character with index `chars` starts (the text's
// size when it has fewer characters).
inline size_t ByteOffsetOfChar(std::string_view text, size_t chars) {
  size_t pos = 0;
  for (; chars > 0 && pos < text.size(); --chars) pos += CharLengthAt(text, pos);
  return pos;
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
