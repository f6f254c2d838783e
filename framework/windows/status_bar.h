#pragma once
// The bottom status bar: whether it is there and takes input, its height, and
// its controls with the held stepper's repeat. Nothing in this program fills
// the controls, so they are never hit.

#include <cstdint>

struct StatusBarState {
  // One control: a present flag and two rects in pixels (y up), each rect two
  // corners in any order.
  struct Control {
    bool present = false;
    double rects[2][4] = {};
  };

  bool shown = true;
  bool inputOn = true;
  // Pixels; shapes the maximized and snapped window areas even when the bar is off.
  double height = 69.0;
  // 0 the transform switch, 1 UI zoom, 2 capture rate, 3 frame rate.
  Control controls[4];
  // The held stepper (0 none), its direction and its next repeat.
  int pressedControl = 0;
  bool pressedIncrease = false;
  uint64_t nextRepeatMs = 0;
};
