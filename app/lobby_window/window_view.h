#pragma once
// What the lobby window and the view drawn in it hand each other. The window
// sits below the view: it knows the view only as this interface, and gives it
// what the program has for this frame (renderer, screen, pointer, clock) as
// one context. The program hands the window the view's maker (AddView).

#include <cstdint>

#include "framework/windows/gl_child_window.h"

class JobSystem;
class Ostrel;
class Rend;

namespace palvestrine {

// The program as the view sees it during one frame, from its window. Without
// a window manager or core everything is empty: the view then lays out and
// records its regions but draws nothing.
struct LobbyFrame {
  // The window's clock, seconds; the view's only clock.
  double now = 0.0;
  Rend* renderer = nullptr;
  // The SDL window's size in pixels; 0 without one.
  int screenWidth = 0;
  int screenHeight = 0;
  // The pointer in window coordinates, and its buttons now and in the
  // previous frame (0 left, 1 middle, 2 right, 3 wheel up, 4 wheel down).
  bool hasPointer = false;
  double pointerX = 999.0;
  double pointerY = 999.0;
  bool buttons[5] = {};
  bool prevButtons[5] = {};
  // The window manager (cursor, pointer consumption, layout edit mode).
  Ostrel* manager = nullptr;
  bool transformEdit = false;
  // The background jobs (the map preview's preparation); null without.
  JobSystem* jobs = nullptr;
  // The last whole frame's seconds, when the core measures frames; the
  // frame-rate cap.
  bool frameTimed = false;
  double frameSeconds = 0.0;
  float rate = 0.0f;
  // Frames drawn (submitted to the window) since start.
  uint64_t framesDrawn = 0;
};

// The view as its window sees it: a child widget with the few things the
// window asks of it.
class LobbyWindowView : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  // The selected text to the clipboard; false when nothing is selected.
  virtual bool CopySelection() = 0;
  // Another account logged in: the selection made in the first one's
  // lines, and its copy menu, go.
  virtual void ForgetAccount() = 0;
  // Empties the faction icon cache, so new games are searched.
  virtual void ClearFactionIconCache() = 0;
  // Looks up the faction icons the Room page draws that are not cached yet;
  // the window runs it where it loads the room's side list, never while the
  // view draws.
  virtual void LoadRoomFactionIcons() = 0;
};

}  // namespace palvestrine
