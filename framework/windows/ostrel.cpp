// The window registry, activation and focus, the screen and the clock.
#include "framework/windows/ostrel.h"

#include <algorithm>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/text_and_time.h"
#include "framework/core/timer.h"
#include "framework/render/ui_scale.h"

namespace {

std::string WindowLabel(const GLWindow& window) {
  return window.name.empty() ? "Window " + std::to_string(window.id) : window.name;
}

// Takes null, so callers can pass what FindWindow returns for an id in the draw order that no
// longer names a window.
bool Eligible(const GLWindow* w) { return w && w->active && w->visible && !w->iconified; }

// Looks no deeper than the direct children, whereas ClearWidgetFocus goes down through every
// nested widget.
bool HasFocus(const GLWindow& window) {
  if (window.focused) return true;
  for (const auto& [childId, child] : window.children)
    if (child && child->focused) return true;
  return false;
}

void ClearWidgetFocus(GLChildWindow* widget) {
  if (!widget) return;
  widget->focused = false;
  widget->ForEachChild([](GLChildWindow* nested) { ClearWidgetFocus(nested); });
}

}  // namespace

Ostrel::Ostrel() = default;

Ostrel::~Ostrel() = default;

void Ostrel::Attach(const OstrelServices& services) { services_ = services; }

bool Ostrel::Init() {
  pointer_.clickTimer = std::make_unique<Timer>();
  // No click yet: the first click is never the second of a double click.
  pointer_.lastClickSeconds = -1.0;
  return true;
}

// The floor of 1 keeps divisions by the screen size valid, as in SnapFocusedWindow.
int Ostrel::ScreenWidth() const { return services_.sdl ? std::max(services_.sdl->width, 1) : 1; }

int Ostrel::ScreenHeight() const { return services_.sdl ? std::max(services_.sdl->height, 1) : 1; }

uint64_t Ostrel::NowMs() const {
  const int64_t ns = services_.clockNs ? services_.clockNs() : MonotonicNs();
  // A negative reading cast to unsigned would become a huge time, so it gives 0; 1999999 ns gives
  // 1 ms.
  return ns > 0 ? static_cast<uint64_t>(ns / 1000000) : 0;
}

double Ostrel::NowSeconds() const {
  const int64_t ns = services_.clockNs ? services_.clockNs() : MonotonicNs();
  return static_cast<double>(ns) / 1e9;
}

GLWindow* Ostrel::AdoptWindow(int id, std::unique_ptr<GLWindow> window) {
  if (!window) return nullptr;
  window->id = id;
  window->manager = this;
  GLWindow* created = window.get();
  auto& slot = windows[id];
  // The old window gets its Deinit while it is still stored under the id, and it is deleted by the
  // assignment to the slot below. Init comes after that, so the new window can already be found by
  // its id when it runs.
  if (slot) {
    slot->Deinit();
    ForgetWindow(id);
  }
  slot = std::move(window);
  created->Init();
  return created;
}

GLWindow* Ostrel::FindWindow(int id) const {
  const auto it = windows.find(id);
  return it == windows.end() ? nullptr : it->second.get();
}

void Ostrel::ForgetWindow(int id) {
  // The manager refers to windows by id; a replacement under the same id
  // must not inherit the old window's drag, hover or press.
  drag_.Forget(id);
  if (pointer_.currentWindowId == id) pointer_.DropCurrentWindow();
}

void Ostrel::CloseAllWindows() {
  // Every Deinit runs before any window is deleted, so one window's Deinit can still look up the
  // others.
  for (auto& [id, window] : windows) {
    if (window) window->Deinit();
  }
  for (const auto& [id, window] : windows) ForgetWindow(id);
  windows.clear();
  pointer_.clickTimer.reset();
}

GLWindow* Ostrel::FindFocusedWindow() const {
  for (const int id : zOrder) {
    GLWindow* window = FindWindow(id);
    if (Eligible(window) && HasFocus(*window)) return window;
  }
  return nullptr;
}

void Ostrel::RaiseWindow(int id) {
  const auto it = std::find(zOrder.begin(), zOrder.end(), id);
  if (it == zOrder.end() || it == zOrder.begin()) return;
  zOrder.erase(it);
  zOrder.insert(zOrder.begin(), id);
}

void Ostrel::ClearFocus() {
  for (auto& [id, window] : windows) {
    if (!window) continue;
    window->focused = false;
    for (auto& [childId, child] : window->children) ClearWidgetFocus(child.get());
  }
}

