// Mouse selection of the drawn chat and room lines, and the copy menu.
#include <SDL2/SDL_clipboard.h>

#include <algorithm>
#include <cmath>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/utf8_text.h"

namespace draw = palvestrine::view_draw;
using palvestrine::SelectableLine;
using palvestrine::ViewAction;

int PalvestrineView::LineAt(double x, double y) const {
  for (auto it = selection.lines.rbegin(); it != selection.lines.rend(); ++it) {
    if (palvestrine::ViewRect{it->x1, it->y1, it->x2, it->y2}.Contains(x, y)) return it->id;
  }
  return -1;
}

int PalvestrineView::ColumnAt(int line, double x) const {
  for (const SelectableLine& record : selection.lines) {
    if (record.id != line) continue;
    const double w = std::max(controls.TextWidth("M", 13), 0.0001);
    // Columns are byte offsets: the cell under the pointer is the start of its character.
    const long cell = std::max(std::lround((x - record.textX) / w), 0L);
    return static_cast<int>(utf8::ByteOffsetOfChar(record.text, static_cast<size_t>(cell)));
  }
  return 0;
}

void PalvestrineView::UseSelectableRowsOf(palvestrine::LobbyTab page, uint64_t generation) {
  selection.drawnRows = {page, generation};
  if (selection.anchorLine >= 0 && selection.selectionRows != selection.drawnRows) ClearSelection();
}

void PalvestrineView::BeginSelection(int line, int column) {
  if (line < 0) return;
  selection.selectionRows = selection.drawnRows;
  selection.anchorLine = selection.focusLine = line;
  selection.anchorColumn = selection.focusColumn = std::max(column, 0);
  selection.selecting = true;
  selection.copyMenuOpen = false;
  selection.copyMenuLink.clear();
}

void PalvestrineView::ExtendSelection(int line, int column) {
  if (line < 0) return;
  selection.focusLine = line;
  selection.focusColumn = std::max(column, 0);
}

void PalvestrineView::ClearSelection() {
  selection.anchorLine = selection.focusLine = -1;
  selection.anchorColumn = selection.focusColumn = 0;
  selection.selecting = false;
  selection.copyMenuOpen = false;
  selection.copyMenuLink.clear();
}

bool PalvestrineView::IsLineSelected(int line) const {
  return selection.anchorLine >= 0 && selection.focusLine >= 0 &&
         std::min(selection.anchorLine, selection.focusLine) <= line &&
         line <= std::max(selection.anchorLine, selection.focusLine);
}

bool PalvestrineView::SelectionRange(int& startLine, int& startColumn, int& endLine, int& endColumn) const {
  if (selection.anchorLine < 0 || selection.focusLine < 0) return false;
  const bool anchorFirst =
      selection.anchorLine < selection.focusLine ||
      (selection.anchorLine == selection.focusLine && selection.anchorColumn <= selection.focusColumn);
  startLine = anchorFirst ? selection.anchorLine : selection.focusLine;
  startColumn = anchorFirst ? selection.anchorColumn : selection.focusColumn;
  endLine = anchorFirst ? selection.focusLine : selection.anchorLine;
  endColumn = anchorFirst ? selection.focusColumn : selection.anchorColumn;
  return !(startLine == endLine && startColumn == endColumn);
}

void PalvestrineView::SelectedColumns(const SelectableLine& line, size_t& from, size_t& to) const {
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
  to = utf8::BoundaryAtOrBefore(line.text, static_cast<size_t>(b)) == static_cast<size_t>(b)
           ? static_cast<size_t>(b)
           : utf8::NextBoundary(line.text, static_cast<size_t>(b));
}

void PalvestrineView::DrawSelectionHighlight(const SelectableLine& line) {
  size_t from = 0, to = 0;
  SelectedColumns(line, from, to);
  if (from >= to) return;
  const std::string_view text(line.text);
  const double left = std::max(line.textX + controls.TextWidth(std::string(text.substr(0, from)), 13), line.x1);
  const double right = std::min(line.textX + controls.TextWidth(std::string(text.substr(0, to)), 13), line.x2);
  draw::FillRect(left, line.y1, right, line.y2, palvestrine::Palette().chat.textSelection);
}

std::string PalvestrineView::SelectedText() const {
  std::string out;
  if (selection.anchorLine < 0 || selection.focusLine < 0) return out;
  for (const SelectableLine& line : selection.lines) {
    size_t from = 0, to = 0;
    SelectedColumns(line, from, to);
    if (!IsLineSelected(line.id)) continue;
    if (!out.empty()) out += "\n";
    if (to > from) out += line.text.substr(from, to - from);
  }
  return out;
}

bool PalvestrineView::CopySelection() {
  const std::string text = SelectedText();
  if (text.empty()) return false;
  SDL_SetClipboardText(text.c_str());
  return true;
}

void PalvestrineView::DrawCopyMenu() {
  if (!selection.copyMenuOpen) return;
  const auto& pal = palvestrine::Palette();
  const double x = selection.copyMenuX;
  const double y = selection.copyMenuY;
  const bool withLink = !selection.copyMenuLink.empty();
  const double bottom = y - (withLink ? 0.1 : 0.05);
  draw::FillRect(x, y, x + 0.17, bottom, pal.menus.copyMenuFill);
  draw::Outline(x, y, x + 0.17, bottom, pal.accent, 1.1);
  controls.DrawText("Copy", x + 0.012, y - 0.026, 13, pal.brightText);
  hitRegions.push_back({x, y, x + 0.17, y - 0.05, +ViewAction::CopySelection, 0, {}});
  if (withLink) {
    draw::Line(x, y - 0.05, x + 0.17, y - 0.05, pal.accent, 1.0);
    controls.DrawText("Copy Link", x + 0.012, y - 0.076, 13, pal.link);
    hitRegions.push_back({x, y - 0.05, x + 0.17, y - 0.1, +ViewAction::CopyText, 0, selection.copyMenuLink});
  }
}
