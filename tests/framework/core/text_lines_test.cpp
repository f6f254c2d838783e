// A text's lines, split and wrapped to columns of whole characters.
#include "framework/core/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, SplitLinesKeepsEmptyPieces) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {{"", {""}}, {"a\n", {"a", ""}}, {"\n", {"", ""}}, {"a\r\nb", {"a\r", "b"}}};
  for (const Case& c : cases) EXPECT_EQ(text_lines::SplitLines(c.text), c.lines) << c.text;
}

TEST(TextLines, WrapLinesCutsAtBlanksOrHard) {
  struct Case {
    std::string text;
    int cols;
    Lines lines;
  };
  const Case cases[] = {
      {"abcdefghij", 6, {"abcdef", "ghij"}},       // a word longer than the line: hard cut
      {"abc defghij", 6, {"abc", "defghi", "j"}},  // cut at the blank, then hard
      {"abc def", 7, {"abc def"}},                 // fits
      {"abcde fgh", 5, {"abcde", "fgh"}},          // a blank exactly cols further still counts
      {"   \n", 2, {"   ", ""}},                   // cols <= 3: unchanged
      {"        ", 4, {""}},                       // only white space: no piece, one empty line
      {"one two\nthree four", 5, {"one", "two", "three", "four"}},
  };
  for (const Case& c : cases) EXPECT_EQ(text_lines::WrapLines(c.text, c.cols), c.lines) << c.text << " / " << c.cols;
}

}  // namespace
