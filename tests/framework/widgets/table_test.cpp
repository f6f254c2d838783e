/*
 * Drives a table on a 1000 x 600 px desktop with mouse passes, keys and direct calls, then reads
 * its public fields. The fixture fills it with more rows than fit, so selection and scrolling can
 * be tested together. Clicks are aimed with the table's own column edges, row height and scroll
 * index, and the double-press tests move the desktop's clock by hand. The tab-separated format is
 * tested alone first and then through copy and paste on a selection. Saved state is checked by a
 * round trip into a second table and by applying older and newer versions to it.
 */
#include "framework/widgets/gl_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/table_tsv.h"
#include "tests/framework/widgets/text_widget_fixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class TableTest : public ::testing::Test {
 protected:
  TableTest() {
    t.PlacePx(0, 0, 600, 300);
    table().SetColumns({"Name", "Key", "Note"});
    Rows rows;
    for (int i = 0; i < 30; ++i) rows.push_back({"r" + std::to_string(i), "k", "n"});
    table().SetRows(rows);
  }
  GLTable& table() { return *t.widget; }
  // The pixel centre of a body cell as drawn now.
  void CellCentre(int row, int col, int& px, int& py) {
    // ComputeColumnEdges() yields one more edge than there are columns, so col and col + 1 enclose
    // the cell. Both indexes must be in range, as nothing here checks them.
    std::vector<double> edges;
    double content = 0.0;
    table().ComputeColumnEdges(edges, content);
    const double bodyTop = table().y1 - table().HeaderHeight();
    // NDC y falls downwards, so rows are subtracted from the body's top. At scroll index 0, row 3
    // has its centre 3.5 rows of 20 px below the 54 px header, which is 124 px under the table's
    // top. A row scrolled out of view gives a point outside the body.
    const double y = bodyTop - (row - table().scrollIndex + 0.5) * table().RowHeight();
    px = t.desktop.PixelX((edges[static_cast<size_t>(col)] + edges[static_cast<size_t>(col) + 1]) / 2);
    py = t.desktop.PixelY(y);
  }
  void Press(int row, int col, bool shift = false) {
    int px, py;
    CellCentre(row, col, px, py);
    // Set before the pass, because the table reads Shift while it handles the press. The value
    // stays in force until the next Press() replaces it.
    t.desktop.modifiers = shift ? KMOD_LSHIFT : 0;
    t.desktop.PointAt(px, py);
    t.desktop.mouse.buttons[0] = true;
    table().MouseProcessing();
    // The first pass saw a button that is down now and was up before, which is a press. Swapping
    // the two flags makes the second pass a release, and clearing the old flag at the end lets the
    // next call press afresh.
    t.desktop.mouse.prevButtons[0] = true;
    t.desktop.mouse.buttons[0] = false;
    table().MouseProcessing();
    t.desktop.mouse.prevButtons[0] = false;
  }
  // Rows and columns are inclusive, with the start corner at the top left. selectedRow has to
  // follow the active row, so it is checked against the same argument.
  void ExpectRange(int r1, int c1, int r2, int c2, int activeRow, int activeCol) {
    EXPECT_TRUE(table().HasCellSelection());
    EXPECT_EQ(table().selStartRow, r1);
    EXPECT_EQ(table().selStartCol, c1);
    EXPECT_EQ(table().selEndRow, r2);
    EXPECT_EQ(table().selEndCol, c2);
    EXPECT_EQ(table().activeRow, activeRow);
    EXPECT_EQ(table().activeCol, activeCol);
    EXPECT_EQ(table().selectedRow, activeRow);
  }

  test::WidgetOnDesktop<GLTable> t{1000, 600};
};

// Multiplying by 600 / 2 turns an NDC height into pixels. The body is 300 - 54 = 246 px high, and
// 246 / 20 = 12.3 gives 12 whole rows, or 13 with the cut one. Only whole rows count for
// scrolling, so the last index is 30 - 12 = 18.
TEST_F(TableTest, GeometryOfAThreeHundredPixelTable) {
  EXPECT_EQ(table().FontSizePx(), 16);
  EXPECT_NEAR(table().HeaderHeight() * 600 / 2, 54.0, 1e-6);
  EXPECT_NEAR(table().RowHeight() * 600 / 2, 20.0, 1e-6);
  EXPECT_EQ(table().VisibleRows(), 12);
  EXPECT_EQ(table().VisibleRowsRoundedUp(), 13);
  EXPECT_EQ(table().MaxScrollIndex(), 18);
}

