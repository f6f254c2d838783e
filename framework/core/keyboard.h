#pragma once
// The keyboard, which routes keys and typed text. The key codes are
// keyboard_key_codes.cpp; the routing is part of the shell
// (framework/core/shell/keyboard_events.cpp), in the order given there.

#include <SDL2/SDL_events.h>

class Keyboard {
 public:
  // Key down and key up; see the shell's keyboard_events.cpp for the routing order.
  void HandleKeyEvent(const SDL_Event& event);
  // Each byte of the UTF-8 text is offered on its own.
  void HandleTextInput(const char* utf8Text);

  bool debug = false;
};

// The key code routed to the widgets' first pass and to the application:
// media keys use the code SDL derives from their scan code, every other key
// its layout's code.
int RoutedKeyCode(const SDL_Keysym& keysym);
