/*
 * Supplies the window manager with callbacks that build a tool window from its id, check that an
 * existing window has the class its id calls for, and fill the help window.
 */
#include "framework/core/shell/tool_windows.h"

#include "framework/widgets/debug_console/debug_console_window.h"
#include "framework/widgets/help_window/help_window.h"
#include "framework/widgets/keybind_editor/keybind_editor_window.h"

namespace {

constexpr int kKeybindEditorId = 891;
constexpr int kDebugConsoleId = 892;

}  // namespace

ToolWindowBuilders BuiltInToolWindows() {
  ToolWindowBuilders tools;
  tools.make = [](int id) -> std::unique_ptr<GLWindow> {
    if (id == kDebugConsoleId) return std::make_unique<DebugConsoleWindow>(id);
    if (id == kKeybindEditorId) return std::make_unique<KeybindEditorWindow>(id);
    // An id without a built-in tool gives null, and isExpected answers false for it; a new tool
    // needs a branch in both lambdas.
    return nullptr;
  };
  tools.isExpected = [](int id, const GLWindow& window) {
    if (id == kDebugConsoleId) return dynamic_cast<const DebugConsoleWindow*>(&window) != nullptr;
    if (id == kKeybindEditorId) return dynamic_cast<const KeybindEditorWindow*>(&window) != nullptr;
    return false;
  };
  tools.help = [](GLWindow& help, bool fresh) { FillHelpWindow(help, fresh); };
  return tools;
}
