// Reading the window-state file back: load, fix-up of old panel layouts, and
// applying a document to the windows that exist.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "framework/core/core.h"
#include "framework/core/json_file.h"
#include "framework/core/paths.h"
#include "framework/render/ui_scale.h"
#include "framework/windows/ostrel.h"
#include "framework/windows/window_state_text.h"
#include "platform/regular_file.h"

using nlohmann::json;

namespace {

constexpr int kLayoutRevision = 24;
// Window corners (screen units, -1..1 across the screen) beyond this are no
// layout: a window there could never be brought back, and its sizes would
// overflow.
constexpr double kMaxWindowCoordinate = 1000.0;

// Reads one key of an object by the file's reading rule: missing, null or not
// convertible gives the default. A value present with another json type than
// the writer writes is noted in `problems` (it still converts when it can).
class StateReader {
 public:
  explicit StateReader(std::vector<std::string>* problems) : problems_(problems) {}

  template <class T>
  T Get(const json& object, const char* key, T fallback, const std::string& where) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return fallback;
    if (!Expected<T>(*it)) Note(where, key);
    try {
      return it->get<T>();
    } catch (const json::exception&) {
      return fallback;
    }
  }

  // A window corner: a number within kMaxWindowCoordinate, else the
  // fallback (noted).
  double Coordinate(const json& object, const char* key, double fallback, const std::string& where) {
    const double value = Get<double>(object, key, fallback, where);
    if (std::isfinite(value) && std::fabs(value) <= kMaxWindowCoordinate) return value;
    Note(where, key);
    return fallback;
  }

  void Note(const std::string& where, const char* key) {
    if (problems_) problems_->push_back(where.empty() ? std::string("\"") + key + "\"" : where + " \"" + key + "\"");
  }

 private:
  template <class T>
  static bool Expected(const json& value) {
    if constexpr (std::is_same_v<T, bool>)
      return value.is_boolean();
    else if constexpr (std::is_same_v<T, std::string>)
      return value.is_string();
    else
      return value.is_number();
  }

  std::vector<std::string>* problems_;
};

