// The table's keys, typing and pointer work.
#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/core/input_devices.h"
#include "framework/core/text_editing.h"
#include "framework/core/utf8_text.h"
#include "framework/render/ttf.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/text_widget_support.h"
#include "framework/widgets/widget_support.h"
#include "framework/windows/ostrel.h"

// Turns keys, typed characters and the polled mouse into selection, editing, scrolling and column
// widths. Key and character events are refused unless the table is active, visible and focused;
// while a cell is being edited, keys go to EditKey, which works on editText and leaves the model
// alone until the edit is committed. MouseProcessing compares the button with its previous state
// to find a press, which starts either a border drag or a selection drag; later passes carry that
// drag on until EndPointerDrags clears it on release. Widths set by dragging or fitting are stored
// as fractions of the table's width.
bool GLTable::EditKey(int key, bool ctrl) {
  const int length = static_cast<int>(editText.size());
  editCaret = std::clamp(editCaret, 0, length);
  switch (key) {
    case SDLK_BACKSPACE: text_editing::BackspaceAtCaret(editText, editCaret); return true;
    case SDLK_DELETE: text_editing::DeleteAtCaret(editText, editCaret); return true;
    case SDLK_RETURN:
    case SDLK_F2:
    case SDLK_KP_ENTER: CommitEdit(); return true;
    case SDLK_ESCAPE: CancelEdit(); return true;
    case SDLK_HOME: editCaret = 0; return true;
    case SDLK_END: editCaret = length; return true;
    case SDLK_RIGHT:
      editCaret = static_cast<int>(utf8::NextBoundary(editText, static_cast<size_t>(editCaret)));
      return true;
    case SDLK_LEFT:
      editCaret = static_cast<int>(utf8::PreviousBoundary(editText, static_cast<size_t>(editCaret)));
      return true;
    default: break;
  }
  if (ctrl && key == SDLK_c) {
    widgets::SetClipboardText(editText);
    return true;
  }
  // Control characters are dropped, so pasted tabs and line breaks do not split into cells here as
  // they do in PasteText.
  if (ctrl && key == SDLK_v) {
    std::string clip;
    if (widgets::GetClipboardText(clip))
      text_editing::InsertAtCaretCapped(text_editing::DropControlCharacters(clip), editText, editCaret,
                                        std::numeric_limits<size_t>::max());
    return true;
  }
  return false;
}

bool GLTable::EventKeyPressed(int key, bool shift, bool ctrl, bool alt) {
  if (!active || !visible || !focused || alt) return false;
  NormalizeColumnFractions();
  if (editing) return EditKey(key, ctrl);
  const int n = Columns();
  if (ctrl) {
    switch (key) {
      case SDLK_a:
        if (RowCount() > 0) SelectCellRange(0, 0, RowCount() - 1, n - 1);
        EnsureActiveRowVisible();
        return true;
      case SDLK_c: widgets::SetClipboardText(GetSelectionText()); return true;
      case SDLK_v: {
        std::string clip;
        if (widgets::GetClipboardText(clip)) {
          PasteText(clip);
          EnsureActiveRowVisible();
        }
        return true;
      }
      case SDLK_x:
        // The copy must come first, as the clear empties the same cells. In a table that is not
        // editable, only the copy happens.
        widgets::SetClipboardText(GetSelectionText());
        ClearSelectedCells();
        return true;
      default: break;
    }
  }
  // Checked after the Ctrl keys so that a paste can still fill an empty table.
  if (RowCount() == 0) return false;
  if (activeRow < 0 || activeRow >= RowCount()) activeRow = 0;
  if (activeCol < 0 || activeCol >= n) activeCol = 0;
  selectedRow = activeRow;
  if (key == SDLK_BACKSPACE || key == SDLK_DELETE) {
    ClearSelectedCells();
    return true;
  }
  if (key == SDLK_F2) {
    if (cellsEditable) BeginEdit(activeRow, activeCol);
    return true;
  }
  int row = activeRow, col = activeCol;
  switch (key) {
    case SDLK_HOME: col = 0; break;
    case SDLK_END: col = n - 1; break;
    case SDLK_RIGHT: ++col; break;
    case SDLK_LEFT: --col; break;
    case SDLK_DOWN: ++row; break;
    case SDLK_UP: --row; break;
    default: return false;
  }
  col = std::clamp(col, 0, n - 1);
  row = std::clamp(row, 0, RowCount() - 1);
  if (shift) {
    // Without a range the active cell becomes one, which gives the extension a start corner.
    if (!HasCellSelection()) SelectCell(activeRow, activeCol);
    SelectCellRange(selStartRow, selStartCol, row, col);
  } else {
    SelectCell(row, col);
  }
  NotifyCellSelected(activeRow, activeCol);
  if (selectedRow >= 0) NotifyRowListeners(rowSelectedListeners, selectedRow);
  EnsureActiveRowVisible();
  return true;
}

