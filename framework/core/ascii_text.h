#pragma once
// The project's one home for small ASCII text rules. They ignore the C
// locale: protocol words, file names and keys compare the same everywhere.

#include <string>
#include <string_view>

// The byte lower-cased when it is an ASCII letter.
inline char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with ASCII letters lower-cased (other bytes unchanged).
inline std::string AsciiLower(std::string text) {
  for (char& c : text) c = AsciiLowerChar(c);
  return text;
}

// Negative, zero or positive as a sorts before, with or after b when ASCII
// letters are lower-cased: bytes compare unsigned, a proper prefix first.
inline int AsciiCompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The next word of `text` from `i` on (blanks skipped); `i` is left at its
// end. Empty at the end of the text.
inline std::string_view NextAsciiWord(std::string_view text, size_t& i) {
  while (i < text.size() && IsAsciiSpace(text[i])) ++i;
  const size_t start = i;
  while (i < text.size() && !IsAsciiSpace(text[i])) ++i;
  return text.substr(start, i - start);
}

// The part of `text` without leading and trailing ASCII white space (space,
// \t \n \v \f \r), as a view into it.
inline std::string_view AsciiTrimmed(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsAsciiSpace(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsAsciiSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The text without leading and trailing ASCII white space, as AsciiTrimmed.
inline std::string AsciiTrim(std::string_view text) { return std::string(AsciiTrimmed(text)); }

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
