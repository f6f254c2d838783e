// The table's cell selection, tab-separated copy, paste and cut, editing,
// sorting and listeners.
#include <algorithm>
#include <cstdlib>

#include "framework/core/ascii_text.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/table_tsv.h"
#include "framework/widgets/widget_support.h"

// Keeps one cell rectangle and one active cell, and does the copying, clearing, pasting, editing
// and sorting that work from them. SelectCell and SelectCellRange store clamped, ordered corners,
// and with no rows they reset the selection to -1; SelectionBlock then gives copy and clear the
// rectangle, or the active cell if there is none. An edit lives in editText between BeginEdit and
// CommitEdit or CancelEdit, and reaches the model only through CommitEdit. Sorting reorders the
// model's rows, so it ends both the edit and the selection.
bool GLTable::HasCellSelection() const {
  return hasCellSelection && selStartRow >= 0 && selStartCol >= 0 && selEndRow >= 0 && selEndCol >= 0;
}

void GLTable::SelectCell(int row, int col) {
  if (RowCount() == 0) {
    selectedRow = activeRow = activeCol = -1;
    selStartRow = selStartCol = selEndRow = selEndCol = -1;
    hasCellSelection = false;
    return;
  }
  const int r = std::clamp(row, 0, RowCount() - 1), c = std::clamp(col, 0, Columns() - 1);
  selectedRow = activeRow = r;
  activeCol = c;
  selStartRow = selEndRow = r;
  selStartCol = selEndCol = c;
  hasCellSelection = true;
}

void GLTable::SelectCellRange(int r1, int c1, int r2, int c2) {
  if (RowCount() == 0) {
    SelectCell(0, 0);
    return;
  }
  NormalizeCellRange(r1, c1, r2, c2);
  selStartRow = r1;
  selStartCol = c1;
  selEndRow = r2;
  selEndCol = c2;
  // The lower right corner becomes active whichever way the range was given, so a mouse drag has
  // to keep its own anchor.
  activeRow = selectedRow = r2;
  activeCol = c2;
  hasCellSelection = true;
}

void GLTable::NormalizeCellRange(int& r1, int& c1, int& r2, int& c2) const {
  // Swapping before clamping keeps the corners ordered. In 5 rows and 3 columns, (7, 3) to (2, 1)
  // becomes (2, 1) to (7, 3) and then (2, 1) to (4, 2).
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  // With no rows the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (RowCount() > 0) {
    r1 = std::clamp(r1, 0, RowCount() - 1);
    r2 = std::clamp(r2, 0, RowCount() - 1);
  }
  c1 = std::clamp(c1, 0, Columns() - 1);
  c2 = std::clamp(c2, 0, Columns() - 1);
}

bool GLTable::SelectionBlock(int& r1, int& c1, int& r2, int& c2) const {
  if (RowCount() == 0) return false;
  if (HasCellSelection()) {
    r1 = selStartRow;
    c1 = selStartCol;
    r2 = selEndRow;
    c2 = selEndCol;
  } else {
    if (activeRow < 0 || activeCol < 0) return false;
    r1 = r2 = activeRow;
    c1 = c2 = activeCol;
  }
  NormalizeCellRange(r1, c1, r2, c2);
  return true;
}

std::string GLTable::GetSelectionText() const {
  int r1, c1, r2, c2;
  if (!SelectionBlock(r1, c1, r2, c2)) return std::string();
  std::vector<std::vector<const std::string*>> block;
  for (int r = r1; r <= r2; ++r) {
    auto& row = block.emplace_back();
    for (int c = c1; c <= c2; ++c) row.push_back(GetCell(r, c));
  }
  return table_tsv::Format(block);
}

void GLTable::ClearSelectedCells() {
  if (!cellsEditable) return;
  int r1, c1, r2, c2;
  if (!SelectionBlock(r1, c1, r2, c2)) return;
  // The cells become empty text and the rows stay; the cellEdited listeners are not called.
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) model->SetCell(r, c, std::string());
}

