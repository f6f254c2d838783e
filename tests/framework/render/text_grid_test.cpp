// The text pad's model without a window: layout, caret movement, editing and
// saving.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/render/text_grid.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// A pad of `columns` x `rows` holding `text`, the caret placed at a window
// column and row.
TextGrid Pad(const std::string& text, int column, int row, int columns = 32, int rows = 8) {
  TextGrid pad;
  pad.grid.columns = columns;
  pad.grid.rows = rows;
  pad.text = text;
  // Layout splits the text into lines, and UpdateCaretOffset needs those lines to turn the caret's
  // column and row into a byte offset; a caret or text changed after it leaves the offset stale.
  pad.Layout();
  pad.caretColumn = column;
  pad.caretRow = row;
  pad.UpdateCaretOffset();
  return pad;
}

// The bytes are 0 to 127 in order. Byte 10 is the line feed, so it ends the first line after bytes
// 0 to 9 and is itself held in neither line.
TEST(TextGridTest, InitHoldsTheFirst128BytesInTwoLines) {
  TextGrid pad;
  ASSERT_TRUE(pad.Init());
  ASSERT_EQ(pad.text.size(), 128u);
  EXPECT_EQ(pad.grid.width, 16 * 32);
  EXPECT_EQ(pad.grid.height, 32 * 8);
  ASSERT_EQ(pad.LineCount(), 2);
  std::string first;
  for (int b = 0; b < 10; ++b) first.push_back(static_cast<char>(b));
  EXPECT_EQ(pad.lines[0], first + " ");
  // Bytes 11 to 127 are 117 characters; the extra one is the blank that Layout puts after each
  // line.
  EXPECT_EQ(pad.lines[1].size(), 117u + 1);
  EXPECT_EQ(pad.lines[1].front(), '\x0b');
}

// Each line ends in one added blank, where the caret can stand behind the last character. A final
// line feed opens one more line holding only that blank, while an empty text has no lines at all.
TEST(TextGridTest, LayoutTable) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}}, {"ab", {"ab "}}, {"ab\ncd", {"ab ", "cd "}}, {"ab\n", {"ab ", " "}}, {"\n\n", {" ", " ", " "}},
  };
  for (const auto& [text, entries] : cases) {
    TextGrid pad = Pad(text, 0, 0);
    ASSERT_EQ(pad.LineCount(), static_cast<int>(entries.size())) << text;
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(pad.lines[static_cast<int>(i)], entries[i]) << text;
  }
}

TEST(TextGridTest, CaretOffsetIsTheByteIndex) {
  // The line feed counts as a byte: "ab\n" takes offsets 0 to 2, so the second line starts at 3
  // and its column 1 is offset 4.
  EXPECT_EQ(Pad("ab\ncd", 1, 1).caretOffset, 4);
  EXPECT_EQ(Pad("ab\n", 0, 1).caretOffset, 3);
  TextGrid pad = Pad("ab\ncd", 2, 0);
  EXPECT_EQ(pad.CharAtCaret(), '\n');
  // An offset equal to the text's size is still a valid caret place and reads as the blank; one
  // further, at 6, reads as 0.
  pad.caretOffset = 5;
  EXPECT_EQ(pad.CharAtCaret(), ' ');
  pad.caretOffset = 6;
  EXPECT_EQ(pad.CharAtCaret(), 0);
  TextGrid empty = Pad("", 0, 0);
  EXPECT_EQ(empty.LineCount(), 0);
  // Here 0 is both the start and the size of the text, so the blank is read although no line
  // exists.
  empty.caretOffset = 0;
  EXPECT_EQ(empty.CharAtCaret(), ' ');
}

// One edit or movement from a start: text, caret column and row before; the
// text, caret column, row and byte offset after.
struct EditCase {
  std::string name;
  std::string text;
  // The row is counted within the window, which is not scrolled at the start.
  int column, row;
  std::function<void(TextGrid&)> act;
  std::string textAfter;
  // The row here is counted in the text, `top` plus the caret's window row, so a scroll shows in
  // it.
  int columnAfter, rowAfter, offsetAfter;
};

