// The text area's pointer handling and drawing.

#include <algorithm>
#include <cmath>

#include "framework/core/input_devices.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_text_area.h"
#include "framework/widgets/text_markup.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/ostrel.h"

namespace {
// Turns pointer positions into caret positions and paints the area row by row. A click places the
// caret and sets dragSelecting; MouseProcessing then extends the selection until the button is up,
// and also handles the wheel. Pointer code and Draw share firstRow, which they first read from the
// scroll bar and write back unless the user is holding the bar. Draw paints the background, then
// for each row the selection band and the text over it, then the caret and the border. Vertical
// coordinates grow upwards, so rows are counted down from the top edge.
float F(double v) { return static_cast<float>(v); }
}  // namespace

int GLTextArea::IndexFromPoint(double x, double y, int px) const {
  double l, t, r, b;
  GetScreenRect(l, t, r, b);
  if (!(r > l && t > b)) return 0;
  const double W = widgets::ScreenW(*this), H = widgets::ScreenH(*this);
  const double lh = std::max(LineHeightNdc(px), 1e-9);
  double offset = std::floor((t - margin / H - y) / lh);
  // Written as a negated test so that a NaN also becomes row 0.
  if (!(offset > 0)) offset = 0;
  // Limiting the offset while it is still a double keeps the cast within int, however far below
  // the area the point lies.
  const int rowOffset = static_cast<int>(std::min(offset, static_cast<double>(VisibleRows(px) - 1)));
  const int row = std::clamp(firstRow + rowOffset, 0, VisualRowCount(px) - 1);
  int line, start, count;
  VisualRowToLine(row, px, line, start, count);
  // Rounds to the nearest gap between characters: with cells 0.02 wide, a point 0.029 past the
  // margin gives column 1 and one at 0.031 gives column 2.
  const long long col = std::llround((x - l - margin / W) / std::max(CharWidthNdc(px), 1e-9));
  const int column = static_cast<int>(std::clamp<long long>(col, 0, count));
  return IndexFromColumn(line, start + column);
}

void GLTextArea::EventMouseOut() { hovered = false; }

void GLTextArea::EventMouseClick(int button, double x, double y) {
  if (button != 0) return;
  GLChildWindow::EventMouseClick(button, x, y);
  const int px = FontPx();
  // With shift held the click extends the selection instead of starting a new one.
  MoveCaret(IndexFromPoint(x, y, px), widgets::ShiftHeld(*this));
  EnsureCaretVisible(px);
  SyncScrollBar(px);
  dragSelecting = true;
  ShowCaret();
}

void GLTextArea::EventMouseRelease(int button, double, double) {
  if (button == 0) dragSelecting = false;
}

void GLTextArea::MouseProcessing() {
  if (!active || !visible || !(x2 > x1 && y1 > y2)) return;
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  const int px = FontPx();
  SyncFromScrollBar(px);
  // The bar is read before it is written. While the user drags or presses it, it decides firstRow,
  // so nothing is written back.
  if (!scrollBar || !(scrollBar->dragging || scrollBar->pressed)) SyncScrollBar(px);
  const bool over = HitTest(m->posX, m->posY);
  if (over) hovered = true;
  // The wheel arrives as buttons 3 and 4. Comparing with the previous state makes each press
  // scroll one step, however long it stays down.
  const bool wheelUp = m->buttons[3] && !m->prevButtons[3];
  const bool wheelDown = m->buttons[4] && !m->prevButtons[4];
  if ((wheelUp || wheelDown) && (hovered || focused)) {
    firstRow += (wheelDown ? wheelStep : 0) - (wheelUp ? wheelStep : 0);
    firstRow = std::clamp(firstRow, 0, MaxScroll(px));
    SyncScrollBar(px);
    o->ConsumeInput();
  }
  const bool held = m->buttons[0];
  // There is no test for being over the area, so a drag goes on outside it; IndexFromPoint then
  // clamps to the visible rows and the row's columns.
  if (dragSelecting && held) {
    MoveCaret(IndexFromPoint(m->posX, m->posY, px), true);
    EnsureCaretVisible(px);
    SyncScrollBar(px);
    o->ConsumeInput();
  }
  // Ends the drag from the button state too, in case the release event went elsewhere.
  if (!held) dragSelecting = false;
  if (over && held) o->ConsumeInput();
}

