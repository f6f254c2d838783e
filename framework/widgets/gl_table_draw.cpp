// The table's drawing: bands, selection, grid, header and cell text clipped
// per cell, the edit caret and the border.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/widget_styles.h"
#include "framework/widgets/widget_support.h"

namespace {

// Paints the table back to front: background and header bands, hover and stripe bands, the cell
// selection, grid lines, text, the edit caret and last the border, so a later layer covers an
// earlier one. Render fetches the window's rectangle and hands it to Draw, which settles scrolling
// and column widths first and then derives the column edges and row bands the layers share.
// Positions stay in NDC, with y growing upwards, until ScissorTo turns a cell into window pixels.
// The text pass changes the scissor cell by cell, so its state is saved before and put back after.
float F(double v) { return static_cast<float>(v); }

// An edited cell's caret shows half a second, then hides as long.
constexpr int64_t kCaretBlinkNs = 500'000'000;

// The GL scissor box of an NDC rect, inside the window.
void ScissorTo(Rend* rend, double left, double top, double right, double bottom, int W, int H) {
  // NDC runs from -1 to 1, so a position is shifted by 1 and scaled by half the window: with W =
  // 800, left = -0.5 gives 0.5 * 800 / 2 = 200. The box starts at the bottom edge because GL
  // counts y from the bottom.
  int x = static_cast<int>(std::lround((left + 1) * W / 2));
  int y = static_cast<int>(std::lround((bottom + 1) * H / 2));
  int w = static_cast<int>(std::lround((right - left) * W / 2));
  int h = static_cast<int>(std::lround((top - bottom) * H / 2));
  x = std::clamp(x, 0, W - 1);
  y = std::clamp(y, 0, H - 1);
  // The origin is already inside the window, so the size is cut to what remains from there and
  // kept at 1 pixel or more; a negative size would be a GL error.
  w = std::clamp(w, 1, std::max(W - x, 1));
  h = std::clamp(h, 1, std::max(H - y, 1));
  const int box[4] = {x, y, w, h};
  rend->SetScissor(true, box);
}

}  // namespace

