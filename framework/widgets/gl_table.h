#pragma once
// The grid widget: a shared GLTableModel (column names and rows of text
// cells) shown with a header, zebra rows, a hover highlight, a rectangular
// cell selection, resizable columns, in-place editing and bound scroll bars.
// One file per concern: gl_table_<concern>.cpp (model and geometry,
// drawing, selection and clipboard, keys and mouse, state).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/windows/gl_child_window.h"

class GLScrollBarH;
class GLScrollBarV;

struct GLTableModel {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;

  // Grows the rows and the row as needed; nothing for a negative index.
  void SetCell(int row, int col, std::string text);
  void ResizeRows(int n);
};

class GLTable : public GLChildWindow {
 public:
  GLTable();
  explicit GLTable(int childId);
  ~GLTable() override;

  bool Init() override;
  void Deinit() override;
  void Draw(double rx1, double ry1, double rx2, double ry2, double offsetX, double offsetY) override;
  void Render(double offsetX, double offsetY) override;
  void EventMouseOut() override;
  void EventMouseClick(int button, double x, double y) override;
  bool EventKeyPressed(int key, bool shift, bool ctrl, bool alt) override;
  bool EventTextInput(char c) override;
  unsigned StateMask() const override { return WidgetStateSpecific; }
  int StateVersion() const override { return 3; }
  bool IsStateVersionCurrent(int version) const override { return version >= 1 && version <= 3; }
  bool MigrateState(nlohmann::json& state, int savedVersion) override;
  void SaveWidgetState(nlohmann::json& out) override;
  void ApplyWidgetState(const nlohmann::json& state) override;
  void MouseProcessing() override;

  // Model.
  void SetModel(std::shared_ptr<GLTableModel> newModel);
  void SetColumns(std::vector<std::string> names);
  void SetRows(std::vector<std::vector<std::string>> newRows);
  void AddRow(std::vector<std::string> cells);
  void ClearRows();
  std::shared_ptr<GLTableModel> GetModel() const { return model; }
  const std::vector<std::vector<std::string>>* GetRows() const;
  const std::string* GetColumnName(int index) const;
  const std::vector<std::string>* GetRow(int index) const;
  const std::string* GetCell(int row, int col) const;
  int ColumnCount() const;
  int RowCount() const;

  // Column widths.
  void SetColumnFractions(std::vector<double> fractions);
  void NormalizeColumnFractions();
  void NormalizeFractions(std::vector<double>& fractions) const;
  void ResetCustomColumnFractions();

  // Geometry (NDC; W and H the window's pixel size).
  int FontSizePx() const;
  double HeaderHeight() const;
  double RowHeight() const;
  int VisibleRows() const;
  int VisibleRowsRoundedUp() const;
  int MaxScrollIndex() const;
  void ComputeColumnEdges(std::vector<double>& edges, double& contentWidth) const;
  double ContentWidth() const;
  double HorizontalOverflow() const;
  int ColumnAt(double x) const;
  bool CellAt(double x, double y, int& row, int& col, bool clampToBody) const;
  int RowAt(double x, double y) const;
  int HitTestColumnBorder(double x, double y) const;

  // Scrolling.
  void SetScrollBarV(GLScrollBarV* bar);
  void SetScrollBarH(GLScrollBarH* bar);
  void ClampState();
  void ScrollFromBarV();
  void ScrollFromBarH();
  void SyncScrollBarV();
  void SyncScrollBarH();
  // Before a frame's drawing and pointer work: the state within bounds, the
  // column fractions whole, the scroll following the bars and the bars the
  // scroll.
  void FollowScrollBars();
  void EnsureActiveRowVisible();

  // Selection and clipboard (gl_table_selection.cpp).
  bool HasCellSelection() const;
  void SelectCell(int row, int col);
  void SelectCellRange(int r1, int c1, int r2, int c2);
  void NormalizeCellRange(int& r1, int& c1, int& r2, int& c2) const;
  std::string GetSelectionText() const;
  void ClearSelectedCells();
  void PasteText(const std::string& text);
  // The block copy, cut and clear work on: the cell rectangle or the active
  // cell, clamped; false when there is none.
  bool SelectionBlock(int& r1, int& c1, int& r2, int& c2) const;

  // Editing.
  void BeginEdit(int row, int col);
  void CommitEdit();
  void CancelEdit();

  // Mouse work.
  void AutoFitColumn(int index);
  void DragColumnBorder(double x);
  void NotifyCellSelected(int row, int col);
  void NotifyRowListeners(const std::vector<std::function<void(int)>>& list, int row);
  void NotifyCellEdited(int row, int col, const std::string& text);

  // Sorts the rows by one column (numbers by value, other text without case);
  // the selection and editing end.
  void SortByColumn(int col, bool ascending);

  std::vector<double> customColumnFractions;
  std::vector<double> columnFractions;
  bool hasCustomColumnFractions = false;
  int selectedRow = -1;
  int hoverRow = -1;
  int hoverCol = -1;
  int activeRow = -1;
  int activeCol = -1;
  bool hasCellSelection = false;
  int selStartRow = -1;
  int selStartCol = -1;
  int selEndRow = -1;
  int selEndCol = -1;
  int scrollIndex = 0;
  double scrollXPx = 0.0;
  int scrollStep = 1;
  double headerFraction = 0.18;
  double cellTextInset = 8.0;
  int fontSize = 0;
  bool scaleFontWithHeight = true;
  double columnGrabPx = 8.0;
  double minColumnWidthPx = 56.0;
  bool cellsEditable = true;
  bool columnResizeEnabled = true;
  bool alwaysShowScrollBars = false;
  bool drawBorder = true;
  double borderWidth = 5.0;
  bool editing = false;
  int editRow = -1;
  int editCol = -1;
  std::string editText;
  int editCaret = 0;
  std::unique_ptr<GLColor> backgroundColor;
  std::unique_ptr<GLColor> headerColor;
  std::unique_ptr<GLColor> headerTextColor;
  std::unique_ptr<GLColor> gridColor;
  std::unique_ptr<GLColor> stripeColor;
  std::unique_ptr<GLColor> hoverColor;
  std::unique_ptr<GLColor> selectionColor;
  std::unique_ptr<GLColor> editCellColor;
  std::unique_ptr<GLColor> cellTextColor;
  std::unique_ptr<GLColor> tableBorderColor;
  GLScrollBarV* scrollBarV = nullptr;  // not owned
  GLScrollBarH* scrollBarH = nullptr;  // not owned
  std::vector<std::function<void(int)>> rowSelectedListeners;
  std::vector<std::function<void(int)>> rowActivatedListeners;
  std::vector<std::function<void(int, int)>> cellSelectedListeners;
  std::vector<std::function<void(int, int, std::string)>> cellEditedListeners;
  std::shared_ptr<GLTableModel> model;
  uint64_t lastRowClickMs = 0;
  int lastClickRow = -1;
  uint64_t doubleClickMs = 350;
  uint64_t lastBorderClickMs = 0;
  int lastClickBorder = -1;
  bool columnDragActive = false;
  int hoveredBorder = -1;
  int draggedBorder = -1;
  std::vector<double> dragStartFractions;
  bool selectionDragActive = false;
  int dragAnchorRow = -1;
  int dragAnchorCol = -1;

 private:
  int Columns() const;  // max(column count, 1)
  // The caret's cell width in pixels at font size f.
  int GlyphPx(int f) const;
  void EndPointerDrags();
  bool EditKey(int key, bool ctrl);
};
