// The built-in tool windows under their fixed ids: the debug console, the
// key-binding editor and the help window.
#include <algorithm>

#include "framework/core/core.h"
#include "framework/windows/ostrel.h"

namespace {

constexpr int kKeybindEditorId = 891;
constexpr int kDebugConsoleId = 892;
constexpr int kHelpWindowId = 9001;

void PutFirst(std::vector<int>& order, int id) {
  const auto it = std::find(order.begin(), order.end(), id);
  // In an empty order begin() equals end(), so the second test lets that case go on to the insert.
  if (it == order.begin() && it != order.end()) return;
  if (it != order.end()) order.erase(it);
  order.insert(order.begin(), id);
}

}  // namespace

GLWindow* Ostrel::ShowToolWindow(int id, bool show, double x1, double y1, double x2, double y2) {
  const ToolWindowBuilders& tools = services_.toolWindows;
  GLWindow* window = FindWindow(id);
  // A missing isExpected counts as a mismatch, and the window is then built anew.
  if (!window || !tools.isExpected || !tools.isExpected(id, *window)) {
    std::unique_ptr<GLWindow> made = tools.make ? tools.make(id) : nullptr;
    if (!made) {
      CorePrint("(WW) Ostrel: tool window %d is not available in this program\n", id);
      return nullptr;
    }
    window = AdoptWindow(id, std::move(made));
    // Placement is set only on a fresh window; later shows keep the position it has by then.
    window->x1 = x1;
    window->y1 = y1;
    window->x2 = x2;
    window->y2 = y2;
    window->borderWidth = 8.0;
    window->titleHeight = 0.075;
    // A replaced window's id is already in the order: it must not be listed twice.
    PutFirst(zOrder, id);
  }
  window->visible = window->active = show;
  if (!show) return window;
  ClearFocus();
  window->focused = true;
  PutFirst(zOrder, id);
  return window;
}

GLWindow* Ostrel::ShowDebugConsole(bool show) {
  return ShowToolWindow(kDebugConsoleId, show, -0.88, 0.88, 0.88, -0.78);
}

GLWindow* Ostrel::ShowKeybindEditor(bool show) {
  return ShowToolWindow(kKeybindEditorId, show, -0.86, 0.82, 0.86, -0.74);
}

bool Ostrel::ToggleToolWindow(int id) {
  const ToolWindowBuilders& tools = services_.toolWindows;
  const GLWindow* window = FindWindow(id);
  // A window of another kind under this id counts as absent, so the toggle asks for the tool to be
  // shown even if that window is visible.
  const bool present = window && tools.isExpected && tools.isExpected(id, *window);
  const bool show = !present || !window->visible;
  if (id == kDebugConsoleId)
    ShowDebugConsole(show);
  else
    ShowKeybindEditor(show);
  return true;
}

bool Ostrel::ToggleDebugConsole() { return ToggleToolWindow(kDebugConsoleId); }

bool Ostrel::ToggleKeybindEditor() { return ToggleToolWindow(kKeybindEditorId); }

bool Ostrel::ToggleHelpWindow() {
  GLWindow* help = FindWindow(kHelpWindowId);
  if (!help) {
    help = CreateWindow<GLWindow>(kHelpWindowId, kHelpWindowId);
    // It starts hidden so that the flip below turns the first call into a show.
    help->active = help->visible = false;
    help->x1 = -0.68;
    help->y1 = 0.78;
    help->x2 = 0.68;
    help->y2 = -0.58;
    help->borderWidth = 8.0;
    help->titleHeight = 0.0825;
    help->name = "Help (F1)";
    if (help->backgroundColor) *help->backgroundColor = GLColor(0.05f, 0.07f, 0.11f, 1.0f);
    // Alpha stays as the window's Init gave it.
    auto rgb = [](GLColor* colour, float r, float g, float b) {
      if (!colour) return;
      colour->r = r;
      colour->g = g;
      colour->b = b;
    };
    rgb(help->borderColor.get(), 0.64f, 0.72f, 0.9f);
    rgb(help->titleBarColor.get(), 0.1f, 0.14f, 0.24f);
    rgb(help->captionColor.get(), 0.94f, 0.96f, 1.0f);
    // The help hook gets true once after creation and false on every show, so the first call runs
    // it twice.
    if (services_.toolWindows.help) services_.toolWindows.help(*help, true);
    PutFirst(zOrder, kHelpWindowId);
  }
  help->visible = !help->visible;
  help->active = help->visible;
  if (help->visible) {
    if (services_.toolWindows.help) services_.toolWindows.help(*help, false);
    ClearFocus();
    help->focused = true;
    PutFirst(zOrder, kHelpWindowId);
  }
  return true;
}
