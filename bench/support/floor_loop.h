#pragma once
// The floor every frame figure is measured beside: a bare SDL2 + GL window of
// the same size, cleared and swapped at the same rate, in the same run.

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "bench/support/cpu_time.h"

namespace bench {

// The process's CPU milliseconds per frame of `frames` clear-and-swap frames
// at `rate` (after a few to warm up) in a window with these depth and stencil
// bits; 0 without a display. A software rasteriser's fill costs more in a
// window that has a depth or stencil buffer, used or not.
inline double FloorCpuPerFrameMs(int width, int height, double rate, int depthBits = 24, int stencilBits = 8,
                                 int frames = 240) {
  constexpr int kWarmFrames = 12;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0.0;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencilBits);
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  double perFrame = 0.0;
  if (window) {
    SDL_GLContext context = SDL_GL_CreateContext(window);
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
    SDL_DestroyWindow(window);
  }
  SDL_Quit();
  return perFrame;
}

}  // namespace bench
