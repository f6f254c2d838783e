#pragma once
// The pointer as the view's pointer pass and its pages see it.

namespace palvestrine {

// The pointer as one pass sees it: position in window coordinates, the
// buttons now and in the previous frame (0 left, 1 middle, 2 right, 3 wheel
// up, 4 wheel down), the time in seconds, the modifier keys and the screen.
struct ViewPointer {
  double x = 999.0;
  double y = 999.0;
  bool down[5] = {};
  bool wasDown[5] = {};
  double now = 0.0;
  bool ctrl = false;
  bool shift = false;
  // The window manager's layout edit mode (splitter and wide column drags).
  bool transformEdit = false;
  bool Pressed(int button) const { return down[button] && !wasDown[button]; }
  bool Released(int button) const { return !down[button] && wasDown[button]; }
};

}  // namespace palvestrine
