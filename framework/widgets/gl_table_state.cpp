// The table's saved state and its migrations from older versions.
#include <algorithm>

#include "framework/widgets/gl_table.h"

namespace {

// Writes the selection, scroll position and custom column widths to JSON and reads them back,
// bringing older layouts to version 3 first. MigrateState only rewrites the JSON; ApplyWidgetState
// then loads it, taking only values of the expected type, and fits the result to the current
// model. The rows themselves are not saved, so they have to be in the model before the state is
// applied, or the selection is lost.
bool IsInt(const nlohmann::json& state, const char* key) {
  const auto it = state.find(key);
  return it != state.end() && it->is_number_integer();
}

// An integer key (signed or unsigned) into an int, clamped to its range.
void ReadInt(const nlohmann::json& state, const char* key, int& field) {
  const auto it = state.find(key);
  if (it == state.end() || !it->is_number_integer()) return;
  // Unsigned values get their own path, as those above the int64_t range would turn negative in
  // the other. 3000000000 ends as 2147483647.
  if (it->is_number_unsigned()) {
    field = static_cast<int>(std::min<uint64_t>(it->get<uint64_t>(), INT32_MAX));
  } else {
    field = static_cast<int>(std::clamp<int64_t>(it->get<int64_t>(), INT32_MIN, INT32_MAX));
  }
}

}  // namespace

bool GLTable::MigrateState(nlohmann::json& state, int savedVersion) {
  if (savedVersion != 1 && savedVersion != 2) return GLChildWindow::MigrateState(state, savedVersion);
  if (!state.is_object()) return true;
  // Version 1 gets these extra keys and then goes on through the version 2 step below.
  if (savedVersion == 1) {
    if (!IsInt(state, "active_row") && IsInt(state, "selected_row")) state["active_row"] = state["selected_row"];
    if (!IsInt(state, "active_col")) {
      // The end column is preferred, as a range's end corner is also its active cell.
      if (IsInt(state, "sel_end_col")) {
        state["active_col"] = state["sel_end_col"];
      } else if (IsInt(state, "sel_start_col")) {
        state["active_col"] = state["sel_start_col"];
      } else {
        state["active_col"] = 0;
      }
    }
    const auto flag = state.find("has_cell_selection");
    if (flag == state.end() || !flag->is_boolean())
      state["has_cell_selection"] = IsInt(state, "sel_start_row") && IsInt(state, "sel_start_col") &&
                                    IsInt(state, "sel_end_row") && IsInt(state, "sel_end_col");
    const auto scroll = state.find("scroll_x_px");
    if (scroll == state.end() || !scroll->is_number()) state["scroll_x_px"] = 0.0;
  }
  const auto old = state.find("column_fractions");
  if (old != state.end() && old->is_array()) {
    // Copied before the erase, which ends the iterator. An existing flag is overwritten, since the
    // old array counts as custom widths.
    state["custom_column_fractions"] = *old;
    state["has_custom_column_fractions"] = true;
    state.erase("column_fractions");
  } else {
    const auto flag = state.find("has_custom_column_fractions");
    if (flag == state.end() || !flag->is_boolean()) state["has_custom_column_fractions"] = false;
  }
  state["state_version"] = 3;
  return true;
}

void GLTable::SaveWidgetState(nlohmann::json& out) {
  out["selected_row"] = selectedRow;
  out["active_row"] = activeRow;
  out["active_col"] = activeCol;
  out["scroll_index"] = scrollIndex;
  out["scroll_x_px"] = scrollXPx;
  out["has_custom_column_fractions"] = hasCustomColumnFractions;
  if (hasCustomColumnFractions) out["custom_column_fractions"] = customColumnFractions;
  out["has_cell_selection"] = hasCellSelection;
  out["sel_start_row"] = selStartRow;
  out["sel_start_col"] = selStartCol;
  out["sel_end_row"] = selEndRow;
  out["sel_end_col"] = selEndCol;
}

void GLTable::ApplyWidgetState(const nlohmann::json& state) {
  if (!state.is_object()) return;
  ReadInt(state, "selected_row", selectedRow);
  ReadInt(state, "active_row", activeRow);
  ReadInt(state, "active_col", activeCol);
  ReadInt(state, "scroll_index", scrollIndex);
  ReadInt(state, "sel_start_row", selStartRow);
  ReadInt(state, "sel_start_col", selStartCol);
  ReadInt(state, "sel_end_row", selEndRow);
  ReadInt(state, "sel_end_col", selEndCol);
  const auto scroll = state.find("scroll_x_px");
  if (scroll != state.end() && scroll->is_number()) scrollXPx = scroll->get<double>();
  const auto custom = state.find("has_custom_column_fractions");
  // Unlike the integers above, which keep their present value, a missing flag counts as false.
  hasCustomColumnFractions = custom != state.end() && custom->is_boolean() && custom->get<bool>();
  customColumnFractions.clear();
  const auto fractions = state.find("custom_column_fractions");
  if (hasCustomColumnFractions && fractions != state.end() && fractions->is_array())
    for (const auto& v : *fractions)
      if (v.is_number()) customColumnFractions.push_back(v.get<double>());
  const auto selection = state.find("has_cell_selection");
  hasCellSelection = selection != state.end() && selection->is_boolean() && selection->get<bool>();
  // The list just read may be empty or of another length than the present columns, so it is
  // normalized before the scroll is clamped.
  NormalizeColumnFractions();
  ClampState();
  const int rows = RowCount(), n = Columns();
  if (rows > 0) {
    // -1 means none and is let through: with 10 rows a saved 40 becomes 9, while -1 stays -1.
    selectedRow = std::clamp(selectedRow, -1, rows - 1);
    activeRow = std::clamp(activeRow, -1, rows - 1);
    activeCol = std::clamp(activeCol, -1, n - 1);
    if (hasCellSelection) {
      NormalizeCellRange(selStartRow, selStartCol, selEndRow, selEndCol);
    } else {
      selStartRow = selStartCol = selEndRow = selEndCol = -1;
    }
  } else {
    selectedRow = activeRow = activeCol = -1;
    hasCellSelection = false;
    selStartRow = selStartCol = selEndRow = selEndCol = -1;
  }
  // An open edit is dropped, not stored, since the restored selection need not match the edited
  // cell.
  CancelEdit();
  // Last, so the bars follow the clamped scroll values.
  SyncScrollBarV();
  SyncScrollBarH();
}