bool GLTable::EventTextInput(char c) {
  if (!active || !visible || !focused || !editing) return false;
  // Control characters are taken but not inserted. The cast keeps bytes from 128 up from turning
  // negative, so the bytes of a UTF-8 character pass one at a time.
  if (static_cast<unsigned char>(c) < 32) return true;
  editCaret = std::clamp(editCaret, 0, static_cast<int>(editText.size()));
  editText.insert(static_cast<size_t>(editCaret), 1, c);
  ++editCaret;
  return true;
}

// Pointer.

void GLTable::EndPointerDrags() {
  columnDragActive = false;
  draggedBorder = -1;
  dragStartFractions.clear();
  selectionDragActive = false;
}

void GLTable::EventMouseOut() {
  hovered = false;
  hoverRow = hoverCol = hoveredBorder = -1;
  const Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  // A drag outlives the pointer's leaving while the button is down; MouseProcessing ends it on
  // release.
  if (!m || !m->buttons[0]) EndPointerDrags();
}

void GLTable::EventMouseClick(int button, double x, double y) {
  if (button == 3 || button == 4) {
    // A scrollStep of 0 or less still moves one row. The index may leave its range here, so it is
    // clamped before the bar is told.
    scrollIndex += (button == 4 ? 1 : -1) * std::max(scrollStep, 1);
    ClampState();
    SyncScrollBarV();
  } else if (button == 0) {
    GLChildWindow::EventMouseClick(button, x, y);
  }
}

void GLTable::MouseProcessing() {
  if (!active || !visible || !(x2 > x1 && y1 > y2)) return;
  Ostrel* o = Manager();
  const Mouse* m = o ? o->Services().mouse : nullptr;
  if (!m) return;
  FollowScrollBars();
  const double px = m->posX, py = m->posY;
  const bool hit = GLChildWindow::HitTest(px, py);
  if (hit) hovered = true;
  hoveredBorder = HitTestColumnBorder(px, py);
  if (!CellAt(px, py, hoverRow, hoverCol, false)) hoverRow = hoverCol = -1;
  const bool held = m->buttons[0];
  const bool pressed = held && !m->prevButtons[0];
  const uint64_t now = widgets::NowMs(*this);
  if (pressed && columnResizeEnabled && hit && hoveredBorder > 0) {
    // Border b lies between columns b - 1 and b. A first press starts a drag; a second on the same
    // border within doubleClickMs fits the column on its left. At 350 ms, presses at 1000 and 1300
    // count as a pair, since 300 is not over 350.
    if (hoveredBorder != lastClickBorder || now - lastBorderClickMs > doubleClickMs) {
      lastClickBorder = hoveredBorder;
      lastBorderClickMs = now;
      columnDragActive = true;
      draggedBorder = hoveredBorder;
      // The drag works from this snapshot on every pass, so changes do not build up from pass to
      // pass.
      dragStartFractions = customColumnFractions;
    } else {
      AutoFitColumn(hoveredBorder - 1);
      columnDragActive = false;
      draggedBorder = -1;
      lastClickBorder = -1;
      lastBorderClickMs = 0;
    }
    o->ConsumeInput();
    selectionDragActive = false;
    return;
  }
  if (held && columnDragActive) {
    DragColumnBorder(px);
    o->ConsumeInput();
  } else if (!columnDragActive) {
    int row, col;
    if (pressed && CellAt(px, py, row, col, false)) {
      // The edit is stored before the selection moves; a press inside the edited cell leaves it
      // open.
      if (editing && (editRow != row || editCol != col)) CommitEdit();
      const int before = selectedRow;
      if (widgets::ShiftHeld(*this) && activeRow >= 0 && activeCol >= 0) {
        const int fromRow = activeRow, fromCol = activeCol;
        SelectCellRange(fromRow, fromCol, row, col);
        // A drag goes on from the range's fixed corner, so the press pass
        // keeps the range the Shift press made.
        dragAnchorRow = fromRow;
        dragAnchorCol = fromCol;
      } else {
        SelectCell(row, col);
        dragAnchorRow = activeRow;
        dragAnchorCol = activeCol;
      }
      selectionDragActive = true;
      NotifyCellSelected(activeRow, activeCol);
      if (selectedRow != before) NotifyRowListeners(rowSelectedListeners, selectedRow);
      // The second press counts by the row pressed: a Shift press makes the
      // range's far corner active, which must not activate an earlier row.
      if (row == lastClickRow && now - lastRowClickMs <= doubleClickMs) {
        NotifyRowListeners(rowActivatedListeners, activeRow);
        if (cellsEditable) BeginEdit(activeRow, activeCol);
      }
      lastClickRow = row;
      lastRowClickMs = now;
      o->ConsumeInput();
    }
    // Clamping to the body lets the drag go on when the pointer is past the cells.
    if (held && selectionDragActive && CellAt(px, py, row, col, true)) {
      SelectCellRange(dragAnchorRow, dragAnchorCol, row, col);
      o->ConsumeInput();
    }
  }
  if (!held) EndPointerDrags();
  if (hit && held) o->ConsumeInput();
}

