// The table: model access, column widths, geometry, hit tests and the bars.
#include "framework/widgets/gl_table.h"

#include <algorithm>
#include <cmath>

#include "framework/render/rend.h"
#include "framework/render/ui_scale.h"
#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/widget_support.h"

// Grows the model just far enough: SetCell(2, 1) on an empty model makes three rows, of which row
// 2 has two cells and rows 0 and 1 have none. Rows may therefore differ in length.
void GLTableModel::SetCell(int row, int col, std::string text) {
  if (row < 0 || col < 0) return;
  if (rows.size() <= static_cast<size_t>(row)) rows.resize(static_cast<size_t>(row) + 1);
  auto& cells = rows[static_cast<size_t>(row)];
  if (cells.size() <= static_cast<size_t>(col)) cells.resize(static_cast<size_t>(col) + 1);
  cells[static_cast<size_t>(col)] = std::move(text);
}

void GLTableModel::ResizeRows(int n) { rows.resize(static_cast<size_t>(std::max(n, 0))); }

GLTable::GLTable() : model(std::make_shared<GLTableModel>()) {}
GLTable::GLTable(int childId) : GLChildWindow(childId), model(std::make_shared<GLTableModel>()) {}
GLTable::~GLTable() = default;

bool GLTable::Init() {
  GLChildWindow::Init();
  backgroundColor = widgets::MakeColor(0.09f, 0.11f, 0.16f, 1.0f);
  headerColor = widgets::MakeColor(0.14f, 0.2f, 0.35f, 1.0f);
  headerTextColor = widgets::MakeColor(0.98f, 0.98f, 1.0f, 1.0f);
  gridColor = widgets::MakeColor(0.4f, 0.48f, 0.65f, 1.0f);
  stripeColor = widgets::MakeColor(0.12f, 0.14f, 0.2f, 1.0f);
  hoverColor = widgets::MakeColor(0.2f, 0.28f, 0.45f, 1.0f);
  selectionColor = widgets::MakeColor(0.3f, 0.46f, 0.78f, 1.0f);
  editCellColor = widgets::MakeColor(0.95f, 0.63f, 0.16f, 1.0f);
  cellTextColor = widgets::MakeColor(0.95f, 0.95f, 0.98f, 1.0f);
  tableBorderColor = widgets::MakeColor(0.72f, 0.78f, 0.92f, 1.0f);
  ClampState();
  return true;
}

void GLTable::Deinit() {
  GLChildWindow::Deinit();
  // Loops over the members' addresses so that the members themselves are reset. The model and its
  // rows stay.
  for (auto* c : {&backgroundColor, &headerColor, &headerTextColor, &gridColor, &stripeColor, &hoverColor,
                  &selectionColor, &editCellColor, &cellTextColor, &tableBorderColor})
    c->reset();
}

// Model.

void GLTable::SetModel(std::shared_ptr<GLTableModel> newModel) {
  // Null is replaced by an empty model, because the other methods use the pointer without checking
  // it.
  model = newModel ? std::move(newModel) : std::make_shared<GLTableModel>();
  // The new model may have another number of columns, so widths are settled before the scroll bars
  // are computed from them.
  NormalizeColumnFractions();
  ClampState();
  SyncScrollBarV();
  SyncScrollBarH();
}

void GLTable::SetColumns(std::vector<std::string> names) {
  model->columns = std::move(names);
  // Cleared before normalizing, which then copies columnFractions over the custom widths instead
  // of keeping them.
  hasCustomColumnFractions = false;
  NormalizeColumnFractions();
  ClampState();
  SyncScrollBarV();
  SyncScrollBarH();
}

void GLTable::SetRows(std::vector<std::vector<std::string>> newRows) {
  model->rows = std::move(newRows);
  // With no rows left, last is -1, so both row indices fall to -1, the value for none.
  const int last = RowCount() - 1;
  if (activeRow > last) activeRow = last;
  if (selectedRow > last) selectedRow = last;
  if (RowCount() == 0) {
    activeCol = -1;
    hasCellSelection = false;
    selStartRow = selStartCol = selEndRow = selEndCol = -1;
    CancelEdit();
  }
  ClampState();
  SyncScrollBarV();
  SyncScrollBarH();
}

void GLTable::AddRow(std::vector<std::string> cells) {
  model->rows.push_back(std::move(cells));
  ClampState();
  SyncScrollBarV();
  SyncScrollBarH();
}

