/*
 * Drives one focused multi-line text widget on a test screen through key, typing and mouse calls,
 * then compares its text, caret, rows and scroll position with worked-out values; the tag parser
 * is also called directly. Positions are byte offsets into the raw text, tags included, while
 * columns leave the tags out, so the expected numbers come from counting bytes in the literals.
 * Tests of wrapping and scrolling fix both the pixel rectangle and the font size before they ask
 * for rows, because the row and column counts depend on them.
 */
#include "framework/widgets/gl_text_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/text_markup.h"
#include "tests/framework/widgets/text_widget_fixture.h"

namespace {

using Area = test::WidgetOnDesktop<GLTextArea>;

// The bytes are a=0, newline=1, b=2, newline=3, and the text ends at 4. A line's end is the index
// of its newline, and the final newline opens a third, empty line starting at 4.
TEST(TextArea, LineTableEndsEveryLineAtItsNewline) {
  Area a;
  a.widget->SetText("a\nb\n", false);
  EXPECT_EQ(a.widget->LineCount(), 3);
  EXPECT_EQ(a.widget->LineEnd(0), 1);
  EXPECT_EQ(a.widget->LineStart(2), 4);
  EXPECT_EQ(a.widget->LineLength(2), 0);
  int line, column;
  a.widget->LineAndColumnOf(3, line, column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(a.widget->IndexOf(1, 99), 3);
  EXPECT_EQ(a.widget->IndexOf(9, 0), 4);
  // A text the owner writes directly is laid out again at the next Normalize.
  a.PlacePx(0, 0, 500, 300);
  EXPECT_EQ(a.widget->VisualRowCount(14), 3);
  a.widget->text = "one line";
  a.widget->Normalize();
  EXPECT_EQ(a.widget->LineCount(), 1);
  EXPECT_EQ(a.widget->VisualRowCount(14), 1);
}

TEST(TextMarkup, TagsAreParsedOrShownAsText) {
  struct Case {
    std::string raw, visible;
  };
  // A brace that starts no valid tag stays visible: an unknown name, a colour with too few digits
  // or a non-hex one, a missing closing brace. In "{{red}x" the first brace is such text and the
  // tag begins at the second, which leaves "{x".
  const std::vector<Case> cases = {
      {"{red}ab{-}c", "abc"},   {"{RED}x", "x"},  {"{purple}x", "{purple}x"}, {"{#FF8000}x{#12345g}y", "x{#12345g}y"},
      {"{#ff80}z", "{#ff80}z"}, {"{red", "{red"}, {"{{red}x", "{x"},          {"a{-}", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_markup::StripMarkup(c.raw, 0, c.raw.size()), c.visible) << c.raw;
    EXPECT_EQ(text_markup::VisibleCount(c.raw, 0, c.raw.size()), c.visible.size()) << c.raw;
  }
  text_markup::Tag tag;
  ASSERT_TRUE(text_markup::ParseTag("{#FF8000}", 0, 9, tag));
  EXPECT_FLOAT_EQ(tag.color.r, 1.0f);
  // Hex 80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(tag.color.g, 0.502, 0.001);
  EXPECT_FLOAT_EQ(tag.color.b, 0.0f);
  EXPECT_FALSE(text_markup::ParseTag("{red}", 0, 4, tag)) << "the closing brace must lie inside the range";
  // The map holds the raw index of each visible byte: a and b follow the five-byte tag at 5 and 6,
  // and c follows the three-byte reset at 10.
  std::vector<int> map;
  text_markup::StripMarkup("{red}ab{-}c", 0, 11, nullptr, &map);
  EXPECT_EQ(map, (std::vector<int>{5, 6, 10}));
  // Tags split the text into runs and do not appear in them. The reset flag marks text without a
  // tag colour, both before the first tag and after "{-}".
  const auto runs = text_markup::ColoredRuns("x{green}yy{-}z", 0, 14);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "x");
  EXPECT_TRUE(runs[0].reset);
  EXPECT_EQ(runs[1].text, "yy");
  EXPECT_FALSE(runs[1].reset);
  EXPECT_EQ(runs[2].text, "z");
  EXPECT_TRUE(runs[2].reset);
}

TEST(TextArea, MarkupIndexMapsAndEditsKeepTags) {
  Area a;
  a.widget->colorMarkup = 1;
  a.widget->SetText("{red}ab{-}c\nxy", false);
  EXPECT_EQ(a.widget->VisibleLength(0), 3);
  EXPECT_EQ(a.widget->LineText(0), "abc");
  // Raw index 7, right behind b, and index 10, behind the reset tag, are both column 2. The way
  // back from a column picks the later one, in front of c; column 3 is the newline at 11.
  EXPECT_EQ(a.widget->ColumnFromIndex(0, 7), 2);
  EXPECT_EQ(a.widget->IndexFromColumn(0, 2), 10);
  EXPECT_EQ(a.widget->IndexFromColumn(0, 3), 11);
  EXPECT_EQ(a.widget->PrevCharIndex(0), -1);
  EXPECT_EQ(a.widget->PrevCharIndex(12), 11) << "at a line start: the previous line's newline";
  // A newline counts as a character of its own, so the search from 11 finds it there; from the end
  // of the text there is nothing and the result is -1.
  EXPECT_EQ(a.widget->NextCharIndex(11), 11);
  EXPECT_EQ(a.widget->NextCharIndex(14), -1);
  // Right from 0 lands behind the first letter; Backspace erases it and keeps both tags.
  a.widget->cursorPos = 0;
  // The caret and both selection ends are set together, since a stale anchor would leave a
  // selection for the next key to act on.
  a.widget->selectionAnchor = a.widget->selectionEnd = 0;
  a.Key(SDLK_RIGHT);
  EXPECT_EQ(a.widget->cursorPos, 6);
  a.Key(SDLK_BACKSPACE);
  EXPECT_EQ(a.widget->text, "{red}b{-}c\nxy");
  // A selection over a whole tag leaves the tag.
  a.widget->selectionAnchor = 0;
  // The newline is now at 10, so the range 0 to 10 covers both tags, b and c. The two letters go
  // and the caret returns to the start of the range.
  a.widget->cursorPos = a.widget->selectionEnd = 10;
  a.Key(SDLK_DELETE);
  EXPECT_EQ(a.widget->text, "{red}{-}\nxy");
  EXPECT_EQ(a.widget->cursorPos, 0);
  // Inserted text with a line break leaves the caret behind it, not on the first line.
  a.widget->SetText("{red}x", false);
  a.widget->cursorPos = 6;
  a.widget->InsertText("ab\ncd", true);
  EXPECT_EQ(a.widget->text, "{red}xab\ncd");
  EXPECT_EQ(a.widget->cursorPos, 11);
  a.Type("!");
  EXPECT_EQ(a.widget->text, "{red}xab\ncd!");
}

TEST(TextArea, WrappedRowsAndTheCaretAtARowEnd) {
  Area a;
  a.PlacePx(0, 0, 106, 400);  // margin 6 px: 100 px of text, 10-px cells without a font
  a.widget->fontSize = 20;
  // Set explicitly because the wrap width depends on it: 106 - 2 * 3 = 100 px, and 100 / 10 gives
  // 10 columns.
  a.widget->margin = 6.0;
  // margins convert without the factor 2: 3 px each side, so 100 px fit 10 columns.
  ASSERT_EQ(a.widget->WrapColumns(20), 10);
  // The 25 letters wrap into rows of 10, 10 and 5, the empty line takes one row and "abc" another,
  // five in all. "abc" starts at byte 27 and the text ends at 30.
  a.widget->SetText(std::string(25, 'x') + "\n\n" + "abc", false);
  EXPECT_EQ(a.widget->VisualRowCount(20), 5);
  int line, start, count;
  a.widget->VisualRowToLine(2, 20, line, start, count);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(start, 20);
  EXPECT_EQ(count, 5);
  a.widget->VisualRowToLine(3, 20, line, start, count);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(count, 0);
  int row, column;
  // Byte 10 is both the end of row 0 and the start of row 1; the earlier row wins, so row 1 begins
  // for the caret at column 1.
  a.widget->CaretRow(10, 20, row, column);
  EXPECT_EQ(row, 0) << "the caret after the 10th byte stays at the end of the first row";
  EXPECT_EQ(column, 10);
  a.widget->CaretRow(11, 20, row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(a.widget->IndexFromRowCol(4, 2, 20), 29);
  // Row and column are both clamped, which gives the end of the text.
  EXPECT_EQ(a.widget->IndexFromRowCol(99, 99, 20), 30);
  a.widget->wordWrap = false;
  EXPECT_EQ(a.widget->VisualRowCount(20), 3);
  a.widget->CaretRow(11, 20, row, column);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 11);
}

TEST(TextArea, VerticalMovesKeepThePreferredColumn) {
  Area a;
  a.PlacePx(0, 0, 1000, 400);
  a.widget->fontSize = 20;
  a.widget->SetText("abcdef\nab\nabcdefgh", false);
  // The lines start at 0, 7 and 10. Column 5 does not exist in "ab", so the caret stops at its
  // newline, 9, and then reaches 10 + 5 = 15.
  a.widget->cursorPos = 5;
  a.widget->selectionAnchor = a.widget->selectionEnd = 5;
  a.Key(SDLK_DOWN);
  EXPECT_EQ(a.widget->cursorPos, 9) << "clamped to the short line";
  a.Key(SDLK_DOWN);
  EXPECT_EQ(a.widget->cursorPos, 15) << "the column is kept";
  a.Key(SDLK_DOWN);
  EXPECT_EQ(a.widget->cursorPos, 15) << "Down from the last row stays on it";
  // Shift keeps the anchor at 15 while the caret moves to 9, and the range is reported in
  // ascending order.
  a.Key(SDLK_UP, true);
  EXPECT_EQ(a.widget->cursorPos, 9);
  int s, e;
  a.widget->GetSelectionRange(s, e);
  EXPECT_EQ(s, 9);
  EXPECT_EQ(e, 15);
  // Ending at 5 rather than 2 shows that passing the short line did not replace the preferred
  // column.
  a.Key(SDLK_UP);
  a.Key(SDLK_UP);
  EXPECT_EQ(a.widget->cursorPos, 5);
  EXPECT_FALSE(a.widget->HasSelection());
}

TEST(TextArea, FontSizeFollowsTheHeight) {
  struct Case {
    int heightPx, px;
  };
  // The font size is left unset here, so it comes from the height. It is not a plain tenth of it:
  // 60 px gives 9 instead of 6, and 600 px gives 42 instead of 60.
  for (const Case& c : {Case{200, 20}, Case{60, 9}, Case{600, 42}}) {
    Area a;
    a.PlacePx(0, 0, 500, c.heightPx);
    EXPECT_EQ(a.widget->FontPx(), c.px) << c.heightPx;
  }
}

TEST(TextArea, ScrollBarFollowsTheFirstRow) {
  Area a;
  auto* bar = a.window->AddChild<GLScrollBarV>(2, 2);
  a.widget->fontSize = 20;
  a.widget->margin = 0.0;
  a.widget->lineSpacing = 1.0;
  a.widget->wordWrap = false;
  a.PlacePx(0, 0, 500, 200);  // 20-px rows: 10 visible
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\n";
  // Without this the last newline would open a 101st, empty line and shift the fractions below.
  text.pop_back();
  a.widget->SetText(text, false);
  ASSERT_EQ(a.widget->VisibleRows(20), 10);
  a.widget->SetScrollBar(bar);
  EXPECT_NEAR(bar->thumbFraction, 0.1, 1e-9);
  EXPECT_NEAR(bar->pageStep, 0.09, 1e-9);
  EXPECT_TRUE(bar->visible);
  // With 100 rows and 10 visible, the first row can be 90 at most. The bar runs the other way,
  // position = 1 - firstRow / 90, so the last page is 0 and the top is 1.
  a.widget->firstRow = 90;
  a.widget->SyncScrollBar(20);
  EXPECT_NEAR(bar->position, 0.0, 1e-9);
  a.widget->firstRow = 45;
  a.widget->SyncScrollBar(20);
  EXPECT_NEAR(bar->position, 0.5, 1e-9);
  // While the user drags the bar the text follows it and the bar keeps its place.
  bar->dragging = true;
  bar->position = 0.25;
  a.widget->MouseProcessing();
  // (1 - 0.25) * 90 = 67.5, rounded to 68.
  EXPECT_EQ(a.widget->firstRow, 68);
  EXPECT_NEAR(bar->position, 0.25, 1e-9);
  bar->dragging = false;
  a.widget->SetText("short", false);
  a.widget->SyncScrollBar(20);
  EXPECT_FALSE(bar->visible);
  EXPECT_NEAR(bar->position, 1.0, 1e-9);
  EXPECT_NEAR(bar->thumbFraction, 1.0, 1e-9);
}

TEST(TextArea, WheelScrollsOnlyAHoveredOrFocusedArea) {
  Area a;
  a.widget->fontSize = 20;
  a.widget->margin = 0.0;
  a.widget->lineSpacing = 1.0;
  a.widget->wordWrap = false;
  a.PlacePx(0, 0, 500, 200);
  // The parentheses matter: with braces this would be a string of two characters, the values 60
  // and newline.
  std::string text(60, '\n');
  a.widget->SetText(text, false);
  a.widget->focused = false;
  a.desktop.PointAt(800, 700);
  a.desktop.mouse.buttons[4] = true;
  a.widget->MouseProcessing();
  EXPECT_EQ(a.widget->firstRow, 0);
  a.desktop.mouse.buttons[4] = false;
  a.widget->MouseProcessing();
  a.desktop.PointAt(100, 100);
  a.desktop.mouse.buttons[4] = true;
  a.widget->MouseProcessing();
  // One wheel step moves three rows.
  EXPECT_EQ(a.widget->firstRow, 3);
}

TEST(TextArea, PasteAndTypingRespectTheLimit) {
  // A CR LF pair becomes one newline and so does a lone CR; the form feed is dropped and the tab
  // kept.
  EXPECT_EQ(GLTextArea::SanitizePaste("a\r\nb\rc\fd\te"), "a\nb\ncd\te");
  Area a;
  a.widget->maxLength = 7;
  a.widget->SetText("abcd", false);
  a.widget->cursorPos = 4;
  a.widget->InsertText("0123456789", true);
  // Four of seven bytes are taken, so the paste is cut after three.
  EXPECT_EQ(a.widget->text, "abcd012");
  a.Type("z");
  EXPECT_EQ(a.widget->text, "abcd012");
  a.widget->maxLength = 9;
  // Typing arrives byte by byte, so the widget must judge the whole character before any of its
  // bytes may enter the text.
  a.Type("\xe2\x82\xac");
  EXPECT_EQ(a.widget->text, "abcd012") << "a three-byte character does not fit into two bytes";
  a.Type("\xc3\xa9");
  EXPECT_EQ(a.widget->text, "abcd012\xc3\xa9");
  a.Type("\n\r\x02");
  EXPECT_EQ(a.widget->text.size(), 9u);
}

TEST(TextArea, EnterTabAndSubmit) {
  Area a;
  a.PlacePx(0, 0, 500, 300);
  std::vector<std::string> submitted;
  a.widget->onSubmit.push_back([&](std::string s) { submitted.push_back(s); });
  a.Type("ab");
  // Enter and Tab insert their characters from the key event itself; no typing event is sent for
  // them here.
  a.Key(SDLK_RETURN);
  a.Key(SDLK_TAB);
  a.Type("c");
  EXPECT_EQ(a.widget->text, "ab\n\tc");
  // The third argument is Ctrl: with it Enter submits the text and adds no line break.
  a.Key(SDLK_RETURN, false, true);
  EXPECT_EQ(submitted, std::vector<std::string>{"ab\n\tc"});
  a.widget->readOnly = true;
  a.Key(SDLK_RETURN);
  a.Type("x");
  EXPECT_EQ(a.widget->text, "ab\n\tc");
}

}  // namespace
