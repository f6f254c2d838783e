// Frames of 10, 100 and 500 overlapping framed windows at 1600x900 through
// the compositing pass (occlusion culling, then each remaining window's
// frame, caption, footer and one widget), with culling on and, to compare,
// off. Needs a display: run under
// xvfb-run for Mesa's llvmpipe.
//
// Counters per frame: cpu_ms is our own code's CPU time to issue the frame
// (culling and every window's drawing calls), cull_ms the culling alone and
// cull_share its part of cpu_ms, gl_ms the wait for the GL to finish the
// frame (llvmpipe's raster time), drawn the windows drawn.

#include <benchmark/benchmark.h>

#include <SDL2/SDL_opengl.h>

#include <memory>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/core/paths.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "framework/windows/ostrel.h"

namespace {

struct Desktop {
  CoreSDL sdl;
  Mouse mouse;
  std::unique_ptr<Rend> rend;
  Ostrel ostrel;
  bool ok = false;

  Desktop() {
    if (!sdl.Init()) return;
    rend = std::make_unique<Rend>();
    RendServices rendServices;
    rendServices.sdl = &sdl;
    rendServices.mouse = &mouse;
    rend->Attach(rendServices);
    rend->Resize(sdl.width, sdl.height);
    ok = rend->modern->Setup();
    rend->Font = new TTF();
    rend->Font->baseSize = Rend::TextSize;
    rend->Font->baseCellWidth = Rend::TextSize / 2;
    rend->Font->Init(rend.get());
    OstrelServices services;
    services.sdl = &sdl;
    services.rend = rend.get();
    services.mouse = &mouse;
    ostrel.Attach(services);
    ostrel.Init();
    rend->hooks.compositeLayers = [this](std::vector<CompositeLayer>& l) { return ostrel.CollectCompositeLayers(l); };
    rend->hooks.culled = [this](const std::vector<int>& ids) { ostrel.ReportCulled(ids); };
    rend->hooks.drawLayer = [this](int id, double x, double y) { ostrel.DrawWindowLayer(id, x, y); };
  }

  // `count` windows of 480x320 pixels scattered over the screen, each partly
  // covering the ones behind it.
  void Fill(int count) {
    ostrel.CloseAllWindows();
    ostrel.Init();
    ostrel.zOrder.clear();
    for (int i = 0; i < count; ++i) {
      GLWindow* w = ostrel.CreateWindow<GLWindow>(i + 1, i + 1);
      const double left = -1.0 + 2.0 * ((i * 97) % 1120) / 1600.0;
      const double top = 1.0 - 2.0 * ((i * 61) % 580) / 900.0;
      w->x1 = left;
      w->y1 = top;
      w->x2 = left + 2.0 * 480 / 1600.0;
      w->y2 = top - 2.0 * 320 / 900.0;
      w->name = "Window " + std::to_string(i + 1);
      w->footerOn = true;
      w->SetTitle("left | centre | right");
      *w->backgroundColor = GLColor(0.1f + 0.001f * static_cast<float>(i % 500), 0.2f, 0.3f, 1.0f);
      GLChildWindow* child = w->AddChild<GLChildWindow>(1, 1);
      child->sx1 = child->sy1 = 0.1;
      child->sx2 = child->sy2 = 0.6;
      *child->background = GLColor(0.8f, 0.8f, 0.9f, 1.0f);
      ostrel.zOrder.insert(ostrel.zOrder.begin(), i + 1);
    }
  }
};

Desktop& GetDesktop() {
  static Desktop* desktop = [] {
    Paths::SetCreateDirectories(false);
    Paths::SetWindowSize(1600, 900);
    return new Desktop();
  }();
  return *desktop;
}

int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_CompositeFrame(benchmark::State& state) {
  Desktop& d = GetDesktop();
  if (!d.ok) {
    state.SkipWithError("no GL context (run under xvfb-run)");
    return;
  }
  d.Fill(static_cast<int>(state.range(0)));
  d.ostrel.SetOcclusionCulling(state.range(1) != 0);
  double cpuNs = 0, cullNs = 0, glNs = 0, drawn = 0;
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const int64_t cpu0 = ThreadCpuNs();
    d.rend->DrawWindows();
    const int64_t cpu1 = ThreadCpuNs();
    const int64_t gl0 = MonotonicNs();
    glFinish();
    glNs += static_cast<double>(MonotonicNs() - gl0);
    cpuNs += static_cast<double>(cpu1 - cpu0);
    cullNs += d.rend->cullSeconds * 1e9;
    drawn += static_cast<double>(d.rend->layers.size() - d.ostrel.Culling().Culled().size());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpuNs / n / 1e6;
  state.counters["cull_ms"] = cullNs / n / 1e6;
  state.counters["cull_share"] = cpuNs > 0 ? cullNs / cpuNs : 0.0;
  state.counters["gl_ms"] = glNs / n / 1e6;
  state.counters["drawn"] = drawn / n;
}
// {windows, culling on}
BENCHMARK(BM_CompositeFrame)
    ->Args({10, 1})
    ->Args({100, 1})
    ->Args({500, 1})
    ->Args({10, 0})
    ->Args({100, 0})
    ->Args({500, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