// Every index into the old rows is dropped and any edit cancelled before the bars are synced, so
// nothing refers to a row that is gone.
void GLTable::ClearRows() {
  model->rows.clear();
  selectedRow = hoverRow = hoverCol = activeRow = activeCol = -1;
  hasCellSelection = false;
  selStartRow = selStartCol = selEndRow = selEndCol = -1;
  CancelEdit();
  scrollIndex = 0;
  scrollXPx = 0.0;
  SyncScrollBarV();
  SyncScrollBarH();
}

const std::vector<std::vector<std::string>>* GLTable::GetRows() const { return &model->rows; }

// This and the next two getters return null for an index out of range, otherwise a pointer into
// the model. It holds only until the columns or rows are changed.
const std::string* GLTable::GetColumnName(int index) const {
  if (index < 0 || index >= ColumnCount()) return nullptr;
  return &model->columns[static_cast<size_t>(index)];
}

const std::vector<std::string>* GLTable::GetRow(int index) const {
  if (index < 0 || index >= RowCount()) return nullptr;
  return &model->rows[static_cast<size_t>(index)];
}

const std::string* GLTable::GetCell(int row, int col) const {
  const auto* r = GetRow(row);
  // Checked against the row's own length, since a row may have fewer cells than there are columns.
  if (!r || col < 0 || col >= static_cast<int>(r->size())) return nullptr;
  return &(*r)[static_cast<size_t>(col)];
}

int GLTable::ColumnCount() const { return static_cast<int>(model->columns.size()); }
int GLTable::RowCount() const { return static_cast<int>(model->rows.size()); }
// At least 1, so a table without columns still has one full-width column and 1 / n is defined.
int GLTable::Columns() const { return std::max(ColumnCount(), 1); }

// Column widths.

void GLTable::SetColumnFractions(std::vector<double> fractions) {
  columnFractions = std::move(fractions);
  // The custom widths are the ones ComputeColumnEdges uses. While hasCustomColumnFractions is set
  // they stay as they are, and only the base fractions change.
  if (!hasCustomColumnFractions) customColumnFractions = columnFractions;
  NormalizeColumnFractions();
  SyncScrollBarH();
}

// A list of the wrong length, or one that adds up to nothing, becomes equal shares; negative and
// non-finite entries become 0. The rest is not scaled to a sum of 1: {2, -1, 1} turns into {2, 0,
// 1}, and a sum above 1 gives columns wider than the table, which then scrolls sideways.
void GLTable::NormalizeFractions(std::vector<double>& fractions) const {
  const size_t n = static_cast<size_t>(Columns());
  if (fractions.size() != n) fractions.assign(n, 1.0 / static_cast<double>(n));
  double sum = 0.0;
  for (double& f : fractions) {
    if (!std::isfinite(f) || f < 0.0) f = 0.0;
    sum += f;
  }
  if (sum <= 1e-9) fractions.assign(n, 1.0 / static_cast<double>(n));
}

void GLTable::NormalizeColumnFractions() {
  NormalizeFractions(columnFractions);
  // Custom widths survive only while their count matches the columns; otherwise they restart from
  // the base fractions.
  if (hasCustomColumnFractions && customColumnFractions.size() == static_cast<size_t>(Columns())) {
    NormalizeFractions(customColumnFractions);
    return;
  }
  ResetCustomColumnFractions();
}

void GLTable::ResetCustomColumnFractions() {
  customColumnFractions = columnFractions;
  NormalizeFractions(customColumnFractions);
  hasCustomColumnFractions = false;
}

// Geometry.

int GLTable::FontSizePx() const {
  const bool rect = x2 > x1 && y1 > y2;
  if (!rect || !parent) return fontSize <= 0 ? 14 : std::clamp(fontSize, 8, 220);
  // Coordinates span 2 over the window's height, hence the half. A table 1.0 high in a 1000 px
  // window is 500 px, and an automatic font is then floor(27.5) = 27 before UI scaling.
  const double heightPx = widgets::ScreenH(*this) * (y1 - y2) / 2.0;
  int size;
  if (fontSize <= 0) {
    size = static_cast<int>(std::floor(0.055 * heightPx));
  } else if (scaleFontWithHeight) {
    // The factor stays within 0.5 to 4, so a font size of 20 gives 10 to 80 before UI scaling.
    const double k = std::clamp(heightPx / std::max(2.2 * Rend::TextSize, 1.0), 0.5, 4.0);
    size = static_cast<int>(std::lround(fontSize * k));
  } else {
    size = fontSize;
  }
  return UIScale::ScalePx(size, 8, 220);
}

