// The text area's rows: wrapping, row and column mapping, scrolling and the
// bound scroll bar.
#include <algorithm>
#include <cmath>

#include "framework/render/ttf.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/text_markup.h"
#include "framework/widgets/widget_support.h"

// Lays the lines out as rows and keeps the scroll position in step with the caret, the bar and the
// partner. Rows caches each line's visible length and first row; VisualRowToLine goes from a row
// to its line through that table, and CaretRow goes back from a byte index to a row. Callers take
// px from FontPx once and pass it through, so one operation measures with one size.
// SyncFromScrollBar reads firstRow from the bar, and SyncScrollBar writes it back.
int GLTextArea::FontPx() const {
  if (fontSize > 0) return fontSize;
  if (!Manager()) return 14;
  // A tenth of the area's height in pixels, the factor 0.5 being there because the screen is 2
  // units tall. With a screen of 820 and an area 0.5 tall that is 20.5, so 20.
  const int size = static_cast<int>(std::floor(widgets::ScreenH(*this) * std::fabs(y1 - y2) * 0.5 * 0.1));
  return std::clamp(size, 9, 42);
}

double GLTextArea::LineHeightNdc(int px) const {
  const double h = widgets::ScreenH(*this);
  TTF* font = widgets::FontOf(*this);
  // Without a font a cell is taken as tall as the pixel size.
  const int cell = std::max(font ? font->GetCellHeight(std::max(px, 1)) : px, 1);
  // Converts pixels to screen units: a cell of 16 on a screen of 800 with spacing 1.25 gives 0.05.
  // The lower limit equals 5 pixels.
  return std::max(cell * 2.0 / h * lineSpacing, 10.0 / h);
}

int GLTextArea::WrapColumns(int px) const {
  if (!(x2 > x1 && y1 > y2)) return 1;
  const double width = std::max(x2 - x1 - 2 * margin / widgets::ScreenW(*this), 1e-9);
  // A hair of slack keeps an exact fit from losing a column to rounding.
  const double cols = std::floor(width / std::max(CharWidthNdc(px), 1e-9) + 1e-9);
  // At least one column, since Rows and CaretRow divide by it; the upper limit keeps the cast
  // within int.
  return static_cast<int>(std::clamp(cols, 1.0, 1e9));
}

int GLTextArea::VisibleRows(int px) const {
  if (!(x2 > x1 && y1 > y2)) return 1;
  const double height = std::max(y1 - y2 - 2 * margin / widgets::ScreenH(*this), 1e-9);
  // Rounding down means a row that fits just partly is not counted.
  const double rows = std::floor(height / std::max(LineHeightNdc(px), 1e-9) + 1e-9);
  return static_cast<int>(std::clamp(rows, 1.0, 1e9));
}

const GLTextArea::RowLayout& GLTextArea::Rows(int px) const {
  const int cols = wordWrap ? WrapColumns(px) : 1;
  RowLayout& r = rows_;
  // The column count is part of the key, so a new width or font size that changes it also forces a
  // new layout.
  if (r.valid && r.revision == textRevision_ && r.cols == cols && r.wrap == wordWrap && r.markup == Markup()) return r;
  r.revision = textRevision_;
  r.text = text;
  r.cols = cols;
  r.wrap = wordWrap;
  r.markup = Markup();
  const int lines = LineCount();
  r.visibleLength.assign(static_cast<size_t>(lines), 0);
  r.firstRow.assign(static_cast<size_t>(lines) + 1, 0);
  int total = 0;
  for (int l = 0; l < lines; ++l) {
    const int length = VisibleLength(l);
    r.visibleLength[static_cast<size_t>(l)] = length;
    r.firstRow[static_cast<size_t>(l)] = total;
    // Rounds up, with one row for an empty line: at 10 columns, lengths 0, 20 and 25 take 1, 2 and
    // 3 rows.
    total += wordWrap ? std::max((length + cols - 1) / cols, 1) : 1;
  }
  r.firstRow[static_cast<size_t>(lines)] = total;
  r.valid = true;
  return r;
}

int GLTextArea::VisualRowCount(int px) const {
  if (!wordWrap) return LineCount();
  return std::max(Rows(px).firstRow.back(), 1);
}

