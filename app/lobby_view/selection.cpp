// Mouse selection of the drawn chat and room lines, and the copy menu.
#include <SDL2/SDL_clipboard.h>

#include <algorithm>
#include <cmath>

#include "app/lobby_view/view_selection.h"

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "framework/core/utf8_text.h"

namespace palvestrine {

namespace draw = view_draw;

// Keeps a text selection in state_ as an anchor and a focus, each a line id with a byte column.
// AddLine records a line and paints its highlight at once; LineAt and ColumnAt turn a point into
// an end for BeginSelection and ExtendSelection. SelectionRange puts the ends in order and
// SelectedColumns cuts that range down to one line, so the highlight and the copied text agree.
// Widths are measured at size 13, which the recorded lines must be drawn at too.
ViewSelection::ViewSelection(ViewControls& controls) : controls_(controls) {}

int ViewSelection::LineAt(double x, double y) const {
  // Searched from the last line recorded, so where two boxes overlap the later one wins.
  for (auto it = state_.lines.rbegin(); it != state_.lines.rend(); ++it) {
    if (ViewRect{it->x1, it->y1, it->x2, it->y2}.Contains(x, y)) return it->id;
  }
  return -1;
}

int ViewSelection::ColumnAt(int line, double x) const {
  for (const SelectableLine& record : state_.lines) {
    if (record.id != line) continue;
    // The floor keeps the division finite when the measured width is zero. Rounding goes to the
    // nearest character edge: with w 0.01, a point 0.034 right of textX gives cell 3, and 0.036
    // gives 4.
    const double w = std::max(controls_.TextWidth("M", 13), 0.0001);
    // Columns are byte offsets: the cell under the pointer is the start of its character.
    const long cell = std::max(std::lround((x - record.textX) / w), 0L);
    return static_cast<int>(utf8::ByteOffsetOfChar(record.text, static_cast<size_t>(cell)));
  }
  return 0;
}

void ViewSelection::UseSelectableRowsOf(LobbyTab page, uint64_t generation) {
  state_.drawnRows = {page, generation};
  // Line ids mean something only within the rows they were taken from, so a new page or generation
  // drops the selection.
  if (state_.anchorLine >= 0 && state_.selectionRows != state_.drawnRows) ClearSelection();
}

void ViewSelection::BeginSelection(int line, int column) {
  if (line < 0) return;
  // Ties the selection to the rows of the latest UseSelectableRowsOf call; with an older stamp the
  // next such call would clear it.
  state_.selectionRows = state_.drawnRows;
  state_.anchorLine = state_.focusLine = line;
  state_.anchorColumn = state_.focusColumn = std::max(column, 0);
  state_.selecting = true;
  state_.copyMenuOpen = false;
  state_.copyMenuLink.clear();
}

void ViewSelection::ExtendSelection(int line, int column) {
  // A miss, -1 from LineAt, keeps the last focus, so a drag that leaves the lines does not lose
  // the selection.
  if (line < 0) return;
  state_.focusLine = line;
  state_.focusColumn = std::max(column, 0);
}

void ViewSelection::ClearSelection() {
  state_.anchorLine = state_.focusLine = -1;
  state_.anchorColumn = state_.focusColumn = 0;
  state_.selecting = false;
  state_.copyMenuOpen = false;
  state_.copyMenuLink.clear();
}

// Looks at line ids alone, so a line counts even when none of its bytes are selected.
bool ViewSelection::IsLineSelected(int line) const {
  return state_.anchorLine >= 0 && state_.focusLine >= 0 && std::min(state_.anchorLine, state_.focusLine) <= line &&
         line <= std::max(state_.anchorLine, state_.focusLine);
}

bool ViewSelection::SelectionRange(int& startLine, int& startColumn, int& endLine, int& endColumn) const {
  if (state_.anchorLine < 0 || state_.focusLine < 0) return false;
  // The focus may lie before the anchor after an upward drag: anchor (5, 2) and focus (3, 7) give
  // the range (3, 7) to (5, 2).
  const bool anchorFirst = state_.anchorLine < state_.focusLine ||
                           (state_.anchorLine == state_.focusLine && state_.anchorColumn <= state_.focusColumn);
  startLine = anchorFirst ? state_.anchorLine : state_.focusLine;
  startColumn = anchorFirst ? state_.anchorColumn : state_.focusColumn;
  endLine = anchorFirst ? state_.focusLine : state_.anchorLine;
  endColumn = anchorFirst ? state_.focusColumn : state_.anchorColumn;
  return !(startLine == endLine && startColumn == endColumn);
}

void ViewSelection::SelectedColumns(const SelectableLine& line, size_t& from, size_t& to) const {
  from = to = 0;
  int startLine = 0, startColumn = 0, endLine = 0, endColumn = 0;
  if (!SelectionRange(startLine, startColumn, endLine, endColumn)) return;
  if (line.id < startLine || line.id > endLine) return;
  const long length = static_cast<long>(line.text.size());
  long a = line.id == startLine ? startColumn : 0;
  long b = line.id == endLine ? endColumn : length;
  a = std::clamp(a, 0L, length);
  b = std::clamp(b, 0L, length);
  if (startLine == endLine && b < a) std::swap(a, b);
  // Whole characters: the ends move out to the characters they touch.
  from = utf8::BoundaryAtOrBefore(line.text, static_cast<size_t>(a));
  // An end inside a character moves past it, while the start moves back: with a two-byte character
  // at bytes 3 and 4, a start of 4 becomes 3 and an end of 4 becomes 5.
  to = utf8::BoundaryAtOrBefore(line.text, static_cast<size_t>(b)) == static_cast<size_t>(b)
           ? static_cast<size_t>(b)
           : utf8::NextBoundary(line.text, static_cast<size_t>(b));
}

void ViewSelection::DrawHighlight(const SelectableLine& line) {
  size_t from = 0, to = 0;
  SelectedColumns(line, from, to);
  if (from >= to) return;
  const std::string_view text(line.text);
  // Both edges come from measuring the text before them and are held to the line's box, so the
  // highlight cannot spill past it.
  const double left = std::max(line.textX + controls_.TextWidth(std::string(text.substr(0, from)), 13), line.x1);
  const double right = std::min(line.textX + controls_.TextWidth(std::string(text.substr(0, to)), 13), line.x2);
  draw::FillRect(left, line.y1, right, line.y2, Palette().chat.textSelection);
}

std::string ViewSelection::SelectedText() const {
  std::string out;
  if (state_.anchorLine < 0 || state_.focusLine < 0) return out;
  for (const SelectableLine& line : state_.lines) {
    size_t from = 0, to = 0;
    SelectedColumns(line, from, to);
    if (!IsLineSelected(line.id)) continue;
    // A blank line between others keeps its line break: "ab", "" and "cd" give "ab", an empty
    // line, then "cd". Blank lines at the front add nothing, as out is still empty.
    if (!out.empty()) out += "\n";
    if (to > from) out += line.text.substr(from, to - from);
  }
  return out;
}

bool ViewSelection::CopySelection() {
  const std::string text = SelectedText();
  // An empty selection leaves the clipboard as it was.
  if (text.empty()) return false;
  SDL_SetClipboardText(text.c_str());
  return true;
}

void ViewSelection::DrawCopyMenu() {
  if (!state_.copyMenuOpen) return;
  const auto& pal = Palette();
  const double x = state_.copyMenuX;
  const double y = state_.copyMenuY;
  const bool withLink = !state_.copyMenuLink.empty();
  // The menu hangs down from its top left corner, y growing upwards: one row of 0.05, or two when
  // there is a link.
  const double bottom = y - (withLink ? 0.1 : 0.05);
  draw::FillRect(x, y, x + 0.17, bottom, pal.menus.copyMenuFill);
  draw::Outline(x, y, x + 0.17, bottom, pal.accent, 1.1);
  controls_.DrawText("Copy", x + 0.012, y - 0.026, 13, pal.brightText);
  controls_.AddRegion({x, y, x + 0.17, y - 0.05, ViewAction::CopySelection, 0, {}});
  if (withLink) {
    draw::Line(x, y - 0.05, x + 0.17, y - 0.05, pal.accent, 1.0);
    controls_.DrawText("Copy Link", x + 0.012, y - 0.076, 13, pal.link);
    // The link goes into the region itself, so this row does not depend on the selected text.
    controls_.AddRegion({x, y - 0.05, x + 0.17, y - 0.1, ViewAction::CopyText, 0, state_.copyMenuLink});
  }
}

void ViewSelection::AddLine(const SelectableLine& line) {
  state_.lines.push_back(line);
  DrawHighlight(state_.lines.back());
}

}  // namespace palvestrine
