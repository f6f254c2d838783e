#pragma once
// The window manager: every top-level window under its id, the draw order,
// the pointer state that the input objects read, and the notifications.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/windows/gl_window.h"

class Timer;

class Ostrel {
 public:
  // A short message shown over all windows for a while.
  struct Notification {
    uint64_t number = 0;
    int level = 0;  // 0 info, 1 success, 2 warning, 3 error
    std::string title;
    std::string text;  // newlines separate its lines
    uint64_t created = 0;      // SDL ticks, milliseconds
    uint64_t duration = 5000;  // milliseconds
  };

  Ostrel();
  virtual ~Ostrel();
  Ostrel(const Ostrel&) = delete;
  Ostrel& operator=(const Ostrel&) = delete;

  // Creates the click timer; always true.
  bool Init();

  // Builds a T from `argument` under `id`; a window already there gets its
  // Deinit first and is deleted once the new one is stored. The new window's
  // Init runs last. The draw order is left to the caller.
  template <class T, class Arg>
  T* CreateWindow(int id, Arg&& argument);
  GLWindow* FindWindow(int id) const;
  // Deinitialises and deletes every window; frees the click timer.
  void CloseAllWindows();
  // The frontmost visible, active, not iconified window that is focused or
  // has a focused child; null when none.
  GLWindow* FindFocusedWindow() const;

  // Keeps the newest four; a duration below 250 ms is raised to 250.
  void PushNotification(int level, const std::string& title, const std::string& text, uint64_t durationMs);
  // Drops the notifications whose duration has passed.
  void ExpireNotifications();

  // Per-frame hook, called before the event pump.
  void BeginFrame() {}
  void PrintKeyChar(char c);
  void PrintKeySym(int key);

  // One pass of the pointer dispatch. No window takes pointer input yet: the
  // pass keeps the press and drag positions and the mouse's history.
  void MouseProcessing();
  // Window move and resize drags; there are none yet.
  void UpdateWindowDrag() {}
  // Inside the window's rect (edges included); false for a missing, hidden,
  // inactive or iconified window.
  bool IsPointInWindow(const GLWindow* window, double x, double y) const;
  // The pointer is between the status bar's band and the top panel and over a window.
  bool IsPointerOverWindowArea() const;
  // 3 zooms in, 4 out, by 0.1 within 0.2..3; false when unchanged.
  bool StepUiZoom(int step);
  // Scales every window rect and the pan about the screen centre.
  void ScaleWindowLayout(double factor);
  // 0 while the top panel is hidden.
  double TopPanelHeightPx() const;

  // The window layout as the window-state file holds it.
  nlohmann::json BuildWindowStateJson() const;
  // Writes the window-state file; true also when a filtered session skips it.
  bool SaveWindowState(const std::string& path) const;

  // Drawn by the renderer's frame: the windows back to front, then the overlays.
  void DrawWindows();
  void DrawSnapPreview() {}
  void DrawTopPanel() {}
  void DrawShellOverlay() {}

  std::map<int, std::unique_ptr<GLWindow>> windows;
  // Draw order of window ids, front (topmost) first.
  std::vector<int> zOrder;
  std::unique_ptr<Timer> clickTimer;
  int dragMode = 0;
  bool pointerButtonHeld = false;
  bool topPanelShown = true;
  bool statusBarInputOn = true;
  bool topPanelInputOn = true;
  bool statusBarShown = true;
  double statusBarHeight = 69.0;
  double globalPanX = 0.0;
  double globalPanY = 0.0;
  int topPanelRows = 3;
  bool transformEdit = false;
  // Displacement of the window a title-bar drag moves (none yet).
  double moveOffsetX = 0.0;
  double moveOffsetY = 0.0;
  std::vector<Notification> notifications;  // oldest first
  uint64_t nextNotificationNumber = 1;
};

template <class T, class Arg>
T* Ostrel::CreateWindow(int id, Arg&& argument) {
  auto window = std::make_unique<T>(std::forward<Arg>(argument));
  window->id = id;
  T* created = window.get();
  auto& slot = windows[id];
  if (slot) slot->Deinit();
  slot = std::move(window);
  created->Init();
  return created;
}