TEST_F(TableTest, ColumnFractionsAreRepaired) {
  // With a sum of zero there is nothing to share out in proportion, so the columns become equal.
  table().SetColumnFractions({0, 0, 0});
  EXPECT_EQ(table().customColumnFractions, (std::vector<double>{1.0 / 3, 1.0 / 3, 1.0 / 3}));
  // A negative fraction counts as 0, and the others already add up to 1 and stay as they are.
  table().SetColumnFractions({0.5, -1, 0.5});
  EXPECT_EQ(table().customColumnFractions, (std::vector<double>{0.5, 0, 0.5}));
  std::vector<double> edges;
  double content = 0.0;
  table().ComputeColumnEdges(edges, content);
  // The minimum applies to drawing only, and the stored fraction stays 0. The columns then take
  // 300 + 56 + 300 = 656 px in a 600 px table, which is where the overflow below comes from.
  EXPECT_NEAR((edges[2] - edges[1]) * 1000 / 2, 56.0, 1e-6) << "the middle column is drawn at the minimum width";
  EXPECT_GT(table().HorizontalOverflow(), 0.0);
  table().hasCustomColumnFractions = true;
  // Going from three columns to two makes the old widths meaningless, so the flag is dropped and
  // the list gets the new length.
  table().SetColumns({"a", "b"});
  EXPECT_FALSE(table().hasCustomColumnFractions);
  EXPECT_EQ(table().customColumnFractions.size(), 2u);
}

TEST_F(TableTest, ClickAndShiftClickSelectARange) {
  t.widget->focused = true;
  Press(3, 0);
  ExpectRange(3, 0, 3, 0, 3, 0);
  Press(1, 2, true);
  // Shift extends from the first cell (3, 0) to (1, 2), and the corners are put in order. The
  // active cell is the range's end corner (3, 2), not the cell that was clicked.
  ExpectRange(1, 0, 3, 2, 3, 2);
}

TEST_F(TableTest, ShiftArrowsGrowAndShrinkTheRange) {
  table().SelectCell(2, 1);
  t.Key(SDLK_DOWN, true);
  ExpectRange(2, 1, 3, 1, 3, 1);
  t.Key(SDLK_DOWN, true);
  ExpectRange(2, 1, 4, 1, 4, 1);
  table().SelectCell(2, 1);
  t.Key(SDLK_UP, true);
  // From a single cell, Shift+Up moves the start up and leaves the active cell at the end, row 2.
  // The next Shift+Up moves that end to row 1, so the range shrinks to one cell instead of growing
  // further.
  ExpectRange(1, 1, 2, 1, 2, 1);
  t.Key(SDLK_UP, true);
  ExpectRange(1, 1, 1, 1, 1, 1);
  // Without Shift the range collapses to the one cell that End moves to, in the last column.
  t.Key(SDLK_END);
  ExpectRange(1, 2, 1, 2, 1, 2);
  t.Key(SDLK_a, false, true);
  ExpectRange(0, 0, 29, 2, 29, 2);
  // Selecting all makes row 29 active. With 12 whole rows visible, the smallest index that shows
  // it is 29 - 12 + 1 = 18.
  EXPECT_EQ(table().scrollIndex, 18) << "the active row is scrolled into view";
}

TEST_F(TableTest, SecondPressActivatesWithinTheDoubleClickTime) {
  std::vector<int> activated;
  table().rowActivatedListeners.push_back([&](int row) { activated.push_back(row); });
  table().rowActivatedListeners.push_back(nullptr);  // skipped
  table().cellsEditable = false;
  Press(2, 0);
  t.desktop.Advance(0.3);
  // Another column of the same row still counts as the second press, because activation goes by
  // row.
  Press(2, 1);
  EXPECT_EQ(activated, std::vector<int>{2});
  t.desktop.Advance(0.3);
  Press(2, 2);
  EXPECT_EQ(activated, (std::vector<int>{2, 2})) << "a third press within 350 ms of the second";
  // Presses fall at 0, 0.3, 0.6 and 1.0 s. The first three are 300 ms apart, but the last comes
  // 400 ms after the third and so begins a new sequence.
  t.desktop.Advance(0.4);
  Press(2, 2);
  EXPECT_EQ(activated.size(), 2u);
}

