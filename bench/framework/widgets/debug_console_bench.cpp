// The debug console over a full log of 4,096 entries: the rebuild of its
// visible slice (the console reports a frame of 8 ms or more as slow), and
// whole frames of the console window, steady and with a new entry before each
// frame, beside a floor of a bare clear-and-swap frame of the same window.
// Frames need a display: run under xvfb-run for Mesa's llvmpipe.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/widgets_debug_console_bench
// Time is wall time per frame (swap included); CPU is the whole process's.

#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/core/core_sdl.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/widgets/debug_console/debug_console_window.h"
#include "framework/windows/ostrel.h"
#include "platform/system_font.h"

namespace {

constexpr int kEntries = 4096;

// A log of 4,096 entries of mixed levels and categories.
void FillLog() {
  static bool filled = [] {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "marvolund-console-bench";
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(folder.string(), (folder / "assets").string(), (folder / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    Paths::SetWindowSize(1600, 900);
    Log::Init((folder / "logs").string(), kEntries);
    Log::RegisterDefaultCommands();
    const char* categories[] = {"Render", "Net", "UI", "Input", "Engine", "Audio"};
    for (int i = 0; i < kEntries; ++i)
      Log::Write(static_cast<Log::Level>(i % 6), categories[i % 6],
                 "entry " + std::to_string(i) + " with a message of a usual length for a log line");
    return true;
  }();
  (void)filled;
}

void BM_RebuildFullLog(benchmark::State& state) {
  FillLog();
  DebugConsoleModel model;
  for (auto _ : state) model.Rebuild(true, 0);
  state.counters["entries"] = static_cast<double>(model.totalCount);
  state.counters["visible"] = static_cast<double>(model.visibleEntries.size());
}

void BM_RebuildFullLogSearched(benchmark::State& state) {
  FillLog();
  DebugConsoleModel model;
  model.SetSearchText("entry 40");
  for (auto _ : state) model.Rebuild(true, 0);
  state.counters["matching"] = static_cast<double>(model.matchingCount);
}

struct Screen {
  CoreSDL sdl;
  std::unique_ptr<Rend> rend;
  Ostrel ostrel;
  DebugConsoleWindow* console = nullptr;
  bool ok = false;

  Screen() {
    FillLog();
    setenv("OSTREL_FONT_FILE", platform::SystemFontFile(), 1);
    if (!sdl.Init()) return;
    rend = std::make_unique<Rend>();
    RendServices services;
    services.sdl = &sdl;
    rend->Attach(services);
    if (!rend->Init() || !rend->Font) return;
    OstrelServices windows;
    windows.sdl = &sdl;
    windows.rend = rend.get();
    ostrel.Attach(windows);
    ostrel.Init();
    console = ostrel.CreateWindow<DebugConsoleWindow>(892, 892);
    console->x1 = -0.88;
    console->y1 = 0.88;
    console->x2 = 0.88;
    console->y2 = -0.78;
    ok = true;
  }
};

Screen& GetScreen() {
  static Screen* screen = new Screen();
  return *screen;
}

// What a frame draws: 0 nothing (the floor), 1 the whole console, 2 its
// frame and widgets only, 3 its log area only.
template <typename BeforeFrame>
void Frames(benchmark::State& state, int drawConsole, BeforeFrame beforeFrame) {
  Screen& s = GetScreen();
  if (!s.ok) {
    state.SkipWithError("no window, renderer or font (needs a display)");
    return;
  }
  for (auto _ : state) {
    beforeFrame();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (drawConsole == 1) s.console->Draw(0.0, 0.0);
    if (drawConsole == 2) s.console->GLWindow::Draw(0.0, 0.0);
    if (drawConsole == 3) s.console->DrawLogView(0.0, 0.0);
    s.sdl.SwapWindow();
  }
  state.counters["lines"] = static_cast<double>(s.console->model.visibleEntries.size());
}

void BM_FloorClearSwap(benchmark::State& state) {
  Frames(state, 0, [] {});
}

void BM_ConsoleFrameSteady(benchmark::State& state) {
  Frames(state, 1, [] {});
}

void BM_ConsoleWidgetsOnly(benchmark::State& state) {
  Frames(state, 2, [] {});
}

void BM_ConsoleLogAreaOnly(benchmark::State& state) {
  Frames(state, 3, [] {});
}

void BM_ConsoleFrameNewEntry(benchmark::State& state) {
  int n = 0;
  Frames(state, 1, [&n] { Log::Info("Bench", "new entry " + std::to_string(n++)); });
}

BENCHMARK(BM_RebuildFullLog)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildFullLogSearched)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorClearSwap)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConsoleFrameSteady)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConsoleWidgetsOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConsoleLogAreaOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ConsoleFrameNewEntry)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
