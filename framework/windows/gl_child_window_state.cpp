// A widget's record in the window-state file: geometry and flags by mask
// bits, the widget's own keys by version, migrations of older versions.
#include "framework/core/core.h"
#include "framework/windows/gl_child_window.h"

namespace {

// Reads a number (integer, unsigned or floating) into `field`; anything else leaves it.
void ReadNumber(const nlohmann::json& state, const char* key, double& field) {
  const auto it = state.find(key);
  if (it != state.end() && it->is_number()) field = it->get<double>();
}

void ReadBool(const nlohmann::json& state, const char* key, bool& field) {
  const auto it = state.find(key);
  if (it != state.end() && it->is_boolean()) field = it->get<bool>();
}

// "state_version" as a number (truncated) or a boolean; 1 otherwise.
int SavedVersion(const nlohmann::json& state) {
  const auto it = state.find("state_version");
  if (it == state.end()) return 1;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int>(v);
  }
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    return v > INT32_MAX ? 0 : static_cast<int>(v);
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // Out of range (or not a number) cannot be any version we know.
    return v > -2147483648.0 && v < 2147483648.0 ? static_cast<int>(v) : 0;
  }
  return 1;
}

}  // namespace

std::string GLChildWindow::StateTypeName() const { return "widget"; }

unsigned GLChildWindow::StateMask() const { return 0x1f; }

bool GLChildWindow::HasState() const { return StateMask() != 0; }

int GLChildWindow::StateVersion() const { return 1; }

bool GLChildWindow::IsStateVersionCurrent(int version) const { return version == StateVersion(); }

bool GLChildWindow::MigrateState(nlohmann::json& state, int savedVersion) {
  if (!IsStateVersionCurrent(savedVersion)) return false;
  if (state.is_object()) state["state_version"] = StateVersion();
  return true;
}

void GLChildWindow::SaveWidgetState(nlohmann::json& /*out*/) {}

void GLChildWindow::ApplyWidgetState(const nlohmann::json& /*state*/) {}

void GLChildWindow::SaveState(nlohmann::json& out, const StateSaver& /*saver*/) {
  if (!HasState()) {
    out = nullptr;
    return;
  }
  const unsigned mask = StateMask();
  out = nlohmann::json::object();
  out["id"] = static_cast<unsigned>(id);
  out["type"] = StateTypeName();
  out["state_version"] = StateVersion();
  if (mask & WidgetStateGeometry) {
    out["sx1"] = sx1;
    out["sy1"] = sy1;
    out["sx2"] = sx2;
    out["sy2"] = sy2;
  }
  if (mask & WidgetStateActive) out["active"] = active;
  if (mask & WidgetStateVisible) out["visible"] = visible;
  if (mask & WidgetStateDebugOverlay) out["debug_overlay"] = debugOverlay;
  if (mask & WidgetStateSpecific) SaveWidgetState(out);
}

void GLChildWindow::ApplyState(const nlohmann::json& state, const StateApplier& /*applier*/) {
  const unsigned mask = StateMask();
  if (state.is_object()) {
    if (mask & WidgetStateGeometry) {
      ReadNumber(state, "sx1", sx1);
      ReadNumber(state, "sy1", sy1);
      ReadNumber(state, "sx2", sx2);
      ReadNumber(state, "sy2", sy2);
    }
    if (mask & WidgetStateActive) ReadBool(state, "active", active);
    if (mask & WidgetStateVisible) ReadBool(state, "visible", visible);
    if (mask & WidgetStateDebugOverlay) ReadBool(state, "debug_overlay", debugOverlay);
  }
  if (!(mask & WidgetStateSpecific)) return;
  const int saved = state.is_object() ? SavedVersion(state) : 1;
  const std::string type = StateTypeName();
  // A derived widget's reader may meet a value of a type it does not expect;
  // that costs its own keys (with a warning), never the frame.
  try {
    if (saved == StateVersion()) {
      ApplyWidgetState(state);
      return;
    }
    nlohmann::json copy = state;
    if (MigrateState(copy, saved)) {
      CorePrint("(II) GLChildWindow::ApplyState() migrated widget state type='%s' id=%lu from v%d to v%d\n",
                type.c_str(), static_cast<unsigned long>(static_cast<unsigned>(id)), saved, StateVersion());
      ApplyWidgetState(copy);
    } else {
      CorePrint(
          "(WW) GLChildWindow::ApplyState() skipped incompatible widget state type='%s' id=%lu saved_v=%d "
          "current_v=%d\n",
          type.c_str(), static_cast<unsigned long>(static_cast<unsigned>(id)), saved, StateVersion());
    }
  } catch (const std::exception& e) {
    CorePrint("(WW) GLChildWindow::ApplyState() ignored unreadable widget state type='%s' id=%lu: %s\n", type.c_str(),
              static_cast<unsigned long>(static_cast<unsigned>(id)), e.what());
  }
}
