#pragma once
// Mouse selection of the drawn chat and room rows, and the copy menu. A page
// adds each selectable row as it draws it (its selected part highlighted);
// the pointer pass selects over the rows of the last drawing.

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/lobby_view/view_state.h"
#include "app/lobby_window/focus_field.h"

namespace palvestrine {

class ViewControls;

class ViewSelection {
 public:
  // Draws the highlight and the copy menu with the view's controls.
  explicit ViewSelection(ViewControls& controls);

  // The row id under (x, y), -1 for none; the byte column at x in that row.
  int LineAt(double x, double y) const;
  int ColumnAt(int line, double x) const;
  void BeginSelection(int line, int column);
  void ExtendSelection(int line, int column);
  void ClearSelection();
  bool IsLineSelected(int line) const;
  std::string SelectedText() const;
  // The selected text to the clipboard; false when nothing is selected.
  bool CopySelection();
  void DrawCopyMenu();
  // The page draws these rows: a selection made on other rows (another
  // page, or rows numbered anew) is dropped.
  void UseSelectableRowsOf(LobbyTab page, uint64_t generation);
  // A row drawn selectable this frame, its selected part highlighted.
  void AddLine(const SelectableLine& line);
  // Forgets the rows of the last drawing (a page about to draw its own).
  void ClearLines() { state_.lines.clear(); }
  SelectionState& State() { return state_; }
  const SelectionState& State() const { return state_; }

 private:
  // The selection's ordered ends; false when nothing is selected.
  bool SelectionRange(int& startLine, int& startColumn, int& endLine, int& endColumn) const;
  // The selected byte range of one line.
  void SelectedColumns(const SelectableLine& line, size_t& from, size_t& to) const;
  void DrawHighlight(const SelectableLine& line);

  ViewControls& controls_;
  SelectionState state_;
};

}  // namespace palvestrine
