// One pointer pass (the dispatch and the drag update) over 100 overlapping
// windows of four widgets each at 1600x900, as every motion event runs it:
// the pointer sweeps the screen, with no button and with the left button held.
// Headless: no window or GL is needed.

#include <benchmark/benchmark.h>

#include "framework/core/core_sdl.h"
#include "framework/core/input_devices.h"
#include "framework/core/paths.h"
#include "framework/windows/ostrel.h"

namespace {

struct Desktop {
  CoreSDL sdl;
  Mouse mouse;
  Ostrel ostrel;

  explicit Desktop(int count) {
    sdl.width = 1600;
    sdl.height = 900;
    OstrelServices services;
    services.sdl = &sdl;
    services.mouse = &mouse;
    services.modifiers = [] { return 0u; };
    ostrel.Attach(services);
    ostrel.Init();
    ostrel.ShowTopPanel(false, false);
    ostrel.ShowStatusBar(false, false);
    for (int i = 0; i < count; ++i) {
      GLWindow* w = ostrel.CreateWindow<GLWindow>(i + 1, i + 1);
      const double left = -1.0 + 2.0 * ((i * 97) % 1120) / 1600.0;
      const double top = 1.0 - 2.0 * ((i * 61) % 580) / 900.0;
      w->x1 = left;
      w->y1 = top;
      w->x2 = left + 2.0 * 480 / 1600.0;
      w->y2 = top - 2.0 * 320 / 900.0;
      for (int c = 0; c < 4; ++c) {
        GLChildWindow* child = w->AddChild<GLChildWindow>(c, c);
        child->sx1 = 0.05 + 0.24 * c;
        child->sx2 = child->sx1 + 0.2;
        child->sy1 = 0.1;
        child->sy2 = 0.9;
      }
      ostrel.zOrder.insert(ostrel.zOrder.begin(), i + 1);
    }
  }
};

void BM_PointerPass(benchmark::State& state) {
  Paths::SetCreateDirectories(false);
  Desktop d(100);
  const bool held = state.range(0) != 0;
  d.mouse.buttons[0] = d.mouse.prevButtons[0] = held;
  // A first pass: the manager sees the button held since before the sweep.
  d.ostrel.MouseProcessing();
  int step = 0;
  for (auto _ : state) {
    // A diagonal sweep, one pixel position per pass.
    d.mouse.x = (step * 7) % 1600;
    d.mouse.y = (step * 3) % 900;
    d.mouse.ComputePosition(1600, 900, d.ostrel.View().panX, d.ostrel.View().panY);
    d.ostrel.MouseProcessing();
    d.ostrel.UpdateWindowDrag();
    ++step;
  }
  state.counters["windows"] = 100;
}
BENCHMARK(BM_PointerPass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
