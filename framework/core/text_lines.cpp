// Splitting a text into its lines and wrapping them to a width in columns.
#include "framework/core/text_lines.h"

#include <cctype>
#include <string_view>

#include "framework/core/utf8_text.h"

namespace text_lines {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::vector<std::string> WrapLines(const std::string& text, int cols) {
  std::vector<std::string> out;
  for (const std::string& line : SplitLines(text)) {
    // Checking cols first also keeps a negative value from being cast to a huge unsigned width.
    if (cols <= 3 || utf8::CharCount(line) <= static_cast<size_t>(cols)) {
      out.push_back(line);
      continue;
    }
    const size_t n = static_cast<size_t>(cols);
    size_t p = 0;
    for (;;) {
      while (p < line.size() && std::isspace(static_cast<unsigned char>(line[p]))) ++p;
      // A line too long for the width but made up of white space ends here without adding a row.
      if (p >= line.size()) break;
      // Columns are characters: a row never ends inside one.
      const std::string_view rest = std::string_view(line).substr(p);
      size_t end = line.size();
      if (utf8::CharCount(rest) > n) {
        end = p + utf8::ByteOffsetOfChar(rest, n);
        // The search starts at the character just past the row, so a word that fills the row
        // exactly is kept whole: "hello world" at 5 columns gives "hello" and "world". At 8
        // columns it walks back from the "r" to the same blank. Without a blank the hard cut
        // stays, and end is past p either way, so the loop advances.
        for (size_t b = end; b > p; --b) {
          if (line[b] == ' ') {
            end = b;
            break;
          }
        }
      }
      out.push_back(line.substr(p, end - p));
      p = end;
    }
  }
  // Reached with no rows when every line was dropped as overlong white space.
  if (out.empty()) out.emplace_back();
  return out;
}

}  // namespace text_lines