double GLTable::HeaderHeight() const {
  if (!(x2 > x1 && y1 > y2)) return 0.0;
  const double H = widgets::ScreenH(*this), h = y1 - y2;
  const int f = std::max(FontSizePx(), 8);
  // The least height that fits the text, the font size plus 12 px of padding being halved along
  // with it: 2 * f + 12 over H is f + 6 px. The header is capped at half the table, but this
  // minimum wins over the cap in a very low table.
  const double mh = (2.0 * f + 12.0) / H;
  return std::min(std::max(std::clamp(headerFraction, 0.1, 0.4) * h, mh), std::max(h / 2, mh));
}

double GLTable::RowHeight() const {
  if (!(x2 > x1 && y1 > y2)) return 0.0;
  const double H = widgets::ScreenH(*this);
  const int f = std::max(FontSizePx(), 8);
  const double body = std::max(y1 - y2 - HeaderHeight(), 1e-9);
  // Fourteen rows fill the body unless the text needs more. With H = 1000 and a 20 px font the
  // minimum is 0.048: a body of 0.8 gives rows of about 0.057, while a body of 0.48 gives 0.048
  // and ten rows.
  return std::max(body / 14.0, (2.0 * f + 8.0) / H);
}

int GLTable::VisibleRows() const {
  const double rh = RowHeight();
  if (rh <= 0) return 1;
  const double body = std::max(y1 - y2 - HeaderHeight(), 1e-9);
  // Counts whole rows only. The 1e-9 keeps a quotient such as 13.9999999999 from being cut to 13.
  return std::max(static_cast<int>(std::floor(body / rh + 1e-9)), 1);
}

int GLTable::VisibleRowsRoundedUp() const {
  const double rh = RowHeight();
  if (rh <= 0) return 1;
  const double body = std::max(y1 - y2 - HeaderHeight(), 1e-9);
  // Counts a partly visible last row too: where 10.4 rows fit, VisibleRows gives 10 and this gives
  // 11.
  return std::max(static_cast<int>(std::ceil(body / rh - 1e-9)), 1);
}

int GLTable::MaxScrollIndex() const { return std::max(RowCount() - VisibleRows(), 0); }

// Yields one edge more than there are columns, shifted left by the scroll. For x1 = -1, x2 = 1, W
// = 1000 and three fractions of 0.5, each column is 1 wide, the content 3 and the overflow 1. A
// scrollXPx of 250 shifts by 0.5, so the edges are -1.5, -0.5, 0.5 and 1.5.
void GLTable::ComputeColumnEdges(std::vector<double>& edges, double& contentWidth) const {
  const int n = Columns();
  const double W = widgets::ScreenW(*this);
  const double w = x2 - x1;
  const double minW = std::max(minColumnWidthPx, 1.0) * 2.0 / W;
  std::vector<double> widths(static_cast<size_t>(n));
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double f =
        i < static_cast<int>(customColumnFractions.size()) ? customColumnFractions[static_cast<size_t>(i)] : 1.0 / n;
    widths[static_cast<size_t>(i)] = std::max(minW, f * w);
    sum += widths[static_cast<size_t>(i)];
  }
  contentWidth = std::max(w, sum);
  const double overflow = contentWidth - w;
  edges.assign(1, x1 - std::clamp(scrollXPx * 2.0 / W, 0.0, std::max(overflow, 0.0)));
  for (double width : widths) edges.push_back(edges.back() + width);
}

double GLTable::ContentWidth() const {
  std::vector<double> edges;
  double content = 0.0;
  ComputeColumnEdges(edges, content);
  return content;
}

double GLTable::HorizontalOverflow() const { return std::max(ContentWidth() - (x2 - x1), 0.0); }