TEST_F(TableTest, ColumnBorderDragAndAutoFit) {
  std::vector<double> edges;
  double content = 0.0;
  table().ComputeColumnEdges(edges, content);
  // Column borders are grabbed in the header, so the pointer stays at the header's middle height
  // for the whole drag.
  const int headerY = t.desktop.PixelY(table().y1 - table().HeaderHeight() / 2);
  t.desktop.PointAt(t.desktop.PixelX(edges[1]), headerY);
  t.desktop.mouse.buttons[0] = true;
  table().MouseProcessing();
  EXPECT_TRUE(table().columnDragActive);
  // Marks the button as held, so the next pass continues the drag instead of seeing a second
  // press.
  t.desktop.mouse.prevButtons[0] = true;
  t.desktop.PointAt(t.desktop.PixelX(edges[1]) + 100, headerY);
  table().MouseProcessing();
  EXPECT_TRUE(table().hasCustomColumnFractions);
  // The first column grows from 200 to 300 px, a fraction of 0.5. The tolerance leaves room for
  // the border being rounded to a whole pixel.
  EXPECT_NEAR(table().customColumnFractions[0], (200.0 + 100.0) / 600.0, 0.01);
  // The neighbour keeps its width instead of giving way, so the fractions may add up to more than
  // 1 after a drag.
  EXPECT_NEAR(table().customColumnFractions[1], 1.0 / 3, 1e-9);
  t.desktop.mouse.buttons[0] = false;
  table().MouseProcessing();
  EXPECT_FALSE(table().columnDragActive);
  // Two presses on a border within 350 ms fit the column left of it.
  table().ComputeColumnEdges(edges, content);
  // The drag ended with the old flag still down. Without this reset the first pass of the loop
  // would not count as a new press.
  t.desktop.mouse.prevButtons[0] = false;
  // edges[2] was read again after the drag, which moved this border to about 500 px. The column to
  // its left needs 16 + 24 + 10 = 50 px for its text and is raised to the 56 px minimum.
  for (int i = 0; i < 2; ++i) {
    t.desktop.PointAt(t.desktop.PixelX(edges[2]), headerY);
    t.desktop.mouse.buttons[0] = true;
    table().MouseProcessing();
    t.desktop.mouse.prevButtons[0] = true;
    t.desktop.mouse.buttons[0] = false;
    table().MouseProcessing();
    t.desktop.mouse.prevButtons[0] = false;
    t.desktop.Advance(0.1);
  }
  // "Key" and "k": 3 bytes at 8-pixel glyphs (16 px font, half-width cells) + 2 insets + 10.
  EXPECT_NEAR(table().customColumnFractions[1], std::max(2 * 8.0 + 3 * 8 + 10, 56.0) / 600.0, 1e-9);
}

TEST(TableTsv, CopyFormatsMissingCellsAndRoundTripsSpecialCells) {
  const std::string a = "a", b = "b", c = "c", d = "d";
  // A null pointer stands for a missing cell and is written as an empty one, so both lines have
  // the same number of tabs.
  EXPECT_EQ(table_tsv::Format({{&a, &b, &c}, {&d, nullptr, nullptr}}), "a\tb\tc\nd\t\t");
  const std::vector<std::string> cells = {"tab\there", "two\nlines", "\"quoted\"", "say \"hi\"", "", "cr\rend",
                                          "plain"};
  std::vector<std::vector<const std::string*>> block(1);
  // Must loop by reference: the block stores addresses into cells, and a copy would be gone before
  // Format() reads it.
  for (const auto& s : cells) block[0].push_back(&s);
  const std::string text = table_tsv::Format(block);
  const auto back = table_tsv::Parse(text);
  ASSERT_EQ(back.size(), 1u) << text;
  EXPECT_EQ(back[0], cells);
  EXPECT_EQ(table_tsv::QuoteCell("say \"hi\""), "say \"hi\"") << "quotes inside a cell stay as they are";
  // A stray quote is ordinary text.
  EXPECT_EQ(table_tsv::Parse("\"open\tx"), (Rows{{"\"open", "x"}}));
  // A closing quote has to be followed by a tab, a line break or the end of the text. Here a b
  // follows, so both quotes are kept as text.
  EXPECT_EQ(table_tsv::Parse("\"a\"b\tc"), (Rows{{"\"a\"b", "c"}}));
  // CR LF ends a row like a single newline, and the line break at the end opens one more row with
  // a single empty cell.
  EXPECT_EQ(table_tsv::Parse("1\t2\r\n3\t4\r\n"), (Rows{{"1", "2"}, {"3", "4"}, {""}}));
}

