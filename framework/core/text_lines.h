#pragma once
// A text's lines, and its lines wrapped to a number of columns (one column a
// character, whatever its bytes).

#include <string>
#include <vector>

namespace text_lines {

// Text cut at every '\n' ("a\n" gives "a" and ""); never empty.
std::vector<std::string> SplitLines(const std::string& text);
// Each line of SplitLines cut into pieces of at most `cols` characters at the
// last blank within reach, else hard; pieces lose their leading white space.
// Lines that fit (or any line when cols <= 3) stay whole. Never empty.
std::vector<std::string> WrapLines(const std::string& text, int cols);

}  // namespace text_lines
