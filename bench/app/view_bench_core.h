#pragma once
// What the lobby view's frame benchmarks share: a core with a fixed screen
// (and, with a display, the renderer and font) and the timing of one frame
// as this thread's CPU time, with the renderer or set aside (layout only).

#include <SDL2/SDL_opengl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "bench/support/cpu_time.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/windows/ostrel.h"
#include "platform/system_font.h"

namespace bench {

struct ViewBenchCore {
  std::unique_ptr<Core> core;
  bool rendererOk = false;

  ViewBenchCore(const std::string& folderName, int width, int height) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / folderName;
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(folder.string(), (folder / "assets").string(), (folder / "local").string());
    const char* argv[] = {"marvolund"};
    Paths::Init(1, argv);
    Paths::SetWindowSize(width, height);
    core = std::make_unique<Core>();
    g_core = core.get();
    core->ostrel = MakeOwned<Ostrel>();
    core->sdl = MakeOwned<CoreSDL>();
    setenv("OSTREL_FONT_FILE", platform::SystemFontFile(), 1);
    if (core->sdl->Init()) {
      core->rend = MakeOwned<Rend>();
      RendServices services;
      services.sdl = core->sdl.get();
      core->rend->Attach(services);
      rendererOk = core->rend->Init() && core->rend->Font;
    }
    core->sdl->width = width;
    core->sdl->height = height;
    OstrelServices ostrelServices;
    ostrelServices.core = core.get();
    ostrelServices.sdl = core->sdl.get();
    ostrelServices.rend = core->rend.get();
    core->ostrel->Attach(ostrelServices);
  }

  // The window draws its view with this core's frame, as under the window manager.
  void Wire(PalvestrineWindow& window) { window.manager = core->ostrel.get(); }

  // Draws the view once per iteration; the time is the view's Draw alone
  // (glFinish, the rasteriser's share, runs outside it). Without the
  // renderer nothing reaches GL.
  void TimeFrames(benchmark::State& state, PalvestrineView& view, bool renderer,
                  const std::function<void()>& beforeFrame = {}) {
    if (renderer && !rendererOk) {
      state.SkipWithError("no window, renderer or font (needs a display)");
      return;
    }
    Owned<Rend> setAside;
    if (!renderer) setAside = std::move(core->rend);
    for (auto _ : state) {
      if (beforeFrame) beforeFrame();
      if (renderer) glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      const double start = ThreadCpuSeconds();
      view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
      state.SetIterationTime(ThreadCpuSeconds() - start);
      if (renderer) glFinish();
    }
    if (!renderer) core->rend = std::move(setAside);
    state.counters["regions"] = static_cast<double>(view.hitRegions.size());
  }
};

}  // namespace bench
