// The top panel: its layout (start button, task buttons over up to six rows,
// meter areas, clock), the start menu's items and actions, and the pointer.
#include <algorithm>
#include <cmath>

#include "framework/core/app_base.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/ostrel.h"

namespace {

constexpr int kKeybindEditorId = 891;
constexpr int kDebugConsoleId = 892;

std::string WindowName(const GLWindow& window, int id) {
  return window.name.empty() ? "Window " + std::to_string(id) : window.name;
}

// The label cut to what a button of `width` shows.
std::string FitLabel(const std::string& label, double width, double cellWidth) {
  const size_t count = static_cast<size_t>(std::max(6.0, std::floor((width - 18.0) / std::max(cellWidth, 6.0))));
  if (label.size() <= count) return label;
  return label.substr(0, count - 3) + "...";
}

}  // namespace

void Ostrel::ShowTopPanel(bool shown, bool inputOn) {
  topPanel_.shown = shown;
  topPanel_.inputOn = inputOn;
}

void Ostrel::ShowStatusBar(bool shown, bool inputOn) {
  statusBar_.shown = shown;
  statusBar_.inputOn = inputOn;
}

void Ostrel::SetTopPanelRows(int rows) { topPanel_.rows = std::clamp(rows, 1, 6); }

void Ostrel::SetStatusBarHeight(double px) { statusBar_.height = std::clamp(px, 44.0, 240.0); }

TopPanelMetrics Ostrel::PanelMetrics() const {
  Rend* rend = services_.rend;
  return TopPanelMetrics::Compute(ScreenWidth(), ScreenHeight(), topPanel_.rows, TopPanelHeightPx(),
                                  rend ? rend->Font : nullptr);
}

std::vector<int> Ostrel::TaskWindowIds() const {
  std::vector<int> ids;
  for (const auto& [id, window] : windows)
    if (window && id >= 0 && id <= 8999) ids.push_back(id);
  for (const int first : {kKeybindEditorId, kDebugConsoleId}) {
    const auto it = std::find(ids.begin(), ids.end(), first);
    if (it != ids.end()) {
      ids.erase(it);
      ids.insert(ids.begin(), first);
    }
  }
  return ids;
}

std::vector<PanelMenuItem> Ostrel::BuildPanelMenuItems() const {
  std::vector<PanelMenuItem> items = {
      {"help", "Help (F1)", false},
      {"console", "Debug Console (F7)", false},
      {"keybinds", "Keybinds (F8)", false},
      {"save_state", "Save window state", false},
      {"load_state", "Load window state", false},
      {"toggle_transform", std::string("Transform Mode: ") + (view_.transformEdit ? "ON" : "OFF"), false},
      {"reset_pan", "Reset Pan/Zoom", false},
      {"panel_rows_down", "Panel Rows -", false},
      {"panel_rows_up", "Panel Rows +", false},
      {"", "", true},
  };
  for (const int id : TaskWindowIds()) {
    const GLWindow& window = *FindWindow(id);
    std::string label = "[" + std::to_string(id) + "] " + WindowName(window, id);
    if (!window.active)
      label += " [closed]";
    else if (!window.visible || window.iconified)
      label += " [hidden]";
    items.push_back({"window:" + std::to_string(id), label, false});
  }
  return items;
}

void Ostrel::PlaceTopPanelMenu(TopPanelLayout& layout, const TopPanelMetrics& m, double left) const {
  const std::vector<PanelMenuItem> items = BuildPanelMenuItems();
  double widest = 0.0, height = 2.0 * m.menuInset;
  for (const PanelMenuItem& item : items) {
    if (!item.separator) widest = std::max(widest, m.TextWidth(utf8::CharCount(item.label), m.menuTextSize));
    height += item.separator ? 10.0 : m.rowHeight;
  }
  const double menuWidth = std::clamp(2.0 * m.menuInset + widest + 20.0, 220.0, 460.0);
  const double menuTop = layout.panel.y1 - m.menuOffset;
  layout.menu = {left, std::max(menuTop - height, 18.0), left + menuWidth, menuTop};
  double y = menuTop - m.menuInset;
  for (const PanelMenuItem& item : items) {
    const double strip = item.separator ? 10.0 : m.rowHeight;
    layout.menuEntries.push_back({{left + m.menuInset, y - strip, layout.menu.x2 - m.menuInset, y}, item});
    y -= strip;
  }
}