TEST_F(TableTest, CopyPasteAndCutThroughTheSelection) {
  // The second row has one cell where the table has three columns, so the copy has to fill in the
  // two missing ones.
  table().SetRows({{"a", "b", "c"}, {"d"}});
  table().SelectCellRange(0, 0, 1, 2);
  EXPECT_EQ(table().GetSelectionText(), "a\tb\tc\nd\t\t");
  table().SetColumns({"x", "y"});
  table().SetRows({});
  // Pasting into a table without rows creates them. The final line break adds a third, which is
  // why the selection below reaches row 2.
  table().PasteText("1\t2\r\n3\t4\r\n");
  EXPECT_EQ(*table().GetRows(), (Rows{{"1", "2"}, {"3", "4"}, {""}}));
  ExpectRange(0, 0, 2, 1, 2, 1);
  table().SelectCell(0, 1);
  // The text starts in column 1, so x lands in the last column, and y and z have no column to go
  // to.
  table().PasteText("x\ty\tz");
  EXPECT_EQ(*table().GetRow(0), (std::vector<std::string>{"1", "x"})) << "cells past the last column are dropped";
  // A cell with a tab and a newline survives a copy and a paste.
  table().SetRows({{"tab\tin", "line\nbreak"}, {"", ""}});
  table().SelectCellRange(0, 0, 0, 1);
  // Copied before the selection moves, since the text comes from the cells selected at that
  // moment.
  const std::string copied = table().GetSelectionText();
  table().SelectCell(1, 0);
  table().PasteText(copied);
  EXPECT_EQ(*table().GetRow(1), (std::vector<std::string>{"tab\tin", "line\nbreak"}));
  table().SelectCellRange(0, 0, 0, 1);
  // Cutting empties the cells but keeps the row and its number of cells.
  table().ClearSelectedCells();
  EXPECT_EQ(*table().GetRow(0), (std::vector<std::string>{"", ""}));
  // The selection still lies in row 0, so a paste would show up there if it were not refused.
  table().cellsEditable = false;
  table().PasteText("q");
  EXPECT_EQ(*table().GetRow(0), (std::vector<std::string>{"", ""}));
}

TEST_F(TableTest, EditingCommitsWholeCharacters) {
  std::vector<std::string> edited;
  table().cellEditedListeners.push_back([&](int, int, std::string s) { edited.push_back(s); });
  table().BeginEdit(0, 1);
  EXPECT_TRUE(table().editing);
  EXPECT_EQ(table().editText, "k");
  // EventTextInput() takes one byte at a time, so the two-byte UTF-8 character arrives in two
  // calls.
  for (char c : std::string("\xc3\xa9")) table().EventTextInput(c);
  EXPECT_EQ(table().editText, "k\xc3\xa9");
  t.Key(SDLK_LEFT);
  // The caret counts bytes. It moves from 3 to 1, over both bytes of the character, and Delete
  // then removes both, so no half character is left.
  EXPECT_EQ(table().editCaret, 1);
  t.Key(SDLK_DELETE);
  EXPECT_EQ(table().editText, "k");
  // A control character is not typed into the cell, and the commit below still yields "k".
  table().EventTextInput('\t');
  t.Key(SDLK_RETURN);
  EXPECT_FALSE(table().editing);
  EXPECT_EQ(*table().GetCell(0, 1), "k");
  // A commit with Return is told even though the text equals the old one.
  EXPECT_EQ(edited, std::vector<std::string>{"k"});
  table().BeginEdit(0, 0);
  table().EventTextInput('z');
  t.Key(SDLK_ESCAPE);
  EXPECT_EQ(*table().GetCell(0, 0), "r0");
  table().BeginEdit(0, 0);
  // The edited cell disappears with its row, so the edit has to end too.
  table().SetRows({});
  EXPECT_FALSE(table().editing);
}

