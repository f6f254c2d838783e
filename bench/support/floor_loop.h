#pragma once
// The floor every frame figure is measured beside: a bare SDL2 + GL window of
// the same size, cleared and swapped at the same rate, in the same run.

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "bench/support/cpu_time.h"

namespace bench {

// The process's CPU milliseconds per frame of `frames` clear-and-swap frames
// at `rate` (after a few to warm up) in a window with these depth and stencil
// bits. A software rasteriser's fill costs more in a window that has a depth
// or stencil buffer, used or not. -1 with `error` said when no X11 window and
// context open: a floor drawn by another video driver (SDL falls back to its
// offscreen one) measures something else, so the run fails as the program does.
inline double FloorCpuPerFrameMs(int width, int height, double rate, std::string& error, int depthBits = 24,
                                 int stencilBits = 8, int frames = 240) {
  constexpr int kWarmFrames = 12;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error = std::string("floor: SDL_Init: ") + SDL_GetError();
    return -1.0;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) {
    error = std::string("floor: the video driver is ") + (driver ? driver : "none") + ", not x11";
    SDL_Quit();
    return -1.0;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  double perFrame = -1.0;
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!window || !context) error = std::string("floor: no X11 window with an OpenGL context: ") + SDL_GetError();
  if (context) {
    SDL_GL_SetSwapInterval(0);
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    double cpuStart = 0.0;
    auto deadline = Clock::now();
    for (int frame = 0; frame < frames + kWarmFrames; ++frame) {
      if (frame == kWarmFrames) cpuStart = ProcessCpuSeconds();
      SDL_Event event;
      while (SDL_PollEvent(&event)) {
      }
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      SDL_GL_SwapWindow(window);
      deadline += period;
      std::this_thread::sleep_until(deadline);
    }
    perFrame = (ProcessCpuSeconds() - cpuStart) * 1e3 / frames;
    SDL_GL_DeleteContext(context);
  }
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return perFrame;
}

}  // namespace bench
