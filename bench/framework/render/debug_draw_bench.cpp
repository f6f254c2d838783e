// What the debug drawing costs the renderer's frame while nothing is queued
// (the frame calls its Update before the windows and its EndFrame after):
// the idle calls alone, beside whole frames of the renderer and a floor
// program (a bare clear and swap of the same window). A frame draws 200
// rectangles as a stand-in for the windows. Needs a display: run under
// xvfb-run for Mesa's llvmpipe. Time is wall time per frame; CPU is the
// whole process's.

#include <benchmark/benchmark.h>

#include <SDL2/SDL_opengl.h>

#include <memory>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/core/paths.h"
#include "framework/render/debug_draw.h"
#include "framework/render/rend.h"

namespace {

struct Screen {
  CoreSDL sdl;
  Mouse mouse;
  std::unique_ptr<Rend> rend;
  bool ok = false;

  Screen() {
    if (!sdl.Init()) return;
    rend = std::make_unique<Rend>();
    RendServices services;
    services.sdl = &sdl;
    services.mouse = &mouse;
    rend->Attach(services);
    rend->Resize(sdl.width, sdl.height);
    ok = rend->modern->Setup();
    rend->hooks.afterLayers = [this] {
      GLColor colour(0.2f, 0.4f, 0.7f, 1.0f);
      rend->BeginPass();
      for (int i = 0; i < 200; ++i) {
        const float x = -1.0f + static_cast<float>(i % 20) * 0.1f;
        const float y = 1.0f - static_cast<float>(i / 20) * 0.2f;
        colour.r = static_cast<float>(i % 5) / 5.0f;
        rend->FillRect(x, y, x + 0.09f, y - 0.18f, &colour);
      }
      rend->EndPass();
    };
  }
};

Screen& GetScreen() {
  static Screen* screen = [] {
    Paths::SetCreateDirectories(false);
    Paths::SetWindowSize(1280, 720);
    return new Screen();
  }();
  return *screen;
}

// The floor: what any program pays to clear and present this window.
void BM_FloorClearSwap(benchmark::State& state) {
  Screen& s = GetScreen();
  if (!s.ok) return state.SkipWithError("no window or no UI pipeline (needs a display)");
  for (auto _ : state) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.sdl.SwapWindow();
  }
}

// The renderer's whole frame with the debug drawing idle (nothing queued).
void BM_RenderFrameDebugDrawIdle(benchmark::State& state) {
  Screen& s = GetScreen();
  if (!s.ok) return state.SkipWithError("no window or no UI pipeline (needs a display)");
  DebugDraw::Reset();
  for (auto _ : state) s.rend->RenderFrame();
}

// The same frame with the debug drawing switched off: its calls return at once.
void BM_RenderFrameDebugDrawOff(benchmark::State& state) {
  Screen& s = GetScreen();
  if (!s.ok) return state.SkipWithError("no window or no UI pipeline (needs a display)");
  DebugDraw::Reset();
  DebugDraw::SetEnabled(false);
  for (auto _ : state) s.rend->RenderFrame();
  DebugDraw::Reset();
}

// Just the two calls the frame makes, idle: the cost the frame carries.
void BM_DebugDrawIdleFrameCalls(benchmark::State& state) {
  DebugDraw::Reset();
  for (auto _ : state) {
    DebugDraw::Update(1.0f / 60.0f);
    DebugDraw::EndFrame();
  }
}

// For scale: the demo scene queued and drawn every frame.
void BM_RenderFrameDebugDrawDemo(benchmark::State& state) {
  Screen& s = GetScreen();
  if (!s.ok) return state.SkipWithError("no window or no UI pipeline (needs a display)");
  DebugDraw::Reset();
  auto windows = s.rend->hooks.afterLayers;
  s.rend->hooks.afterLayers = [windows] {
    windows();
    DebugDraw::DrawDemo({0, 0, 0}, 0.3, 0.0f);
    DebugDraw::Render();
  };
  for (auto _ : state) s.rend->RenderFrame();
  s.rend->hooks.afterLayers = windows;
}

BENCHMARK(BM_FloorClearSwap)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RenderFrameDebugDrawIdle)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RenderFrameDebugDrawOff)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_DebugDrawIdleFrameCalls)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_RenderFrameDebugDrawDemo)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
