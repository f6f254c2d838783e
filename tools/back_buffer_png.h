#pragma once
// The snapshot tools' one way to save a frame: the GL back buffer of a
// w x h window, read after drawing and before the swap, written as a PNG.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

inline bool WriteBackBufferPng(const std::string& path, int w, int h) {
  std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  for (int y = 0; y < h; ++y)
    std::copy_n(bottomUp.data() + static_cast<size_t>(h - 1 - y) * w * 4, static_cast<size_t>(w) * 4,
                static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}