void GLTable::DragColumnBorder(double x) {
  const int n = Columns();
  if (!columnResizeEnabled || draggedBorder <= 0 || draggedBorder >= n ||
      static_cast<int>(dragStartFractions.size()) < n || !(x2 > x1 && y1 > y2))
    return;
  const double W = widgets::ScreenW(*this);
  const double w = x2 - x1;
  const double minW = std::max(minColumnWidthPx, 1.0) * 2.0 / W;
  double left = 0.0, sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double wi = std::max(minW, dragStartFractions[static_cast<size_t>(i)] * w);
    if (i < draggedBorder - 1) left += wi;
    sum += wi;
  }
  const double overflow = std::max(std::max(w, sum) - w, 0.0);
  double dx, dy;
  GetParentDragOffset(dx, dy);
  customColumnFractions = dragStartFractions;
  customColumnFractions.resize(static_cast<size_t>(n));
  hasCustomColumnFractions = true;
  // The pointer is taken into the scrolled content, then the columns to the left are subtracted.
  // With x = 0.1, x1 = -0.5, no offset or scroll and left = 0.3, the width is 0.3; in a table 1.5
  // wide that is a fraction of 0.2.
  const double width = std::max(x - dx - x1 + std::clamp(scrollXPx * 2.0 / W, 0.0, overflow) - left, minW);
  customColumnFractions[static_cast<size_t>(draggedBorder - 1)] = width / std::max(w, 1e-9);
  NormalizeColumnFractions();
  SyncScrollBarH();
}

int GLTable::GlyphPx(int f) const {
  const TTF* font = widgets::FontOf(*this);
  // The glyph's width-to-size ratio, held between 0.2 and 1, or 0.5 without a usable font: size 20
  // at 0.5 gives 10 pixels.
  const double ratio = font && font->baseSize >= 1
                           ? std::clamp(static_cast<double>(font->baseCellWidth) / font->baseSize, 0.2, 1.0)
                           : 0.5;
  return std::max(static_cast<int>(std::lround(std::max(f, 8) * ratio)), 1);
}

void GLTable::AutoFitColumn(int index) {
  NormalizeColumnFractions();
  const int n = Columns();
  if (index < 0 || index >= n || !(x2 > x1 && y1 > y2)) return;
  size_t longest = 0;
  if (const std::string* name = GetColumnName(index)) longest = name->size();
  for (const auto& row : model->rows)
    if (static_cast<size_t>(index) < row.size()) longest = std::max(longest, row[static_cast<size_t>(index)].size());
  // Both insets, the longest text and 10 pixels to spare: 10 bytes at 9 pixels with an inset of 8
  // need 16 + 90 + 10 = 116. Length is counted in bytes.
  const double width = 2 * cellTextInset + static_cast<double>(longest) * GlyphPx(FontSizePx()) + 10;
  const double W = widgets::ScreenW(*this);
  customColumnFractions.resize(static_cast<size_t>(n), 1.0 / n);
  hasCustomColumnFractions = true;
  // Divided by the table's own pixel width: 116 pixels at W = 800 in a table 1.0 wide (400 pixels)
  // give 0.29.
  customColumnFractions[static_cast<size_t>(index)] =
      std::max(width, minColumnWidthPx) / std::max(W * (x2 - x1) / 2.0, 1.0);
  NormalizeColumnFractions();
  SyncScrollBarH();
}