TopPanelLayout Ostrel::BuildTopPanelLayout(bool menuOpen) const {
  const TopPanelMetrics m = PanelMetrics();
  TopPanelLayout layout;
  const double w = m.screenWidth, h = m.screenHeight;
  layout.panel = {0.0, h - m.panelHeight, w, h};
  const double inset = m.outerMargin + m.edge;
  const double left = inset, right = w - inset;
  const double bottom = layout.panel.y1 + inset, top = h - inset;

  double r = right;
  layout.clockArea = {std::max(right - m.clockMargin - m.clockWidth, left), bottom, right, top};
  r = layout.clockArea.x1;
  auto place = [&](double width, PanelRect& area) {
    const double areaRight = std::max(r - m.itemGap, left);
    const double areaLeft = std::max(areaRight - width, left);
    if (areaLeft < areaRight) {
      area = {areaLeft, bottom, areaRight, top};
      r = areaLeft;
    }
  };
  const double n = GetCpuCount();
  const double cap = std::clamp(0.34 * w, 140.0, 560.0);
  place(std::max(std::min(2.0 * m.areaInset + n * m.cpuBarWidth + (n - 1.0) * m.cpuBarGap, cap), 52.0), layout.cpuArea);
  place(m.MemMeterWidth(), layout.memoryArea);
  place(m.FpsMeterWidth(), layout.fpsArea);
  const double limit = std::max(r - m.itemGap, left);

  layout.startButton = {left, top - m.rowHeight, left + m.startButtonWidth, top};
  auto rowRect = [&](int row, double x, double width) {
    const double rowTop = top - (m.rowGap + m.rowHeight) * row;
    return PanelRect{x, rowTop - m.rowHeight, x + width, rowTop};
  };
  int row = 0;
  double cursor = layout.startButton.x2 + m.itemGap;
  auto nextRow = [&]() {
    if (row + 1 >= m.rows) return false;
    ++row;
    cursor = left;
    return true;
  };
  auto add = [&](const TopPanelButton& button) {
    (row == 0 ? layout.firstRowButtons : layout.moreRowButtons).push_back(button);
    cursor += button.rect.Width() + m.itemGap;
  };

  const std::vector<int> ids = TaskWindowIds();
  if (!ids.empty()) {
    for (const auto& [id, label] : {std::pair<int, const char*>{kDebugConsoleId, "Logs"},
                                    std::pair<int, const char*>{kKeybindEditorId, "Keys"}}) {
      const double width = 64.0;
      if (cursor + width > limit && (!nextRow() || cursor + width > limit)) continue;
      add({rowRect(row, cursor, width), label, id});
    }
    const double cell = m.font ? std::max(m.font->GetCellWidth(m.smallTextSize), 1) : 0.0;
    for (const int id : ids) {
      if (id == kDebugConsoleId || id == kKeybindEditorId) continue;
      const std::string label = WindowName(*FindWindow(id), id);
      double width = std::clamp(m.TextWidth(utf8::CharCount(label), m.smallTextSize) + 18.0, m.taskButtonMinWidth,
                                m.taskButtonMaxWidth);
      if (cursor + width > limit && (!nextRow() || cursor + width > limit)) width = std::max(limit - cursor, 80.0);
      if (!(width > 0.0 && cursor + width <= limit)) break;
      const double cellWidth = m.font ? cell : std::max(m.smallTextSize * 0.55, 1.0);
      add({rowRect(row, cursor, width), FitLabel(label, width, cellWidth), id});
    }
  }

  if (menuOpen) PlaceTopPanelMenu(layout, m, left);
  return layout;
}

