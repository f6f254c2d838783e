// The window-state file: the layout of the windows, written at every exit.
#include <algorithm>
#include <cmath>
#include <set>

#include "framework/core/core.h"
#include "framework/core/json_file.h"
#include "framework/core/paths.h"
#include "framework/core/text_and_time.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"
#include "framework/windows/window_state_text.h"

namespace {

// Builds the json document that describes the window layout and writes it to disk.
// BuildWindowStateJson collects the desktop-wide values, the draw order and one entry per window,
// with each widget adding its own state through a callback. SaveWindowState first checks whether
// writing is allowed at all, then builds the document and replaces the file. The loader in
// ostrel_window_state_apply.cpp reads the same keys, so the two must change together.
constexpr int kSchema = 4;
// Must equal the constant of the same name in the loader, which ignores a document with any other
// revision.
constexpr int kLayoutRevision = 24;

// What a widget's SaveState hands to each of its nested widgets.
nlohmann::json SaveNestedWidgetState(GLChildWindow* child) {
  if (!child || !child->HasState()) return nullptr;
  nlohmann::json state;
  // Passes itself on as the callback, so a widget that uses it for its nested widgets saves them
  // by the same rule at any depth.
  child->SaveState(state, &SaveNestedWidgetState);
  return state;
}

}  // namespace

bool IsFilteredWindowSession() {
  if (!Paths::GetWindowsOption().empty()) return true;
  const std::vector<std::string> sessions = Paths::GetWindowSessions();
  if (sessions.empty()) return false;
  // A single "all" in any letter case is the full session; "all" next to another name still counts
  // as filtered.
  return !(sessions.size() == 1 && AsciiLower(sessions.front()) == "all");
}

nlohmann::json Ostrel::BuildWindowStateJson() const {
  const double zoom = UIScale::GetZoom();
  nlohmann::json document = nlohmann::json::object();
  // The loader takes ui_scale only from schema 2 on, the status-bar height from 3 and the panel
  // rows from 4.
  document["schema"] = kSchema;
  document["layout_revision"] = kLayoutRevision;
  document["gfx_preset"] = Paths::GetGfxPresetName();
  document["ui_scale"] = zoom;
  document["global_status_bar_height_px"] = std::clamp(statusBar_.height, 44.0, 240.0);
  // The unsigned cast turns a negative count into a huge one, so -1 is written as 6, while 0
  // becomes 1.
  unsigned rows = static_cast<unsigned>(topPanel_.rows);
  if (rows == 0) rows = 1;
  if (rows > 6) rows = 6;
  document["top_panel_rows"] = rows;
  document["transform_edit_enabled"] = view_.transformEdit;

  nlohmann::json order = nlohmann::json::array();
  // Lists each existing window once, those in zOrder first. The loader treats a missing, repeated
  // or unknown id as a stale order.
  std::set<int> seen;
  for (const int id : zOrder) {
    if (FindWindow(id) && seen.insert(id).second) order.push_back(static_cast<unsigned>(id));
  }
  for (const auto& [id, window] : windows) {
    if (window && seen.insert(id).second) order.push_back(static_cast<unsigned>(id));
  }
  document["draw_order"] = order;

  nlohmann::json list = nlohmann::json::array();
  for (const auto& [id, window] : windows) {
    if (!window) continue;
    const GLWindow& w = *window;
    double cx = (w.x1 + w.x2) / 2.0;
    double cy = (w.y1 + w.y2) / 2.0;
    double hw = std::fabs(w.x2 - w.x1) / 2.0;
    double hh = std::fabs(w.y1 - w.y2) / 2.0;
    // Rects are stored as they would be at zoom 1, because the loader scales them by ui_scale
    // again. At zoom 2, x from -0.4 to 0.8 has centre 0.2 and half width 0.6, and is saved as -0.2
    // to 0.4. A zoom near zero skips the division.
    if (std::fabs(zoom) > 1e-9) {
      cx /= zoom;
      cy /= zoom;
      hw /= zoom;
      hh /= zoom;
    }
    nlohmann::json entry = nlohmann::json::object();
    entry["id"] = static_cast<unsigned>(id);
    entry["x1"] = cx - hw;
    entry["y1"] = cy + hh;
    entry["x2"] = cx + hw;
    entry["y2"] = cy - hh;
    entry["active"] = w.active;
    entry["visible"] = w.visible;
    entry["iconified"] = w.iconified;
    entry["maximized"] = w.maximized;
    // Not divided by the zoom, since the loader restores this rect after scaling, exactly as
    // saved.
    if (w.hasWindowedRect) {
      entry["windowed_x1"] = w.windowedX1;
      entry["windowed_y1"] = w.windowedY1;
      entry["windowed_x2"] = w.windowedX2;
      entry["windowed_y2"] = w.windowedY2;
    }
    entry["debug_overlay"] = w.debugOverlay;
    nlohmann::json extra;
    window->SaveExtraState(extra);
    if (!extra.is_null() && !(extra.is_object() && extra.empty()) && !(extra.is_array() && extra.empty()))
      entry["extra"] = extra;
    nlohmann::json children = nlohmann::json::array();
    for (const auto& [childId, child] : w.children) {
      if (!child || !child->HasState()) continue;
      nlohmann::json state;
      child->SaveState(state, &SaveNestedWidgetState);
      // A widget that wrote nothing leaves the state null and gets no entry.
      if (!state.is_null()) children.push_back({{"key", childId}, {"state", state}});
    }
    entry["children"] = children;
    list.push_back(entry);
  }
  document["windows"] = list;
  return document;
}

bool Ostrel::SaveWindowState(const std::string& path) const {
  if (path.empty()) return false;
  if (IsFilteredWindowSession()) {
    CorePrint("(II) Ostrel::SaveWindowState() skipped while a filtered window session is active\n");
    // Skipping counts as success; writing here would replace the full layout with that of a
    // filtered session.
    return true;
  }
  // LoadWindowState marks such a path, so a layout it failed to read is not overwritten.
  if (windowState_.IsUnreadable(path)) {
    CorePrint("(WW) Ostrel::SaveWindowState() not writing '%s': it could not be read this run\n", path.c_str());
    return false;
  }
  std::string why;
  if (!KeepUnparsedWindowState(path, why)) {
    CorePrint("(WW) Ostrel::SaveWindowState() not writing '%s': %s\n", path.c_str(), why.c_str());
    return false;
  }
  bool written = false;
  try {
    // The document is built inside the try as well, so a json error thrown by a widget's SaveState
    // also ends as a failed save.
    written = WriteJsonFileAtomic(path, BuildWindowStateJson(), &why);
  } catch (const nlohmann::json::exception& e) {
    why = e.what();  // a window name or widget text that is not valid UTF-8; the old file stays
  }
  if (!written) CorePrint("(WW) Ostrel::SaveWindowState() failed to write '%s': %s\n", path.c_str(), why.c_str());
  return written;
}