// InsertChar takes one byte of what it is given: "xy" adds only the x.
TEST(TextGridTest, EditingTable) {
  const std::vector<EditCase> cases = {
      {"insert in the middle", "abcd", 2, 0, [](TextGrid& p) { p.InsertChar("xy"); }, "abxcd", 3, 0, 3},
      {"insert at the end", "ab", 2, 0, [](TextGrid& p) { p.InsertChar("x"); }, "abx", 3, 0, 3},
      {"insert after a final line feed", "ab\n", 0, 1, [](TextGrid& p) { p.InsertChar("x"); }, "ab\nx", 1, 1, 4},
      {"insert into an empty pad", "", 0, 0, [](TextGrid& p) { p.InsertChar("q"); }, "q", 1, 0, 1},
      {"insert of a zero byte adds nothing", "ab", 1, 0, [](TextGrid& p) { p.InsertChar(""); }, "ab", 2, 0, 2},
      {"newline splits the line", "abcd", 2, 0, [](TextGrid& p) { p.InsertNewline(); }, "ab\ncd", 0, 1, 3},
      {"newline on the last window row scrolls", "a\nb", 1, 1, [](TextGrid& p) { p.InsertNewline(); }, "a\nb\n", 0, 2,
       4},
      {"backspace in a line", "abc", 2, 0, [](TextGrid& p) { p.Backspace(); }, "ac", 1, 0, 1},
      {"backspace joins lines", "ab\ncd", 0, 1, [](TextGrid& p) { p.Backspace(); }, "abcd", 2, 0, 2},
      {"backspace at the start does nothing", "ab", 0, 0, [](TextGrid& p) { p.Backspace(); }, "ab", 0, 0, 0},
      {"delete at the caret", "abc", 1, 0, [](TextGrid& p) { p.DeleteAtCaret(); }, "ac", 1, 0, 1},
      {"delete at the end does nothing", "ab", 2, 0, [](TextGrid& p) { p.DeleteAtCaret(); }, "ab", 2, 0, 2},
      {"delete the line feed joins", "ab\ncd", 2, 0, [](TextGrid& p) { p.DeleteAtCaret(); }, "abcd", 2, 0, 2},
      {"right within a line", "abc", 0, 0, [](TextGrid& p) { p.CaretRight(); }, "abc", 1, 0, 1},
      {"right from a line's blank to the next line", "ab\ncd", 2, 0, [](TextGrid& p) { p.CaretRight(); }, "ab\ncd", 0,
       1, 3},
      {"right on the last line's blank stays", "ab\ncd", 2, 1, [](TextGrid& p) { p.CaretRight(); }, "ab\ncd", 2, 1, 5},
      {"left within a line", "abc", 2, 0, [](TextGrid& p) { p.CaretLeft(); }, "abc", 1, 0, 1},
      {"left from a line start to the previous blank", "ab\ncd", 0, 1, [](TextGrid& p) { p.CaretLeft(); }, "ab\ncd", 2,
       0, 2},
      {"left at the very start stays", "ab", 0, 0, [](TextGrid& p) { p.CaretLeft(); }, "ab", 0, 0, 0},
      {"down keeps the column", "abc\ndef", 1, 0, [](TextGrid& p) { p.CaretDown(); }, "abc\ndef", 1, 1, 5},
      {"down onto a shorter line lands on its blank", "abcdef\nx", 5, 0, [](TextGrid& p) { p.CaretDown(); },
       "abcdef\nx", 1, 1, 8},
      {"down on the last line stays", "ab\ncd", 1, 1, [](TextGrid& p) { p.CaretDown(); }, "ab\ncd", 1, 1, 4},
      {"up onto a shorter line", "x\nabcdef", 4, 1, [](TextGrid& p) { p.CaretUp(); }, "x\nabcdef", 1, 0, 1},
      {"up on the first line stays", "ab\ncd", 1, 0, [](TextGrid& p) { p.CaretUp(); }, "ab\ncd", 1, 0, 1},
      {"end goes to the line's blank", "abcd\nx", 1, 0, [](TextGrid& p) { p.End(); }, "abcd\nx", 4, 0, 4},
      {"home goes to column 0", "abcd", 3, 0, [](TextGrid& p) { p.Home(); }, "abcd", 0, 0, 0},
      {"page up from a lower row goes to the top row", "a\nb\nc", 1, 1, [](TextGrid& p) { p.PageUp(); }, "a\nb\nc", 1,
       0, 1},
  };
  for (const EditCase& c : cases) {
    // With two window rows, a newline on row 1 has to scroll: the caret ends on text row 2, which
    // the window reaches only by moving `top`.
    TextGrid pad = Pad(c.text, c.column, c.row, 32, 2);
    c.act(pad);
    EXPECT_EQ(pad.text, c.textAfter) << c.name;
    EXPECT_EQ(pad.caretColumn, c.columnAfter) << c.name;
    EXPECT_EQ(pad.top + pad.caretRow, c.rowAfter) << c.name;
    // Nothing recomputes the offset between the action and this check, so each action must keep it
    // in step with the column and row itself.
    EXPECT_EQ(pad.caretOffset, c.offsetAfter) << c.name;
  }
}

TEST(TextGridTest, HomeOnAScrolledLineFirstGoesToTheWindowStartThenTheLineStart) {
  TextGrid pad = Pad("0123456789abcdefghij", 3, 0, 8, 2);
  pad.left = 5;
  // `left` was changed by hand, so the offset from Pad is still 3; recomputed it is 5 + 3 = 8.
  pad.UpdateCaretOffset();
  EXPECT_EQ(pad.caretOffset, 8);
  pad.Home();
  EXPECT_EQ(pad.caretColumn, 0);
  EXPECT_EQ(pad.left, 5);
  EXPECT_EQ(pad.caretOffset, 5);
  // The caret is already in window column 0, so this second call scrolls the line back to its
  // start.
  pad.Home();
  EXPECT_EQ(pad.left, 0);
  EXPECT_EQ(pad.caretOffset, 0);
}

