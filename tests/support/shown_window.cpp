/*
 * Finds the current GL context's X11 window and passes its id in decimal to ReadWindowPixels.
 */
#include "tests/support/shown_window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <SDL2/SDL_syswm.h>

#include <string>

#include "tests/support/window_pixels.h"

namespace test {

std::vector<uint8_t> ShownWindowPixels() {
  glFinish();
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_SysWMinfo info;
  // SDL reads this version before filling info, so it is set first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  WindowPixels pixels;
  if (!ReadWindowPixels(std::to_string(info.info.x11.window), pixels)) return {};
  return pixels.rgb;
}

}  // namespace test