TEST_F(TableTest, StateRoundTripAndMigrations) {
  table().SelectCellRange(2, 0, 4, 1);
  table().scrollIndex = 3;
  table().hasCustomColumnFractions = true;
  table().customColumnFractions = {0.5, 0.25, 0.25};
  nlohmann::json saved;
  table().SaveState(saved, nullptr);
  EXPECT_EQ(saved["state_version"], 3);
  test::WidgetOnDesktop<GLTable> other(1000, 600);
  other.PlacePx(0, 0, 600, 300);
  other.widget->SetColumns({"a", "b", "c"});
  // Columns and rows go in before the state, because the restored cells are limited to those that
  // exist.
  other.widget->SetRows(*table().GetRows());
  other.widget->ApplyState(saved, nullptr);
  EXPECT_EQ(other.widget->selStartRow, 2);
  EXPECT_EQ(other.widget->selEndCol, 1);
  // SelectCellRange(2, 0, 4, 1) made its end the active cell, hence row 4.
  EXPECT_EQ(other.widget->activeRow, 4);
  EXPECT_EQ(other.widget->scrollIndex, 3);
  EXPECT_EQ(other.widget->customColumnFractions, (std::vector<double>{0.5, 0.25, 0.25}));

  // Version 1: the active cell and the selection flag come from the other keys.
  nlohmann::json v1 = {{"selected_row", 5}, {"sel_start_row", 1}, {"sel_start_col", 0}, {"sel_end_row", 2},
                       {"sel_end_col", 2}, {"column_fractions", {0.2, 0.3, 0.5}}};
  // The active row comes from selected_row and the active column from sel_end_col. Row 5 lies
  // outside the selected rows 1 to 2 and is kept all the same. The mere presence of fractions
  // turns custom widths on.
  other.widget->ApplyState(v1, nullptr);
  EXPECT_EQ(other.widget->activeRow, 5);
  EXPECT_EQ(other.widget->activeCol, 2);
  EXPECT_TRUE(other.widget->hasCellSelection);
  EXPECT_TRUE(other.widget->hasCustomColumnFractions);
  EXPECT_EQ(other.widget->customColumnFractions, (std::vector<double>{0.2, 0.3, 0.5}));
  EXPECT_EQ(other.widget->scrollXPx, 0.0);
  // Version 2 without fractions: no custom widths.
  other.widget->ApplyState({{"state_version", 2}, {"active_row", 1}, {"active_col", 9}}, nullptr);
  EXPECT_FALSE(other.widget->hasCustomColumnFractions);
  EXPECT_EQ(other.widget->activeCol, 2) << "clamped to the columns";
  EXPECT_FALSE(other.widget->hasCellSelection);
  // Without selection keys the range is reset to -1, and the one from the earlier state does not
  // linger.
  EXPECT_EQ(other.widget->selStartRow, -1);
  // A future version is skipped whole.
  other.widget->ApplyState({{"state_version", 4}, {"active_row", 0}}, nullptr);
  // The skipped state asked for row 0, so the 1 from the state before shows that nothing was taken
  // from it.
  EXPECT_EQ(other.widget->activeRow, 1);
}

TEST_F(TableTest, SortKeepsNumbersByValueAndEndsTheSelection) {
  table().SetRows({{"b", "10"}, {"a", "9"}, {"C", "x"}, {"d", ""}});
  // A selection is made first so that the last check has something to lose. After a sort the same
  // row numbers would hold other data.
  table().SelectCell(1, 0);
  table().SortByColumn(1, true);
  // As numbers 9 comes before 10, while a comparison of the strings would put "10" first.
  EXPECT_EQ((*table().GetRows())[0][0], "a");
  EXPECT_EQ((*table().GetRows())[1][0], "b");
  table().SortByColumn(0, false);
  EXPECT_EQ((*table().GetRows())[0][0], "d");
  // Letter case is ignored: descending gives d, C, b, a. By byte value the capital C would come
  // last.
  EXPECT_EQ((*table().GetRows())[1][0], "C");
  EXPECT_FALSE(table().HasCellSelection());
}

TEST_F(TableTest, VerticalBarFollowsTheRows) {
  // The bar is a child of the window, and the table gets a pointer to it, through which it sets
  // the thumb, the position and the visibility.
  auto* bar = t.window->AddChild<GLScrollBarV>(2, 2);
  table().SetScrollBarV(bar);
  EXPECT_TRUE(bar->visible);
  // The thumb shows the share of whole visible rows: 12 of 30 is 0.4.
  EXPECT_NEAR(bar->thumbFraction, 12.0 / 30, 1e-9);
  table().scrollIndex = 9;
  // The field was written directly, so the bar has to be brought up to date by hand. Index 9 of at
  // most 18 is halfway.
  table().SyncScrollBarV();
  EXPECT_NEAR(bar->position, 0.5, 1e-9);
  // Button 4 is the wheel turned down here and moves the table by one row.
  t.widget->EventMouseClick(4, 0, 0);
  EXPECT_EQ(table().scrollIndex, 10);
  table().SetRows({{"one"}});
  // A single row fits without scrolling, so the bar is hidden.
  EXPECT_FALSE(bar->visible);
}

}  // namespace