bool IsJsonInteger(const json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

int ToInt(int64_t value) {
  return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

// An integer element of "draw_order" as the unsigned 32-bit id it names.
int DrawOrderId(const json& value) {
  if (value.is_number_unsigned()) return static_cast<int>(static_cast<uint32_t>(value.get<uint64_t>()));
  return static_cast<int>(static_cast<uint32_t>(value.get<int64_t>()));
}

}  // namespace

void Ostrel::FixupWindowStateJson(json& value) {
  if (value.is_array()) {
    for (json& element : value) FixupWindowStateJson(element);
    return;
  }
  if (!value.is_object()) return;
  int64_t id = -1;
  const auto found = value.find("id");
  if (found != value.end() && found->is_number()) {
    try {
      id = found->get<int64_t>();
    } catch (const json::exception&) {
      id = -1;
    }
  }
  if (id == 18002) {
    json& weights = value["auto_layout_weights"];
    if (!weights.is_object()) weights = json::object();
    weights["1"] = 0.53;
    weights["2"] = 0.47;
    const auto fixed = value.find("auto_layout_fixed_px");
    if (fixed != value.end() && fixed->is_object()) {
      fixed->erase("1");
      fixed->erase("2");
    }
  }
  for (auto& [key, member] : value.items()) FixupWindowStateJson(member);
}

namespace {

// The desktop-wide values of a document: the status-bar height, the panel
// rows and the transform switch go in at once; the zoom is returned (false
// when the document gives none) for after the windows are placed.
bool ReadDesktopValues(const json& document, int schema, StateReader& read, double& zoom, StatusBarState& statusBar,
                       TopPanelState& topPanel, DesktopView& view) {
  auto member = [&document](const char* key) -> const json* {
    const auto it = document.find(key);
    return it == document.end() ? nullptr : &*it;
  };
  auto typeProblem = [&read](const json* value, bool ok, const char* key) {
    if (value && !value->is_null() && !ok) read.Note("", key);
  };
  bool applyZoom = false;
  const json* scale = member("ui_scale");
  typeProblem(scale, scale && scale->is_number(), "ui_scale");
  if (schema >= 2 && scale && scale->is_number()) {
    applyZoom = true;
    zoom = std::clamp(scale->get<double>(), 0.2, 3.0);
  }
  const json* status = member("global_status_bar_height_px");
  typeProblem(status, status && status->is_number(), "global_status_bar_height_px");
  if (schema >= 3 && status && status->is_number()) statusBar.height = std::clamp(status->get<double>(), 44.0, 240.0);
  const json* rows = member("top_panel_rows");
  typeProblem(rows, rows && rows->is_number_unsigned(), "top_panel_rows");
  if (schema >= 4 && rows && rows->is_number_unsigned()) {
    const auto value = static_cast<uint32_t>(rows->get<uint64_t>());
    topPanel.rows = value == 0 ? 1 : value > 6u ? 6 : static_cast<int>(value);
  }
  const json* transform = member("transform_edit_enabled");
  typeProblem(transform, transform && transform->is_boolean(), "transform_edit_enabled");
  if (transform && transform->is_boolean()) view.transformEdit = transform->get<bool>();
  return applyZoom;
}

// The array under `key`, null when there is none; another type than an array is noted.
const json* ArrayMember(const json& document, const char* key, StateReader& read) {
  const auto it = document.find(key);
  if (it == document.end() || it->is_null()) return nullptr;
  if (it->is_array()) return &*it;
  read.Note("", key);
  return nullptr;
}

// A widget's saved state, handed on to its nested widgets the same way.
void ApplyWidgetState(GLChildWindow* child, const json& state) {
  if (child) child->ApplyState(state, &ApplyWidgetState);
}

struct WindowedRect {
  double x1, y1, x2, y2;
};

// One entry of "windows" applied to its window: rect, flags, widgets and the
// window's own state. A window to maximize is only noted, with the rect
// un-maximizing returns to: maximizing waits for the zoom.
void ApplyWindowEntry(int id, GLWindow& window, const json& entry, StateReader& read,
                      std::map<int, WindowedRect>& toMaximize) {
  const std::string where = "window " + std::to_string(id);
  window.x1 = read.Coordinate(entry, "x1", window.x1, where);
  window.y1 = read.Coordinate(entry, "y1", window.y1, where);
  window.x2 = read.Coordinate(entry, "x2", window.x2, where);
  window.y2 = read.Coordinate(entry, "y2", window.y2, where);
  window.EnforceMinimumSize();
  window.active = read.Get<bool>(entry, "active", window.active, where);
  window.visible = read.Get<bool>(entry, "visible", window.visible, where);
  const bool iconified = read.Get<bool>(entry, "iconified", window.iconified, where);
  WindowedRect windowed{window.x1, window.y1, window.x2, window.y2};
  if (entry.contains("windowed_x1") && entry.contains("windowed_y1") && entry.contains("windowed_x2") &&
      entry.contains("windowed_y2")) {
    windowed = {read.Coordinate(entry, "windowed_x1", window.x1, where),
                read.Coordinate(entry, "windowed_y1", window.y1, where),
                read.Coordinate(entry, "windowed_x2", window.x2, where),
                read.Coordinate(entry, "windowed_y2", window.y2, where)};
    window.SetWindowedRect(windowed.x1, windowed.y1, windowed.x2, windowed.y2);
  }
  window.maximized = false;
  if (read.Get<bool>(entry, "maximized", false, where)) toMaximize[id] = windowed;
  window.iconified = false;
  if (iconified && window.active) window.visible = false;
  window.debugOverlay = read.Get<bool>(entry, "debug_overlay", window.debugOverlay, where);
  const auto children = entry.find("children");
  if (children != entry.end() && children->is_array()) {
    for (const json& child : *children) {
      if (!child.is_object()) continue;
      const int64_t key = read.Get<int64_t>(child, "key", -1, where + " child");
      if (key < 0 || key > INT32_MAX) continue;
      GLChildWindow* widget = window.FindChild(static_cast<int>(key));
      const auto state = child.find("state");
      if (widget && state != child.end() && state->is_object()) ApplyWidgetState(widget, *state);
    }
  }
  const auto extra = entry.find("extra");
  if (extra != entry.end() && extra->is_object()) window.ApplyExtraState(*extra);
}

// The saved draw order first, then the windows it left out in their current
// order, then any other window by id.
std::vector<int> RebuiltDrawOrder(const Ostrel& o, const json& saved) {
  std::set<int> seen;
  std::vector<int> rebuilt;
  for (const json& element : saved) {
    if (!IsJsonInteger(element)) continue;
    const int id = DrawOrderId(element);
    if (o.FindWindow(id) && seen.insert(id).second) rebuilt.push_back(id);
  }
  for (const int id : o.zOrder)
    if (o.FindWindow(id) && seen.insert(id).second) rebuilt.push_back(id);
  for (const auto& [id, window] : o.windows)
    if (window && seen.insert(id).second) rebuilt.push_back(id);
  return rebuilt;
}

// The saved draw order is not exactly the set of windows that exist.
bool IsDrawOrderStale(const Ostrel& o, const json& document) {
  std::set<int> existing;
  for (const auto& [id, window] : o.windows)
    if (window) existing.insert(id);
  const auto order = document.find("draw_order");
  if (order == document.end() || !order->is_array()) return !existing.empty();
  std::set<int> named;
  for (const json& element : *order) {
    if (!IsJsonInteger(element)) return true;
    const int id = DrawOrderId(element);
    if (!existing.count(id) || !named.insert(id).second) return true;
  }
  return named.size() != existing.size();
}

// Whether a document's revision and graphics preset are this program's;
// `caller` and `file` go into the log line that says why not.
bool IsCurrentLayout(const json& document, StateReader& read, const char* caller, const std::string& file,
                     std::string* why) {
  const std::string in = file.empty() ? "" : " '" + file + "'";
  const int revision = ToInt(read.Get<int64_t>(document, "layout_revision", 0, ""));
  const std::string preset = read.Get<std::string>(document, "gfx_preset", "1440p", "");
  if (revision != kLayoutRevision) {
    CorePrint("(II) Ostrel::%s() ignoring stale layout state%s (saved revision %d, current %d)\n", caller, in.c_str(),
              revision, kLayoutRevision);
    if (why) *why = "the layout in '" + file + "' is from another version of the program";
    return false;
  }
  const std::string current = Paths::GetGfxPresetName();
  if (preset != current) {
    CorePrint("(II) Ostrel::%s() ignoring layout state%s for gfx preset '%s' while current preset is '%s'\n", caller,
              in.c_str(), preset.c_str(), current.c_str());
    if (why) *why = "the layout in '" + file + "' is for the graphics preset '" + preset + "', not '" + current + "'";
    return false;
  }
  return true;
}

// Reads and parses the file into `document`; false with the reason in `record`.
bool ReadWindowStateFile(WindowStateRecord& record, const std::string& path, json& document) {
  const platform::FileContents read = platform::ReadRegularFile(path, kMaxWindowStateBytes);
  if (read.status == platform::FileOpenStatus::kMissing) return record.Fail("'" + path + "' does not exist yet");
  if (read.status == platform::FileOpenStatus::kFailed) {
    // Whatever is there stays: the exit save must not replace what it could not read.
    record.MarkUnreadable(path);
    CorePrint("(WW) Ostrel::LoadWindowState() cannot read '%s': %s\n", path.c_str(), read.error.c_str());
    return record.Fail("cannot read '" + path + "': " + read.error);
  }
  try {
    document = ParseWindowStateText(read.bytes);
  } catch (const std::exception& e) {
    CorePrint("(WW) Ostrel::LoadWindowState() parse error '%s': %s\n", path.c_str(), e.what());
    std::string why;
    const std::string kept = KeepBrokenJsonFile(path, &why);
    if (!kept.empty()) {
      CorePrint("(WW) Ostrel::LoadWindowState() kept the unreadable file as '%s'\n", kept.c_str());
      return record.Fail("'" + path + "' is not valid json (" + e.what() + "); it was kept as '" + kept + "'");
    }
    record.MarkUnreadable(path);
    return record.Fail("'" + path + "' is not valid json (" + e.what() + ")");
  }
  if (!document.is_object()) {
    CorePrint("(WW) Ostrel::LoadWindowState() '%s' is not a json object\n", path.c_str());
    const std::string kept = KeepBrokenJsonFile(path);
    return record.Fail("'" + path + "' does not hold a json object" +
                       (kept.empty() ? "" : "; it was kept as '" + kept + "'"));
  }
  return true;
}

}  // namespace

bool Ostrel::ApplyWindowStateJson(const json& original) {
  StateReader read(&windowState_.StartApply());
  if (IsFilteredWindowSession()) {
    CorePrint("(II) Ostrel::ApplyWindowStateJson() ignoring saved geometry for filtered window session\n");
    return false;
  }
  json document = original;
  FixupWindowStateJson(document);
  const int schema = ToInt(read.Get<int64_t>(document, "schema", 1, ""));
  if (!IsCurrentLayout(document, read, "ApplyWindowStateJson", "", nullptr)) return false;

  double zoom = 1.0;
  const bool applyZoom = ReadDesktopValues(document, schema, read, zoom, statusBar_, topPanel_, view_);
  std::map<int, WindowedRect> toMaximize;
  if (const json* list = ArrayMember(document, "windows", read)) {
    for (const json& entry : *list) {
      if (!entry.is_object()) continue;
      const int id = static_cast<int>(static_cast<uint32_t>(read.Get<uint64_t>(entry, "id", 0, "window")));
      if (GLWindow* window = FindWindow(id)) ApplyWindowEntry(id, *window, entry, read, toMaximize);
    }
  }
  if (applyZoom) {
    UIScale::SetZoom(1.0);
    ScaleWindowLayout(zoom);
    UIScale::SetZoom(zoom);
  }
  for (const auto& [id, r] : toMaximize) {
    GLWindow* window = FindWindow(id);
    if (!window) continue;
    window->SetMaximized(true);
    window->iconified = false;
    // Un-maximizing returns to the rect the file gave, not to the scaled one.
    window->SetWindowedRect(r.x1, r.y1, r.x2, r.y2);
  }
  if (const json* order = ArrayMember(document, "draw_order", read)) zOrder = RebuiltDrawOrder(*this, *order);
  return true;
}

bool Ostrel::LoadWindowState(const std::string& path) {
  windowState_.StartLoad();
  if (path.empty()) return windowState_.Fail("no window-state file is configured");
  json document;
  if (!ReadWindowStateFile(windowState_, path, document)) return false;
  std::string why;
  StateReader reader(nullptr);
  if (!IsCurrentLayout(document, reader, "LoadWindowState", path, &why)) return windowState_.Fail(why);

  const bool stale = IsDrawOrderStale(*this, document);
  if (!ApplyWindowStateJson(document)) return windowState_.Fail("the layout in '" + path + "' was not applied");
  if (!windowState_.Problems().empty()) {
    std::string keys;
    for (const std::string& problem : windowState_.Problems()) keys += (keys.empty() ? "" : ", ") + problem;
    CorePrint("(WW) Ostrel::LoadWindowState() '%s' holds values of the wrong type, read as defaults: %s\n",
              path.c_str(), keys.c_str());
    // The next save would replace the user's text; keep it beside the file.
    const std::string kept = KeepBrokenJsonFile(path);
    if (!kept.empty()) CorePrint("(WW) Ostrel::LoadWindowState() kept the original as '%s'\n", kept.c_str());
  }
  if (stale && SaveWindowState(path))
    CorePrint("(II) Ostrel::LoadWindowState() normalized stale draw order in '%s'\n", path.c_str());
  return true;
}