void GLTable::Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) {
  const widgets::DrawArea area = widgets::BeginDraw(*this, rx1, ry1, rx2, ry2, offsetX, offsetY);
  FollowScrollBars();
  Rend* rend = area.rend;
  if (!rend) return;
  const int W = static_cast<int>(area.W), H = static_cast<int>(area.H);
  const double left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  const double header = HeaderHeight(), rowH = RowHeight(), bodyTop = top - header;
  const int n = Columns(), rows = RowCount(), slots = VisibleRowsRoundedUp();
  std::vector<double> edges;
  double content = 0.0;
  ComputeColumnEdges(edges, content);
  // The edges carry no drawing offset yet; added once here, it holds for fills, lines, text and
  // caret alike.
  for (double& e : edges) e += offsetX;
  rend->FillRect(F(left), F(top), F(right), F(bottom), backgroundColor.get());
  rend->FillRect(F(left), F(top), F(right), F(bodyTop), headerColor.get());
  for (int k = 0; k < slots && scrollIndex + k < rows; ++k) {
    const double bt = bodyTop - k * rowH, bb = std::max(bt - rowH, bottom);
    const int r = scrollIndex + k;
    // Hover wins over the stripe. The stripe goes by the model row, not the slot, so it moves with
    // its row while scrolling.
    if (r == hoverRow) {
      rend->FillRect(F(left), F(bt), F(right), F(bb), hoverColor.get());
    } else if (r % 2 == 1) {
      rend->FillRect(F(left), F(bt), F(right), F(bb), stripeColor.get());
    }
  }
  if (HasCellSelection()) {
    int r1 = selStartRow, c1 = selStartCol, r2 = selEndRow, c2 = selEndCol;
    NormalizeCellRange(r1, c1, r2, c2);
    // Only rows in view are walked: with rows 2 to 9 selected, scrollIndex 5 and 3 slots, this
    // fills rows 5, 6 and 7.
    for (int r = std::max(r1, scrollIndex); r <= r2 && r < scrollIndex + slots; ++r) {
      const double bt = bodyTop - (r - scrollIndex) * rowH, bb = std::max(bt - rowH, bottom);
      for (int c = c1; c <= c2 && c < n; ++c) {
        const double cl = std::max(edges[static_cast<size_t>(c)], left);
        const double cr = std::min(edges[static_cast<size_t>(c) + 1], right);
        if (cr <= cl) continue;
        // BeginEdit selects the cell it opens, so the edited cell falls inside this range and gets
        // its own colour here.
        const bool edited = editing && r == editRow && c == editCol;
        rend->FillRect(F(cl), F(bt), F(cr), F(bb), edited ? editCellColor.get() : selectionColor.get());
      }
    }
  }
  rend->DrawLine(F(left), F(bodyTop), F(right), F(bodyTop), gridColor.get(), 1.0f);
  for (int k = 1; k <= slots; ++k) {
    const double y = bodyTop - k * rowH;
    if (y < bottom) break;
    rend->DrawLine(F(left), F(y), F(right), F(y), gridColor.get(), 1.0f);
  }
  if (n >= 2) {
    for (int i = 1; i < n; ++i) {
      const double x = edges[static_cast<size_t>(i)];
      if (x > left && x < right) rend->DrawLine(F(x), F(top), F(x), F(bottom), gridColor.get(), 1.0f);
    }
  }
  if (columnResizeEnabled) {
    const int border = columnDragActive ? draggedBorder : hoveredBorder;
    if (border > 0 && border < n) {
      static const GLColor kHovered(0.9f, 0.92f, 0.98f, 0.95f);
      static const GLColor kDragged(1.0f, 0.95f, 0.35f, 1.0f);
      const double x = edges[static_cast<size_t>(border)];
      rend->DrawLine(F(x), F(top), F(x), F(bodyTop), columnDragActive ? &kDragged : &kHovered,
                     columnDragActive ? 3.0f : 2.0f);
    }
  }
  if (TTF* font = rend->Font) {
    widgets::ClipTo(rend, left, top, right, bottom);
    int savedBox[4] = {0, 0, 0, 0};
    // Taken after ClipTo and before the first ScissorTo, which overwrites the box the renderer
    // holds.
    std::copy(rend->ScissorBox(), rend->ScissorBox() + 4, savedBox);
    const bool scissor = rend->ScissorOn();
    const int f = FontSizePx();
    const double inset = cellTextInset / W;
    static const std::string kFirst = "Col 1";
    for (int c = 0; c < n; ++c) {
      const double cl = edges[static_cast<size_t>(c)], cr = edges[static_cast<size_t>(c) + 1];
      // A column out of view must be skipped, since ScissorTo would still leave it a box at least
      // 1 pixel wide.
      if (cr <= left || cl >= right) continue;
      const std::string* name = ColumnCount() == 0 ? &kFirst : GetColumnName(c);
      ScissorTo(rend, std::max(cl, left), top, std::min(cr, right), bodyTop, W, H);
      if (name) font->DrawText(name->c_str(), F(cl + inset), F((top + bodyTop) / 2), 0.0f, f, headerTextColor.get());
    }
    for (int k = 0; k < slots && scrollIndex + k < rows; ++k) {
      const int r = scrollIndex + k;
      const double bt = bodyTop - k * rowH, bb = std::max(bt - rowH, bottom);
      for (int c = 0; c < n; ++c) {
        const double cl = edges[static_cast<size_t>(c)], cr = edges[static_cast<size_t>(c) + 1];
        if (cr <= left || cl >= right) continue;
        const bool edited = editing && r == editRow && c == editCol;
        // The model keeps the old text until CommitEdit, so the edited cell is drawn from
        // editText.
        const std::string* cell = edited ? &editText : GetCell(r, c);
        if (!cell || cell->empty()) continue;
        ScissorTo(rend, std::max(cl, left), bt, std::min(cr, right), bb, W, H);
        font->DrawText(cell->c_str(), F(cl + inset), F((bt + bb) / 2), 0.0f, f, cellTextColor.get());
      }
    }
    const bool caretShown = editing && rend->redraw.Blink(kCaretBlinkNs);
    if (editing && editRow >= scrollIndex && editRow < scrollIndex + slots && editCol >= 0 && editCol < n &&
        caretShown) {
      static const GLColor kCaret(1.0f, 0.98f, 0.35f, 1.0f);
      const double bt = bodyTop - (editRow - scrollIndex) * rowH, bb = std::max(bt - rowH, bottom);
      const int caret = std::clamp(editCaret, 0, static_cast<int>(editText.size()));
      // Pixels become NDC by 2 / W: caret 3 with 10-pixel glyph cells at W = 800 lies 3 * 10 * 2 /
      // 800 = 0.075 right of the text's start.
      const double x = edges[static_cast<size_t>(editCol)] + inset + caret * GlyphPx(f) * 2.0 / W;
      // The scissor may still be that of the last cell drawn, which would cut off the caret.
      rend->SetScissor(false, savedBox);
      rend->DrawLine(F(x), F(bt - 2.0 / H), F(x), F(bb + 2.0 / H), &kCaret, 2.0f);
    }
    rend->SetScissor(scissor, savedBox);
    widgets::ClipOff(rend);
  }
  if (drawBorder) {
    Theme::TableBorderHook(tableBorderColor.get(), focused);
    const float bw = static_cast<float>(borderWidth);
    rend->DrawLine(F(left), F(top), F(right), F(top), tableBorderColor.get(), bw);
    rend->DrawLine(F(right), F(top), F(right), F(bottom), tableBorderColor.get(), bw);
    rend->DrawLine(F(right), F(bottom), F(left), F(bottom), tableBorderColor.get(), bw);
    rend->DrawLine(F(left), F(bottom), F(left), F(top), tableBorderColor.get(), bw);
  }
}

void GLTable::Render(double offsetX, double offsetY) {
  double l, t, r, b;
  if (visible && widgets::RenderRect(*this, -1, l, t, r, b)) Draw(l, t, r, b, offsetX, offsetY);
}