void Ostrel::RunPanelMenuAction(const std::string& id) {
  if (id == "help") {
    ToggleHelpWindow();
  } else if (id == "console") {
    ToggleDebugConsole();
  } else if (id == "keybinds") {
    ToggleKeybindEditor();
  } else if (id == "save_state") {
    if (SaveWindowState(Paths::GetWindowStateFile()))
      PushNotification(NotifySuccess, "Window State", "Saved window state", 1800);
    else
      PushNotification(NotifyError, "Window State", "Failed to save window state", 3200);
  } else if (id == "load_state") {
    if (LoadWindowState(Paths::GetWindowStateFile()))
      PushNotification(NotifySuccess, "Window State", "Loaded window state", 1800);
    else
      PushNotification(NotifyError, "Window State", "Failed to load window state\n" + windowState_.LastError(), 3200);
  } else if (id == "toggle_transform") {
    SetTransformEditMode(!view_.transformEdit, true);
  } else if (id == "reset_pan") {
    ResetPanZoom();
  } else if (id == "panel_rows_down" || id == "panel_rows_up") {
    const int before = topPanel_.rows;
    if (id == "panel_rows_down")
      topPanel_.rows = topPanel_.rows < 2 ? 1 : topPanel_.rows - 1;
    else
      topPanel_.rows = std::min(topPanel_.rows + 1, 6);
    if (topPanel_.rows == before) return;
    PushNotification(NotifyInfo, "Top Panel", "Rows: " + std::to_string(topPanel_.rows), 1500);
    AppBase* app = services_.core ? services_.core->app.get() : nullptr;
    std::string error;
    if (app && !app->Autosave(&error) && !error.empty())
      CorePrint("(WW) Top panel autosave failed: %s\n", error.c_str());
  } else if (id.rfind("window:", 0) == 0) {
    const std::string digits = id.substr(7);
    if (digits.empty() || digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return;
    const unsigned long n = std::stoul(digits);
    if (n > 0xFFFFFFFFul) return;
    ActivateWindow(static_cast<int>(static_cast<uint32_t>(n)), true, true, true);
  }
}

void Ostrel::ClickTaskButton(int id) {
  if (id == kKeybindEditorId) {
    ToggleKeybindEditor();
    return;
  }
  if (id == kDebugConsoleId) {
    ToggleDebugConsole();
    return;
  }
  GLWindow* window = FindWindow(id);
  if (!window) return;
  if (window->visible && window->active && !window->iconified && window->focused) {
    window->visible = false;
    window->iconified = false;
    ClearFocus();
    return;
  }
  ActivateWindow(id, true, true, false);
}

bool Ostrel::HandleTopPanelMouse(double x, double y, bool press) {
  if (!services_.core || !services_.rend || !services_.sdl || !services_.sdl->window) return false;
  return TopPanelPointer(x, y, press);
}

bool Ostrel::TopPanelPointer(double x, double y, bool press) {
  const TopPanelLayout layout = BuildTopPanelLayout(topPanel_.startMenuOpen);
  auto taskButtonAt = [&layout, x, y]() -> const TopPanelButton* {
    for (const auto* list : {&layout.firstRowButtons, &layout.moreRowButtons})
      for (const TopPanelButton& button : *list)
        if (button.rect.Contains(x, y)) return &button;
    return nullptr;
  };
  if (topPanel_.startMenuOpen) {
    SetCursorKind(0, false);
    if (!press) return true;
    if (layout.startButton.Contains(x, y)) {
      topPanel_.startMenuOpen = false;
      return true;
    }
    for (const PanelMenuEntry& entry : layout.menuEntries) {
      if (entry.item.separator || !entry.rect.Contains(x, y)) continue;
      topPanel_.startMenuOpen = false;
      RunPanelMenuAction(entry.item.id);
      return true;
    }
    if (const TopPanelButton* button = taskButtonAt()) {
      topPanel_.startMenuOpen = false;
      ClickTaskButton(button->windowId);
      return true;
    }
    if (layout.panel.Contains(x, y) || layout.menu.Contains(x, y)) return true;
    topPanel_.startMenuOpen = false;
    return true;
  }
  if (!layout.panel.Contains(x, y)) return false;
  SetCursorKind(0, false);
  if (!press) return true;
  if (layout.startButton.Contains(x, y)) {
    topPanel_.startMenuOpen = true;
  } else if (const TopPanelButton* button = taskButtonAt()) {
    ClickTaskButton(button->windowId);
  }
  return true;
}