void GLTable::PasteText(const std::string& text) {
  if (!cellsEditable || text.empty()) return;
  const std::vector<std::vector<std::string>> pasted = table_tsv::Parse(text);
  const int n = Columns();
  int row = 0, col = 0;
  if (HasCellSelection()) {
    row = std::min(selStartRow, selEndRow);
    col = std::min(selStartCol, selEndCol);
  } else if (activeRow >= 0 && activeCol >= 0) {
    row = activeRow;
    col = activeCol;
  }
  col = std::clamp(col, 0, n - 1);
  const int count = static_cast<int>(pasted.size());
  // The table grows downwards but not sideways: 4 lines pasted at row 2 of a 3-row table make 6
  // rows, while cells past the last column are dropped.
  if (RowCount() < row + count) model->ResizeRows(row + count);
  int widest = 0;
  for (int j = 0; j < count; ++j) {
    const auto& cells = pasted[static_cast<size_t>(j)];
    widest = std::max(widest, static_cast<int>(cells.size()));
    for (int k = 0; k < static_cast<int>(cells.size()) && col + k < n; ++k)
      model->SetCell(row + j, col + k, cells[static_cast<size_t>(k)]);
  }
  if (RowCount() == 0) {
    SelectCell(0, 0);
    return;
  }
  SelectCellRange(row, col, row + count - 1, std::min(col + widest - 1, n - 1));
}

// Editing.

void GLTable::BeginEdit(int row, int col) {
  if (!cellsEditable || RowCount() == 0) return;
  const int r = std::clamp(row, 0, RowCount() - 1), c = std::clamp(col, 0, Columns() - 1);
  // Brings the row to exactly Columns() cells, so that the cell read below exists even in a short
  // row.
  model->rows[static_cast<size_t>(r)].resize(static_cast<size_t>(Columns()));
  SelectCell(r, c);
  editing = true;
  editRow = r;
  editCol = c;
  editText = model->rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
  editCaret = static_cast<int>(editText.size());
}

void GLTable::CommitEdit() {
  if (!editing) return;
  // The rows may have changed during the edit; if the row is gone, the text is dropped and no
  // listener is told.
  if (editRow >= 0 && editRow < RowCount()) {
    auto& row = model->rows[static_cast<size_t>(editRow)];
    row.resize(static_cast<size_t>(Columns()));
    if (editCol >= 0 && editCol < Columns()) {
      row[static_cast<size_t>(editCol)] = editText;
      NotifyCellEdited(editRow, editCol, editText);
    }
  }
  // Comes last, because it clears the editText stored and passed to the listeners above.
  CancelEdit();
}

void GLTable::CancelEdit() {
  editing = false;
  editRow = editCol = -1;
  editText.clear();
  editCaret = 0;
}

// Listeners: an empty slot is skipped.

void GLTable::NotifyCellSelected(int row, int col) { widgets::Invoke<int, int>(cellSelectedListeners, row, col); }

void GLTable::NotifyRowListeners(const std::vector<std::function<void(int)>>& list, int row) {
  widgets::Invoke<int>(list, row);
}

void GLTable::NotifyCellEdited(int row, int col, const std::string& text) {
  widgets::Invoke<int, int, std::string>(cellEditedListeners, row, col, text);
}

// Sorting.

namespace {

// A whole cell read as a number (leading and trailing blanks allowed).
bool AsNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  const char* begin = s.c_str();
  char* end = nullptr;
  out = std::strtod(begin, &end);
  // Nothing could be read, as for "abc" or blanks alone. "12 " passes below, while "12a" stops at
  // the a and counts as text.
  if (end == begin) return false;
  while (*end && IsAsciiSpace(*end)) ++end;
  return *end == '\0';
}

}  // namespace

void GLTable::SortByColumn(int col, bool ascending) {
  if (col < 0 || col >= Columns()) return;
  CancelEdit();
  struct Key {
    bool number = false;
    double value = 0.0;
    // Points into the model's rows, which stay put until the sort of the index list is done.
    const std::string* text = nullptr;
  };
  static const std::string kEmpty;
  const size_t n = model->rows.size();
  std::vector<Key> keys(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& row = model->rows[i];
    keys[i].text = static_cast<size_t>(col) < row.size() ? &row[static_cast<size_t>(col)] : &kEmpty;
    keys[i].number = AsNumber(*keys[i].text, keys[i].value);
  }
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  // Numbers before text in either direction; ties keep their order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (x.number != y.number) return x.number;
    if (x.number) return ascending ? x.value < y.value : y.value < x.value;
    const int c = AsciiCompareNoCase(*x.text, *y.text);
    return ascending ? c < 0 : c > 0;
  });
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(n);
  // order lists old row numbers in their new sequence: 2, 0, 1 puts old row 2 first.
  for (size_t i : order) sorted.push_back(std::move(model->rows[i]));
  model->rows = std::move(sorted);
  // These are row numbers, not row contents, so after the move they would point at other cells.
  selectedRow = activeRow = activeCol = -1;
  hasCellSelection = false;
  selStartRow = selStartCol = selEndRow = selEndCol = -1;
  ClampState();
  SyncScrollBarV();
}