bool Ostrel::ActivateWindow(int id, bool restore, bool show, bool notify) {
  GLWindow* window = FindWindow(id);
  if (!window) return false;
  // Both refusals come before any change, so a false result leaves focus, flags and draw order as
  // they were.
  if (!show && !(window->visible && window->active)) return false;
  if (!restore && window->iconified) return false;
  if (show) window->active = window->visible = true;
  if (restore) window->iconified = false;
  // Must come before the window's own flag is set, as it would wipe that too.
  ClearFocus();
  window->focused = true;
  pointer_.currentWindowId = id;
  const auto it = std::find(zOrder.begin(), zOrder.end(), id);
  if (it == zOrder.end())
    zOrder.insert(zOrder.begin(), id);
  else
    RaiseWindow(id);
  if (notify) PushNotification(NotifyInfo, "Window Activated", WindowLabel(*window), 1300);
  return true;
}

bool Ostrel::CycleWindowFocus(bool reverse) {
  std::vector<int> eligible;
  for (const int id : zOrder)
    if (Eligible(FindWindow(id))) eligible.push_back(id);
  if (eligible.empty()) return false;
  const int n = static_cast<int>(eligible.size());
  int target = 0;
  for (int i = 0; i < n; ++i) {
    if (HasFocus(*FindWindow(eligible[static_cast<size_t>(i)]))) {
      // Adding n keeps the reverse step from going negative: with three windows and the first
      // focused, reverse gives (3 + 0 - 1) % 3 = 2 and forward gives 1. With no window focused the
      // target stays 0, the frontmost.
      target = (n + i + (reverse ? -1 : 1)) % n;
      break;
    }
  }
  std::rotate(eligible.begin(), eligible.begin() + target, eligible.end());
  if (!ActivateWindow(eligible.front(), false, false, false)) return false;
  // The rotated order replaces the one ActivateWindow leaves. Raising alone would turn 5, 7, 9
  // into 7, 5, 9, and the next step would go back to 5; rotation gives 7, 9, 5, so repeated steps
  // reach 9. Windows that are not eligible follow behind in their old order.
  std::vector<int> order = eligible;
  for (const int id : zOrder)
    if (std::find(eligible.begin(), eligible.end(), id) == eligible.end()) order.push_back(id);
  zOrder = order;
  const GLWindow* window = FindWindow(eligible.front());
  PushNotification(NotifyInfo, "Window Focus", WindowLabel(*window), 1400);
  CorePrint("Ostrel cycle window focus: id=%lu reverse=%d\n", static_cast<unsigned long>(window->id), reverse ? 1 : 0);
  return true;
}

bool Ostrel::SnapFocusedWindow(int kind) {
  GLWindow* window = FindFocusedWindow();
  // With no focused window, the frontmost eligible one is snapped.
  for (auto it = zOrder.begin(); !window && it != zOrder.end(); ++it)
    if (Eligible(FindWindow(*it))) window = FindWindow(*it);
  if (!window) return false;
  if (kind == 3) {
    if (!window->maximized) return false;
    window->SetMaximized(false);
    return true;
  }
  if (window->maximized)
    window->SetMaximized(false);
  else
    window->SetWindowedRect(window->x1, window->y1, window->x2, window->y2);
  if (kind == 2) {
    window->SetMaximized(true);
    return true;
  }
  if (kind != 0 && kind != 1) return true;
  const double w = ScreenWidth();
  const double h = ScreenHeight();
  const double m = UIScale::Clamp(8, 4, 24);
  const double top = TopPanelHeightPx();
  const double s = UIScale::Clamp(std::max(statusBar_.height, 44.0), 44.0, 256.0);
  // Window coordinates run from -1 to 1 across the screen, so a pixel is 2 / w wide: a margin of 8
  // on 1000 pixels puts left at -0.984, right at 0.984 and the middle at 0.
  const double left = -1.0 + 2.0 * m / w;
  const double right = 1.0 - 2.0 * m / w;
  const double middle = (left + right) / 2.0;
  window->maximized = false;
  window->x1 = kind == 0 ? left : middle;
  window->x2 = kind == 0 ? middle : right;
  // y grows upwards and y1 is the upper edge, one margin under the top panel; y2 lies one margin
  // above the height reserved for the status bar.
  window->y1 = 1.0 - 2.0 * (top + m) / h;
  window->y2 = -1.0 + 2.0 * (s + m) / h;
  return true;
}

bool Ostrel::SetCursorKind(int kind, bool claim) {
  if (kind != pointer_.cursorKind) {
    if (services_.sdl) services_.sdl->SetCursor(kind);
    pointer_.cursorKind = kind;
  }
  // The claim is recorded even when the cursor is already of this kind; the arrow never claims.
  if (kind != 0 && claim) pointer_.cursorClaimed = true;
  return kind == 0;
}

void Ostrel::PrintKeyChar(char c) { CorePrint("Key Input: '%c'\n", c); }

void Ostrel::PrintKeySym(int key) { CorePrint("Key Input: KeySym = '%d'\n", key); }