int GLTable::ColumnAt(double x) const {
  double dx, dy;
  GetParentDragOffset(dx, dy);
  // Takes the pointer's x with the parent's drag offset still in it, which is why CellAt adds dx
  // back before calling. Points beyond either end give the first or last column, and a shared edge
  // belongs to the column on its left.
  x -= dx;
  std::vector<double> edges;
  double content = 0.0;
  ComputeColumnEdges(edges, content);
  if (x <= edges.front()) return 0;
  if (x >= edges.back()) return static_cast<int>(edges.size()) - 2;
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (edges[i] <= x && x <= edges[i + 1]) return static_cast<int>(i);
  return -1;
}

bool GLTable::CellAt(double x, double y, int& row, int& col, bool clampToBody) const {
  row = col = -1;
  if (!(x2 > x1 && y1 > y2) || RowCount() == 0) return false;
  double dx, dy;
  GetParentDragOffset(dx, dy);
  const double px = x - dx, py = y - dy;
  const double bodyTop = y1 - HeaderHeight();
  double cx = px, cy = py;
  if (clampToBody) {
    // With clampToBody a point outside snaps to the nearest cell. The 1e-9 keeps it just below the
    // header, and the inner max keeps the upper bound from dropping under y2.
    cy = std::clamp(py, y2, std::max(bodyTop - 1e-9, y2));
    cx = std::clamp(px, x1, x2);
  } else if (!(px >= x1 && px <= x2 && py >= y2 && py < bodyTop)) {
    return false;
  }
  const int c = ColumnAt(cx + dx);
  if (c < 0) return false;
  const double rh = std::max(RowHeight(), 1e-12);
  // The strip below the last whole row counts as that row, and a point below the last data row
  // gives the last row. RowAt returns -1 in both cases.
  const int offset = std::clamp(static_cast<int>(std::floor((bodyTop - cy) / rh)), 0, std::max(VisibleRows() - 1, 0));
  row = std::clamp(scrollIndex + offset, 0, RowCount() - 1);
  col = c;
  return true;
}

int GLTable::RowAt(double x, double y) const {
  if (!(x2 > x1 && y1 > y2)) return -1;
  double dx, dy;
  GetParentDragOffset(dx, dy);
  const double px = x - dx, py = y - dy;
  const double bodyTop = y1 - HeaderHeight();
  if (!(px >= x1 && px <= x2 && py >= y2 && py < bodyTop)) return -1;
  const int i = static_cast<int>(std::floor((bodyTop - py) / std::max(RowHeight(), 1e-12)));
  if (i >= 0 && i < VisibleRows() && scrollIndex + i < RowCount()) return scrollIndex + i;
  return -1;
}

int GLTable::HitTestColumnBorder(double x, double y) const {
  if (!columnResizeEnabled || !(x2 > x1 && y1 > y2)) return -1;
  double dx, dy;
  GetParentDragOffset(dx, dy);
  const double px = x - dx, py = y - dy;
  if (!(px >= x1 && px <= x2 && py >= y1 - HeaderHeight() && py <= y1)) return -1;
  std::vector<double> edges;
  double content = 0.0;
  ComputeColumnEdges(edges, content);
  const double grab = std::max(columnGrabPx, 2.0) * 2.0 / widgets::ScreenW(*this);
  // Only inner borders count, so the result i is the border between columns i - 1 and i. When two
  // are within reach, the left one is returned.
  for (int i = 1; i + 1 < static_cast<int>(edges.size()); ++i)
    if (std::fabs(px - edges[static_cast<size_t>(i)]) <= grab) return i;
  return -1;
}

// Scrolling.

void GLTable::SetScrollBarV(GLScrollBarV* bar) {
  scrollBarV = bar;
  SyncScrollBarV();
}

void GLTable::SetScrollBarH(GLScrollBarH* bar) {
  scrollBarH = bar;
  SyncScrollBarH();
}

// A held bar moves the table, and the table then updates the bar. Clamping and column widths come
// first because both scroll ranges depend on them.
void GLTable::FollowScrollBars() {
  ClampState();
  NormalizeColumnFractions();
  ScrollFromBarV();
  SyncScrollBarV();
  ScrollFromBarH();
  SyncScrollBarH();
}

// A selection past the end moves to the last row, while a hover past the end is dropped. scrollXPx
// gets only its lower limit here; SyncScrollBarH applies the upper one.
void GLTable::ClampState() {
  scrollStep = std::max(scrollStep, 1);
  columnGrabPx = std::max(widgets::Finite(columnGrabPx, 8.0), 2.0);
  minColumnWidthPx = std::max(widgets::Finite(minColumnWidthPx, 56.0), 20.0);
  scrollIndex = std::clamp(scrollIndex, 0, MaxScrollIndex());
  scrollXPx = std::max(widgets::Finite(scrollXPx, 0.0), 0.0);
  if (selectedRow >= RowCount()) selectedRow = RowCount() - 1;
  if (hoverRow >= RowCount()) hoverRow = -1;
}

