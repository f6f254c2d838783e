// The key code a key press is routed with.
#include "framework/core/keyboard.h"

int RoutedKeyCode(const SDL_Keysym& keysym) {
  switch (keysym.scancode) {
    case SDL_SCANCODE_VOLUMEUP:
    case SDL_SCANCODE_VOLUMEDOWN:
    case SDL_SCANCODE_AUDIONEXT:
    case SDL_SCANCODE_AUDIOPREV:
    case SDL_SCANCODE_AUDIOSTOP:
    case SDL_SCANCODE_AUDIOPLAY:
    case SDL_SCANCODE_AUDIOMUTE:
    case SDL_SCANCODE_AUDIOREWIND:
    // SDL sets bit 30 on the scan code, so volume up, scan code 128, becomes 0x40000080 whatever
    // the layout.
    case SDL_SCANCODE_AUDIOFASTFORWARD: return SDL_SCANCODE_TO_KEYCODE(keysym.scancode);
    default: return keysym.sym;
  }
}