void GLTextArea::VisualRowToLine(int row, int px, int& line, int& columnStart, int& columnCount) const {
  const RowLayout& r = Rows(px);
  if (!wordWrap) {
    line = std::clamp(row, 0, LineCount() - 1);
    columnStart = 0;
    columnCount = std::min(r.visibleLength[static_cast<size_t>(line)], WrapColumns(px));
    return;
  }
  const int cols = r.cols;
  const int rowCount = std::max(r.firstRow.back(), 1);
  const int clamped = std::clamp(row, 0, rowCount - 1);
  const auto it = std::upper_bound(r.firstRow.begin(), r.firstRow.end() - 1, clamped);
  line = std::max(static_cast<int>(it - r.firstRow.begin()) - 1, 0);
  const int length = r.visibleLength[static_cast<size_t>(line)];
  columnStart = cols * (clamped - r.firstRow[static_cast<size_t>(line)]);
  columnCount = std::min(std::max(length - columnStart, 0), cols);
}

void GLTextArea::CaretRow(int index, int px, int& row, int& column) const {
  int line, col;
  LineAndColumnOf(index, line, col);
  if (!wordWrap) {
    row = line;
    column = col;
    return;
  }
  const RowLayout& r = Rows(px);
  const int earlier = r.firstRow[static_cast<size_t>(std::min(line, static_cast<int>(r.firstRow.size()) - 1))];
  const int cols = r.cols;
  // At 10 columns, column 11 is row 1, column 1, while column 10 is row 0, column 10.
  if (col == 0 || col % cols != 0) {
    row = earlier + col / cols;
    column = col % cols;
  } else {
    // A caret right after a full row stays at that row's end.
    row = earlier + (col - 1) / cols;
    column = cols;
  }
}

int GLTextArea::IndexFromRowCol(int row, int column, int px) const {
  int line, start, count;
  VisualRowToLine(row, px, line, start, count);
  return IndexFromColumn(line, start + std::clamp(column, 0, count));
}

int GLTextArea::MaxScroll(int px) const { return std::max(VisualRowCount(px) - VisibleRows(px), 0); }

void GLTextArea::EnsureCaretVisible(int px) {
  int row, column;
  CaretRow(cursorPos, px, row, column);
  const int v = VisibleRows(px);
  // Scrolls no further than needed: a caret above becomes the top row, one below the bottom row.
  // With 5 visible rows and the caret on row 12, firstRow becomes 8.
  if (row < firstRow) firstRow = row;
  if (row >= firstRow + v) firstRow = row - v + 1;
  firstRow = std::clamp(firstRow, 0, MaxScroll(px));
}

void GLTextArea::SetScrollBar(GLScrollBarV* bar) {
  scrollBar = bar;
  SyncScrollBar(FontPx());
}

void GLTextArea::SyncScrollBar(int px) {
  if (!scrollBar) return;
  const int total = Markup() ? VisualRowCount(px) : LineCount();
  const int v = VisibleRows(px);
  const int m = MaxScroll(px);
  firstRow = std::clamp(firstRow, 0, m);
  scrollBar->visible = v < total || alwaysShowScrollBar;
  scrollBar->thumbFraction = std::clamp(static_cast<double>(v) / std::max(total, 1), 0.03, 1.0);
  scrollBar->pageStep = std::clamp(0.9 * scrollBar->thumbFraction, 0.01, 1.0);
  if (!scrollBar->dragging) {
    // The bar's position runs from 1 at the top to 0 at the bottom: with 10 rows to scroll,
    // firstRow 3 gives 0.7. It is not touched while the user holds the bar.
    const double p = m < 1 ? 1.0 : 1.0 - static_cast<double>(firstRow) / m;
    if (!scrollBar->pressed) {
      scrollBar->position = p;
      scrollBar->ClampValues();
    }
  }
  // Sets the partner's firstRow without calling its SyncScrollBar, so two areas that are each
  // other's partner do not recurse.
  if (partner) partner->firstRow = std::clamp(firstRow, 0, partner->MaxScroll(partner->FontPx()));
}

void GLTextArea::SyncFromScrollBar(int px) {
  if (!scrollBar) return;
  const int m = MaxScroll(px);
  // Everything fits, so whatever the bar's position says, the first row is 0.
  if (m < 1) {
    firstRow = 0;
    return;
  }
  const double p = std::clamp(widgets::Finite(scrollBar->position, 1.0), 0.0, 1.0);
  // The inverse of the formula in SyncScrollBar: 0.7 with 10 rows to scroll gives row 3 again.
  firstRow = static_cast<int>(std::clamp<long long>(std::llround(m * (1.0 - p)), 0, m));
  if (partner) partner->firstRow = std::clamp(firstRow, 0, partner->MaxScroll(partner->FontPx()));
}