void GLTable::ScrollFromBarV() {
  if (!scrollBarV || !(scrollBarV->dragging || scrollBarV->pressed)) return;
  const int m = MaxScrollIndex();
  if (m <= 0) {
    scrollIndex = 0;
    return;
  }
  const double p = std::clamp(widgets::Finite(scrollBarV->position, 1.0), 0.0, 1.0);
  // Position 1 is the top: with m = 20, a position of 0.75 gives row 5.
  scrollIndex = static_cast<int>(std::clamp<long long>(std::llround(m * (1.0 - p)), 0, m));
}

void GLTable::SyncScrollBarV() {
  if (!scrollBarV) return;
  const int v = VisibleRows(), rows = RowCount(), m = MaxScrollIndex();
  // The thumb shows the visible share, 10 of 40 rows giving 0.25, but at least 0.03 so that it
  // does not vanish in long tables.
  scrollBarV->thumbFraction = std::max(std::min(static_cast<double>(v) / std::max(rows, 1), 1.0), 0.03);
  scrollBarV->pageStep = std::clamp(0.9 * scrollBarV->thumbFraction, 0.01, 1.0);
  // While the bar is held its position is the user's input, and writing it back from the rounded
  // row index would make the thumb jump.
  if (!scrollBarV->dragging && !scrollBarV->pressed) {
    scrollBarV->position = m <= 0 ? 1.0 : 1.0 - static_cast<double>(scrollIndex) / m;
    scrollBarV->ClampValues();
  }
  scrollBarV->visible = alwaysShowScrollBars || v < rows;
}

void GLTable::ScrollFromBarH() {
  if (!scrollBarH || !(scrollBarH->dragging || scrollBarH->pressed)) return;
  const double overflow = HorizontalOverflow();
  // Position 0 is the left end here. The overflow is turned into pixels by W / 2: an overflow of 1
  // at position 0.5 with W = 1000 gives 250.
  scrollXPx = overflow > 1e-9 ? overflow * std::clamp(widgets::Finite(scrollBarH->position, 0.0), 0.0, 1.0) *
                                    widgets::ScreenW(*this) / 2.0
                              : 0.0;
}

void GLTable::SyncScrollBarH() {
  if (!scrollBarH || !(x2 > x1 && y1 > y2)) return;
  const double W = widgets::ScreenW(*this);
  const double content = ContentWidth(), w = x2 - x1, overflow = std::max(content - w, 0.0);
  // When everything fits, the sideways scroll is reset as well, so no old shift returns once the
  // columns overflow again.
  if (overflow <= 1e-9) {
    scrollXPx = 0.0;
    scrollBarH->thumbFraction = 1.0;
    scrollBarH->position = 0.0;
    scrollBarH->pageStep = 1.0;
    scrollBarH->ClampValues();
    scrollBarH->visible = alwaysShowScrollBars;
    return;
  }
  scrollXPx = std::clamp(scrollXPx, 0.0, overflow * W / 2.0);
  scrollBarH->thumbFraction = std::clamp(w / content, 0.03, 1.0);
  scrollBarH->pageStep = std::clamp(0.9 * scrollBarH->thumbFraction, 0.01, 1.0);
  if (!scrollBarH->dragging && !scrollBarH->pressed) {
    scrollBarH->position = std::clamp(scrollXPx * 2.0 / W / overflow, 0.0, 1.0);
    scrollBarH->ClampValues();
  }
  scrollBarH->visible = true;
}

void GLTable::EnsureActiveRowVisible() {
  if (activeRow < 0) return;
  const int v = VisibleRows();
  if (activeRow < scrollIndex) scrollIndex = activeRow;
  // Scrolls just far enough to make the row the last whole one: row 25 with 10 visible gives 16,
  // showing rows 16 to 25. A row above the view becomes the first one instead.
  if (activeRow >= scrollIndex + v) scrollIndex = activeRow - v + 1;
  ClampState();
  SyncScrollBarV();
  SyncScrollBarH();
}
