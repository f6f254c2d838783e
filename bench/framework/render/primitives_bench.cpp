// Cost of one frame of many primitives through the UI pipeline: 10,000
// rectangles, 10,000 textured quads (one draw each), and the same quads as one
// glyph batch. Needs a display: run under xvfb-run for Mesa's llvmpipe.
// Time is wall time per frame (swap included); CPU is the whole process's,
// so llvmpipe's rasteriser threads count.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/render/texture.h"

namespace {

constexpr int kCount = 10000;

struct Screen {
  CoreSDL sdl;
  std::unique_ptr<Rend> rend;
  GLuint texture = 0;
  bool ok = false;

  Screen() {
    if (!sdl.Init()) return;
    rend = std::make_unique<Rend>();
    rend->Resize(sdl.width, sdl.height);
    std::vector<uint8_t> px;
    for (int i = 0; i < 64 * 64; ++i)
      px.insert(px.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 64 * 4), 200, 255});
    texture = CreateTextureRGBA(px.data(), 64, 64, GL_NEAREST);
    ok = rend->modern->Setup();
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

// Small tiles spread over the window, 100 to a row.
void Tile(int i, float& x0, float& y0, float& x1, float& y1) {
  x0 = -1.0f + static_cast<float>(i % 100) * 0.02f;
  y0 = 1.0f - static_cast<float>(i / 100) * 0.02f;
  x1 = x0 + 0.018f;
  y1 = y0 - 0.018f;
}

template <typename DrawAll>
void RunFrames(benchmark::State& state, DrawAll drawAll) {
  Screen& s = GetScreen();
  if (!s.ok) {
    state.SkipWithError("no window or no UI pipeline (needs a display)");
    return;
  }
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    s.rend->BeginPass();
    drawAll(*s.rend, s.texture);
    s.rend->EndPass();
    s.sdl.SwapWindow();
  }
  state.counters["draws_per_frame"] = kCount;
}

void BM_FillRect10k(benchmark::State& state) {
  RunFrames(state, [](Rend& rend, GLuint) {
    GLColor c(0.2f, 0.6f, 0.9f, 1.0f);
    for (int i = 0; i < kCount; ++i) {
      float x0, y0, x1, y1;
      Tile(i, x0, y0, x1, y1);
      c.r = static_cast<float>(i % 7) / 7.0f;
      rend.FillRect(x0, y0, x1, y1, &c);
    }
  });
}

void BM_TexturedQuad10k(benchmark::State& state) {
  RunFrames(state, [](Rend& rend, GLuint texture) {
    const GLColor white(1, 1, 1, 1);
    for (int i = 0; i < kCount; ++i) {
      float x0, y0, x1, y1;
      Tile(i, x0, y0, x1, y1);
      rend.DrawTexturedQuad(texture, x0, y0, x1, y1, 0, 0, 1, 1, &white, 0.0f, false);
    }
  });
}

void BM_GlyphQuadBatch10k(benchmark::State& state) {
  std::vector<GlyphQuad> quads(kCount);
  for (int i = 0; i < kCount; ++i) {
    GlyphQuad& q = quads[static_cast<size_t>(i)];
    Tile(i, q.x0, q.y0, q.x1, q.y1);
    q.u1 = q.v1 = 1.0f;
  }
  RunFrames(state, [&quads](Rend& rend, GLuint texture) {
    const GLColor white(1, 1, 1, 1);
    rend.DrawGlyphQuads(texture, quads, &white);
  });
}

BENCHMARK(BM_FillRect10k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_TexturedQuad10k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GlyphQuadBatch10k)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