void GLTextArea::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  // Runs before the visibility test, so a hidden area also picks up text written directly by its
  // owner.
  Normalize();
  if (!visible || !(rx2 > rx1 && ry1 > ry2)) return;
  const int px = FontPx();
  SyncFromScrollBar(px);
  if (!scrollBar || !(scrollBar->dragging || scrollBar->pressed)) {
    // A read-only area the user scrolls away from its caret stays there.
    if (!(readOnly && !focused)) EnsureCaretVisible(px);
    SyncScrollBar(px);
  }
  Rend* rend = area.rend;
  if (!rend) return;
  const double W = area.W, H = area.H;
  const double left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  if (backgroundColor) rend->FillRect(F(left), F(top), F(right), F(bottom), backgroundColor.get());
  if (TTF* font = rend->Font) {
    widgets::ClipTo(rend, left, top, right, bottom);
    const double lh = LineHeightNdc(px), cw = std::max(CharWidthNdc(px), 1e-9);
    const double tx = left + margin / W, xr = std::max(right - margin / W, tx), ty = top - margin / H;
    if (text.empty()) {
      font->DrawText(placeholder.c_str(), F(tx), F(ty - lh / 2), 0.0f, px, placeholderColor.get());
    } else {
      const int visibleRows = VisibleRows(px), rowCount = VisualRowCount(px);
      const bool selection = HasSelection();
      int selStart = 0, selEnd = 0;
      if (selection) GetSelectionRange(selStart, selEnd);
      for (int i = 0; i < visibleRows && firstRow + i < rowCount; ++i) {
        int line, start, count;
        VisualRowToLine(firstRow + i, px, line, start, count);
        const double bandTop = ty - i * lh, bandBottom = bandTop - lh, cy = (bandTop + bandBottom) / 2;
        const int ls = LineStart(line), le = LineEnd(line);
        // Tests the whole line, not the row; the clamps below cut the band to the row.
        if (selection && selEnd > ls && selStart <= le) {
          int a, b;
          if (Markup()) {
            a = selStart <= ls ? 0 : ColumnFromIndex(line, selStart);
            b = selEnd >= le ? VisibleLength(line) : ColumnFromIndex(line, selEnd);
          } else {
            a = std::max(selStart, ls) - ls;
            b = std::min(selEnd, le) - ls;
          }
          // Line columns become row columns. For a row of 10 starting at column 10, a selection of
          // columns 5 to 14 gives a = 0 and b = 4. A row outside the selection ends up with a
          // equal to b and gets no band.
          a = std::clamp(a - start, 0, count);
          b = std::clamp(b - start, 0, count);
          if (b > a && selectionColor)
            rend->FillRect(F(std::clamp(tx + a * cw, tx, xr)), F(bandTop), F(std::clamp(tx + b * cw, tx, xr)),
                           F(bandBottom), selectionColor.get());
        }
        if (count <= 0) continue;
        if (!Markup()) {
          const std::string row = text.substr(static_cast<size_t>(ls + start), static_cast<size_t>(count));
          font->DrawText(row.c_str(), F(tx), F(cy), 0.0f, px, textColor.get());
          continue;
        }
        // Coloured runs cut to the row's columns.
        double x = tx;
        int column = 0;
        // The runs cover the whole line, so column counts through all of them. With runs "abc" and
        // "defgh" and a row of 4 columns starting at 2, the pieces drawn are "c" and "def", and x
        // moves on by 1 and 3 cells.
        for (const text_markup::Run& run :
             text_markup::ColoredRuns(text, static_cast<size_t>(ls), static_cast<size_t>(le))) {
          const int runStart = column, runEnd = column + static_cast<int>(run.text.size());
          column = runEnd;
          const int from = std::max(runStart, start), to = std::min(runEnd, start + count);
          if (to <= from) continue;
          const std::string piece =
              run.text.substr(static_cast<size_t>(from - runStart), static_cast<size_t>(to - from));
          font->DrawText(piece.c_str(), F(x), F(cy), 0.0f, px, run.reset ? textColor.get() : &run.color);
          x += (to - from) * cw;
        }
      }
    }
    if (focused && CaretPhase(true)) {
      int row, column;
      CaretRow(cursorPos, px, row, column);
      if (row >= firstRow && row < firstRow + VisibleRows(px)) {
        // Pinned to the right edge, so a caret behind a full row, or beyond the width when
        // wrapping is off, still shows.
        const double x = std::clamp(tx + column * cw, tx, xr);
        const double y = ty - (row - firstRow) * lh;
        rend->DrawLine(F(x), F(y), F(x), F(y - lh), caretColor.get(), 2.0f);
      }
    }
    // Clipping ends before the border is drawn, which keeps the outline from being cut at the
    // area's edges.
    widgets::ClipOff(rend);
  }
  if (drawBorder)
    widgets::Outline(rend, left, top, right, bottom, focused ? focusBorderColor.get() : borderColor.get(), borderWidth);
}

void GLTextArea::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}
