// The panel's saved state: its layout maps (version 2) and its children.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/core/core.h"
#include "framework/widgets/gl_panel.h"

namespace {

// Saves and restores the panel's auto layout maps and the states of its children as JSON.
// SaveWidgetState and ApplyWidgetState handle the two maps, with integer keys written as strings
// because JSON object keys must be strings. SaveState and ApplyState run the base class first,
// then walk the children through a callback that handles each child's own state. Loading tolerates
// bad input by skipping entries of the wrong type or range.
nlohmann::json MapToJson(const std::map<int, double>& map) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [key, value] : map) out[std::to_string(key)] = value;
  return out;
}

// Refills `map` from an object of "<key>": number entries; entries that are
// not of that form are skipped (and reported). An absent, empty or
// non-object value leaves the map as it is.
void JsonToMap(const nlohmann::json& state, const char* name, std::map<int, double>& map, long id) {
  const auto it = state.find(name);
  if (it == state.end()) return;
  if (!it->is_object()) {
    CorePrint("(WW) GLPanel::ApplyWidgetState() ignored \"%s\" of type %s, id=%ld\n", name, it->type_name(), id);
    return;
  }
  if (it->empty()) return;
  // Cleared before the entries are checked, so an object holding nothing usable leaves the map
  // empty.
  map.clear();
  for (const auto& [key, value] : it->items()) {
    char* end = nullptr;
    const long k = std::strtol(key.c_str(), &end, 10);
    // At least one digit must have been read, and the range is checked before the cast because
    // long can be wider than int.
    const bool keyOk = end != key.c_str() && k >= INT32_MIN && k <= INT32_MAX;
    if (!keyOk || !value.is_number()) {
      CorePrint("(WW) GLPanel::ApplyWidgetState() skipped \"%s\" entry '%s', id=%ld\n", name, key.c_str(), id);
      continue;
    }
    const double v = value.get<double>();
    // Negative numbers become 0, and so does NaN, for which the comparison is false.
    map[static_cast<int>(k)] = v > 0.0 ? v : 0.0;
  }
}

}  // namespace

void GLPanel::SaveWidgetState(nlohmann::json& out) {
  // An empty map is left out, and JsonToMap on loading then keeps whatever the panel already has.
  if (!autoLayoutWeights.empty()) out["auto_layout_weights"] = MapToJson(autoLayoutWeights);
  if (!autoLayoutFixedPx.empty()) out["auto_layout_fixed_px"] = MapToJson(autoLayoutFixedPx);
}

void GLPanel::ApplyWidgetState(const nlohmann::json& state) {
  if (!state.is_object()) return;
  JsonToMap(state, "auto_layout_weights", autoLayoutWeights, static_cast<long>(id));
  JsonToMap(state, "auto_layout_fixed_px", autoLayoutFixedPx, static_cast<long>(id));
}

bool GLPanel::MigrateState(nlohmann::json& state, int savedVersion) {
  // Version 1 needs just the new number: the layout maps are optional on loading, so their absence
  // is no error.
  if (savedVersion == 1) {
    if (state.is_object()) state["state_version"] = 2;
    return true;
  }
  return GLChildWindow::MigrateState(state, savedVersion);
}

void GLPanel::SaveState(nlohmann::json& out, const StateSaver& saver) {
  GLChildWindow::SaveState(out, saver);
  if (!out.is_object()) return;
  nlohmann::json list = nlohmann::json::array();
  if (saver) {
    for (auto& [key, child] : children) {
      if (!child) continue;
      nlohmann::json childState = saver(child.get());
      // A null from the saver means the child has nothing to store, and no entry is written for
      // it.
      if (!childState.is_null()) list.push_back({{"key", key}, {"state", std::move(childState)}});
    }
  }
  // Written even without a saver, as an empty array.
  out["children"] = std::move(list);
}

void GLPanel::ApplyState(const nlohmann::json& state, const StateApplier& applier) {
  GLChildWindow::ApplyState(state, applier);
  if (!state.is_object() || !applier) return;
  const auto list = state.find("children");
  if (list == state.end() || !list->is_array()) return;
  // Entries are matched to existing children by key. None is created here, so the children must be
  // in place before the state is applied.
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto key = entry.find("key");
    const auto childState = entry.find("state");
    if (key == entry.end() || !(key->is_number_integer() || key->is_number_unsigned())) continue;
    if (childState == entry.end() || !childState->is_object()) continue;
    long long k = 0;
    // Large unsigned values are checked before conversion: 18446744073709551615 read as signed
    // would become -1 and pass the range test below.
    if (key->is_number_unsigned()) {
      const unsigned long long u = key->get<unsigned long long>();
      if (u > static_cast<unsigned long long>(INT32_MAX)) continue;
      k = static_cast<long long>(u);
    } else {
      k = key->get<long long>();
    }
    if (k < INT32_MIN || k > INT32_MAX) continue;
    if (GLChildWindow* child = GetChild(static_cast<int>(k))) applier(child, *childState);
  }
}
