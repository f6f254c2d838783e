// What regrouping a collected frame costs on the main thread: controls in a
// grid (a body, two outline lines and a label each) over two panels, with a
// long line of text every tenth control, as a page of the lobby
// draws them (200 controls) and far past any page (10,000), and a stack of
// overlapping labels where nothing may move (every primitive compared as far
// back as the bound allows). CPU only: no display.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "framework/render/draw_list.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

float NdcX(double px) { return static_cast<float>(px / (kWidth / 2.0) - 1.0); }
float NdcY(double px) { return static_cast<float>(px / (kHeight / 2.0) - 1.0); }

void Box(DrawList& list, const DrawState& state, double x0, double y0, double x1, double y1) {
  static constexpr uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  const UIVertex v[4] = {{NdcX(x0), NdcY(y0), 0, 0, 1, 1, 1, 0.9f},
                         {NdcX(x1), NdcY(y0), 1, 0, 1, 1, 1, 0.9f},
                         {NdcX(x1), NdcY(y1), 1, 1, 1, 1, 1, 0.9f},
                         {NdcX(x0), NdcY(y1), 0, 1, 1, 1, 1, 0.9f}};
  list.Add(state, v, 4, kQuad, 6);
}

void Segment(DrawList& list, const DrawState& state, double x0, double y0, double x1, double y1) {
  static constexpr uint32_t kTwo[2] = {0, 1};
  const UIVertex v[2] = {{NdcX(x0), NdcY(y0), 0, 0, 1, 1, 1, 1}, {NdcX(x1), NdcY(y1), 0, 0, 1, 1, 1, 1}};
  list.Add(state, v, 2, kTwo, 2);
}

DrawList Controls(int count, bool stacked) {
  const DrawState fill = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  const DrawState glyphs = DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false);
  const DrawState line = DrawState::Effective(GL_LINES, 0, 1, 0, false);
  DrawList list;
  // The page's panels under the controls.
  Box(list, fill, 0, 0, kWidth, kHeight);
  Box(list, fill, kWidth - 400, 0, kWidth, kHeight);
  for (int i = 0; i < count; ++i) {
    // Now and then a long line of text across the page.
    if (i % 10 == 0) Box(list, glyphs, 20, 9.0 * ((i / 100) % 100) + 3, 1200, 9.0 * ((i / 100) % 100) + 6);
    const double x = stacked ? 10.0 + (i % 7) : 16.0 * (i % 100);
    const double y = stacked ? 10.0 + (i % 5) : 9.0 * ((i / 100) % 100);
    Box(list, fill, x, y, x + 14, y + 8);
    Segment(list, line, x, y + 0.5, x + 14, y + 0.5);
    Segment(list, line, x, y + 7.5, x + 14, y + 7.5);
    Box(list, glyphs, x + 2, y + 1, x + 12, y + 7);
  }
  return list;
}

void BM_Regroup(benchmark::State& state) {
  const DrawList source = Controls(static_cast<int>(state.range(0)), state.range(1) != 0);
  size_t saved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DrawList list = source;
    state.ResumeTiming();
    saved = list.Regroup(kWidth, kHeight);
    benchmark::DoNotOptimize(saved);
  }
  state.counters["runs_before"] = source.DrawCalls();
  state.counters["runs_saved"] = static_cast<double>(saved);
}
BENCHMARK(BM_Regroup)
    ->ArgNames({"controls", "stacked"})
    ->Args({200, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
