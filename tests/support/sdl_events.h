/*
 * Builds SDL event values in memory, starting from zeroed structs, so fields such as the timestamp
 * stay zero.
 */
#pragma once
// Synthesised SDL input events for tests of input handling.

#include <SDL2/SDL_events.h>

namespace test {

inline SDL_KeyboardEvent KeyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
  SDL_KeyboardEvent event{};
  event.type = type;
  event.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.repeat = repeat ? 1 : 0;
  event.keysym.sym = sym;
  event.keysym.mod = mod;
  return event;
}

inline SDL_Event ButtonEvent(Uint32 type, Uint8 button, int x = 0, int y = 0) {
  SDL_Event event{};
  event.type = type;
  // SDL_Event is a union whose members share a leading type, so this names the same storage again.
  event.button.type = type;
  event.button.button = button;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = x;
  event.button.y = y;
  return event;
}

// Takes y first, unlike ButtonEvent; direction stays zero, SDL_MOUSEWHEEL_NORMAL.
inline SDL_Event WheelEvent(Sint32 y, Sint32 x = 0) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.type = SDL_MOUSEWHEEL;
  event.wheel.x = x;
  event.wheel.y = y;
  return event;
}

}  // namespace test
