#pragma once
// The pointer state that the window manager reads and writes. The state and
// its arithmetic are mouse_position.cpp; the routing of events into the window
// manager is part of the shell (framework/core/shell/mouse_events.cpp).

#include <SDL2/SDL_events.h>

#include <string>

class Mouse {
 public:
  // Every mouse event handled: motion, buttons, wheel. Always true.
  bool HandleEvent(const SDL_Event& event);
  // dragDelta = dragPosition - pressPosition.
  void UpdateDragDelta();
  // Position from the pixel position over a width x height window (each at
  // least 1), minus the pan: x -1 left .. 1 right, y 1 top .. -1 bottom. A
  // pixel position beyond an edge counts as that edge. The one formula for
  // the pointer on screen: events and the frame both use it.
  void ComputePosition(int width, int height, double panX, double panY);
  // "<Mouse> X:... B7:..." as the debug line prints it.
  std::string StateLine() const;

  bool debug = false;
  int x = 0;
  int y = 0;
  int prevX = 0;
  int prevY = 0;
  double posX = 0.0;
  double posY = 0.0;
  double posZ = 0.0;
  double prevPosX = 0.0;
  double prevPosY = 0.0;
  double pressX = 0.0;
  double pressY = 0.0;
  double dragX = 0.0;
  double dragY = 0.0;
  double dragDeltaX = 0.0;
  double dragDeltaY = 0.0;
  // B1..B7: index 0 is B1 (left). SDL buttons 1..5 set B1..B5; the wheel
  // pulses B4 (up) and B5 (down); B6 and B7 are set by nothing.
  bool buttons[7] = {};
  bool prevButtons[7] = {};

  bool AnyButton() const;
};