TEST(TextGridTest, RightPastTheWindowScrollsAndTypingFollowsTheCaret) {
  TextGrid pad = Pad("0123456789", 3, 0, 4, 2);
  pad.CaretRight();  // the last window column: the line scrolls instead
  EXPECT_EQ(pad.caretColumn, 3);
  EXPECT_EQ(pad.left, 1);
  // The offset follows the scroll, `left` 1 plus column 3, although the caret's window column did
  // not change.
  EXPECT_EQ(pad.caretOffset, 4);
  // Two keys before the next draw: the byte lands where the caret shows.
  pad.InsertChar("x");
  EXPECT_EQ(pad.text, "0123x456789");
}

TEST(TextGridTest, DownOnTheLastWindowRowScrollsOneLine) {
  // The lines start at offsets 0, 2, 4 and 6. The caret is on "b", the lower of the two visible
  // rows, so the next line comes into view only by scrolling.
  TextGrid pad = Pad("a\nb\nc\nd", 0, 1, 8, 2);
  pad.CaretDown();
  EXPECT_EQ(pad.top, 1);
  EXPECT_EQ(pad.caretRow, 1);
  // `top` 1 plus window row 1 is the third line, "c", which starts at offset 4.
  EXPECT_EQ(pad.caretOffset, 4);
  pad.InsertChar("x");
  EXPECT_EQ(pad.text, "a\nb\nxc\nd");
}

TEST(TextGridTest, EditsWithAnOffsetBeyondTheTextChangeNothing) {
  TextGrid pad = Pad("abc", 0, 0);
  // The lines still describe "abc" while the text has one byte, so the offset 3 set next lies past
  // even the end position, 1.
  pad.text = "a";  // replaced without a new layout
  pad.caretOffset = 3;
  pad.Backspace();
  pad.InsertNewline();
  pad.DeleteAtCaret();
  pad.InsertChar("z");
  // One check serves all four edits: each must test the offset against the text itself, not
  // against the old lines.
  EXPECT_EQ(pad.text, "a");
}

// The corners are those a new pad starts with; the result is of unit length and points along
// positive z.
TEST(TextGridTest, NormalOfTheFixedCorners) {
  TextGrid pad;
  pad.UpdateNormal();
  EXPECT_DOUBLE_EQ(pad.normal.x, 0.0);
  EXPECT_DOUBLE_EQ(pad.normal.y, 0.0);
  EXPECT_DOUBLE_EQ(pad.normal.z, 1.0);
}

TEST(TextGridTest, SaveWritesTheWholeTextZeroBytesIncluded) {
  test::TempDir dir;
  TextGrid pad;
  // The text from Init begins with a zero byte, so a save that stopped at the first zero would
  // write an empty file.
  pad.Init();
  pad.savePath = (dir.path() / "ravavaz.txt").string();
  std::string error;
  ASSERT_TRUE(pad.Save(&error)) << error;
  EXPECT_EQ(test::ReadFile(pad.savePath), pad.text);
  EXPECT_EQ(test::ReadFile(pad.savePath).size(), 128u);
}

// Ways a save fails part-way, each run as root too: the temporary file cannot
// be made (its name is too long), or the write is cut short (file size limit).
TEST(TextGridTest, FailedSaveSaysWhyAndLeavesTheOldFileWhole) {
  struct FailCase {
    std::string name;
    std::string fileName;
    // Only the soft limit on file size, in bytes, is set to this while Save runs.
    rlim_t sizeLimit;  // RLIM_INFINITY = none
    std::string reason;
  };
  // A name of 250 bytes fits the usual limit of 255, so the old file can exist, but the longer
  // temporary name does not fit. In the second case 10 bytes are fewer than the 128 to be saved,
  // so the file is created and the write then fails.
  const std::vector<FailCase> cases = {
      {"temporary name too long", std::string(250, 'r'), RLIM_INFINITY, "cannot create"},
      {"write cut short", "ravavaz.txt", 10, "cannot write"},
  };
  for (const FailCase& c : cases) {
    test::TempDir dir;
    const std::string path = (dir.path() / c.fileName).string();
    // Written before the limit is lowered: its 23 bytes would not fit under 10.
    test::WriteFile(path, "the old text, all of it");
    TextGrid pad;
    pad.Init();
    pad.savePath = path;
    std::string error;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, the write
    // returns an error that Save can report.
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // The copy keeps the hard limit, since a process without privileges could not raise that
    // again.
    rlimit limited = saved;
    limited.rlim_cur = c.sizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    // The result is kept and checked later, so that the limit and the signal handler are restored
    // before the test reads files or reports a failure.
    const bool savedOk = pad.Save(&error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(savedOk) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(test::ReadFile(path), "the old text, all of it") << c.name;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    // Comparing the whole listing also shows that the old file still has its name, besides finding
    // any leftover.
    EXPECT_EQ(names, std::vector<std::string>{c.fileName}) << c.name << ": no temporary file left behind";
  }
}

}  // namespace
