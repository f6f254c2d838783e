#pragma once
// The project's one home for small ASCII text rules. They ignore the C
// locale: protocol words, file names and keys compare the same everywhere.

#include <string>
#include <string_view>

// The text with ASCII letters lower-cased (other bytes unchanged).
inline std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

inline bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without leading and trailing ASCII white space (space, \t \n \v \f \r).
inline std::string AsciiTrim(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsAsciiSpace(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && IsAsciiSpace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

inline bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

inline bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
