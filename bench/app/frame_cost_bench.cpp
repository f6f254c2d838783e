// What a frame of the real program costs beside a floor: a bare SDL2 + GL
// clear-and-swap loop at the same size (1600x900) and rate (120), measured in
// the same run, twice: in a window with a 24-bit depth and 8-bit stencil
// buffer (floor24/8) and in one with the program's own depth and stencil bits
// (floor_own). For every page of the lobby (Battles with 5,000 battles, Chat
// with 10,000 lines in its channel, Log with 10,000 lines, Room with 100
// members and 5,000 lines) it reports:
//   idle_cpu      the process's CPU (all threads, the rasteriser's included)
//                 per second of wall clock while nothing on screen changes;
//   frame_ms      the process's CPU per frame when every frame must be drawn
//                 (the window is told its picture was lost before each one);
//   ratio24/8     frame_ms over floor24/8's CPU per frame;
//   ratio_own     frame_ms over floor_own's CPU per frame;
//   draws         indexed draws submitted per drawn frame;
//   rss_MiB       the resident set after the page;
//   idle_drawn/s  frames drawn per second while idle (animations only);
//   idle_collect/s frames collected per second while idle;
//   opaque        the part of `cover` drawn by untextured triangles of
//                 alpha 1 (the rest is blended over what lies beneath);
//   cover         how many times over a whole frame's triangles and lines
//                 cover the window (what the rasteriser shades; a smoothed
//                 line touches its length by its width plus one);
//   lines         line segments per drawn frame: llvmpipe fills a long
//                 thin primitive a partly covered 4x4 block at a time, so a
//                 frame's hundred outlines cost it more than their pixels;
//   unblended, blended, textured
//                 `cover` by kind: untextured triangles drawn with blending
//                 off, untextured ones blended (lines too), textured ones
//                 (text, icons);
//   cover_floor_ms the CPU per frame of a floor that shades the page's
//                 coverage by kind in whole-window strips with the program's
//                 own shaders (three draws between the clear and the swap;
//                 textures sampled nearest), in the program's kind of
//                 window, after the program's run;
//   ratio_cover   frame_ms over cover_floor_ms: what the frame costs beyond
//                 the pixels it must shade;
//   main_ms, floor_main_ms
//                 the main thread's CPU per frame, the program's and the
//                 coverage floor's (the rasteriser's threads do the rest);
//   ui_ms, submit_ms, swap_ms
//                 wall time per frame collecting the interface, handing the
//                 draws to the GL, and showing the frame.
// Run under a display (-noreset: an X server that resets when its last
// client leaves may refuse the next floor's window):
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/frame_cost_bench
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/failing_main.h"
#include "bench/support/floor_loop.h"
#include "bench/support/idle_stretch.h"
#include "bench/support/lobby_scene.h"
#include "bench/support/program_run.h"
#include "bench/support/resident_set.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kRate = 120.0;
constexpr int kWarmFrames = 12;
constexpr int kChangingFrames = 48;
double IdleSeconds() { return bench::IdleSeconds(2.0); }

// Frames that reached the screen. A build of the program from before frames
// could be left as they were draws every frame.
uint64_t g_updates = 0;
#ifdef FRAME_COST_BENCH_EVERY_FRAME_DRAWN
uint64_t DrawnFrames(const Rend&) { return g_updates; }
#else
uint64_t DrawnFrames(const Rend& rend) { return rend.framesDrawn; }
#endif

// A frame's coverage split by how the rasteriser fills it.
struct CoverByKind {
  double unblended = 0.0;
  double blended = 0.0;
  double textured = 0.0;
};

struct PageFigures {
  std::string name;
  double frameMs = 0.0;
  double mainMs = 0.0;
  double uiMs = 0.0;
  double submitMs = 0.0;
  double swapMs = 0.0;
  double idleCpu = 0.0;
  double idleDrawnPerSecond = 0.0;
  double idleCollectedPerSecond = 0.0;
  double draws = 0.0;
  double rss = 0.0;
  double cover = 0.0;
  double opaqueCover = 0.0;
  double lines = 0.0;
  CoverByKind kinds;
};

// How many times over the frame's triangles and lines cover the window:
// what the rasteriser shades for a whole frame (`lines`: how many lines).
// With `opaqueOnly`, only untextured triangles of alpha 1 (what hides
// everything under it).
double Coverage(const DrawList& list, int width, int height, bool opaqueOnly = false, CoverByKind* kinds = nullptr,
                double* lines = nullptr) {
  double pixels = 0.0;
  const double window = static_cast<double>(width) * height;
  if (lines) *lines = 0.0;
  for (const DrawCommand& command : list.commands) {
    if (command.kind != DrawCommand::Kind::Run) continue;
    if (command.state.mode == GL_LINES && !opaqueOnly) {
      for (uint32_t i = command.firstIndex; i + 1 < command.firstIndex + command.indexCount; i += 2) {
        const UIVertex& a = list.vertices[list.indices[i]];
        const UIVertex& b = list.vertices[list.indices[i + 1]];
        const double length = std::hypot((b.x - a.x) * width / 2.0, (b.y - a.y) * height / 2.0);
        const double area = length * (std::max(command.state.lineWidth, 1.0f) + 1.0);
        pixels += area;
        if (kinds) kinds->blended += area / window;
        if (lines) *lines += 1.0;
      }
      continue;
    }
    if (command.state.mode != GL_TRIANGLES) continue;
    if (opaqueOnly && command.state.texture != 0) continue;
    for (uint32_t i = command.firstIndex; i + 2 < command.firstIndex + command.indexCount; i += 3) {
      const UIVertex& a = list.vertices[list.indices[i]];
      const UIVertex& b = list.vertices[list.indices[i + 1]];
      const UIVertex& c = list.vertices[list.indices[i + 2]];
      if (opaqueOnly && (a.a < 1.0f || b.a < 1.0f || c.a < 1.0f)) continue;
      const double cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
      const double area = std::abs(cross) / 2.0 * (width / 2.0) * (height / 2.0);
      pixels += area;
      if (kinds)
        (command.state.texture != 0 ? kinds->textured
         : command.state.opaque     ? kinds->unblended
                                    : kinds->blended) += area / window;
    }
  }
  return pixels / window;
}

struct Page {
  const char* name;
  palvestrine::LobbyTab tab;
};
const Page kPages[] = {{"Login", palvestrine::LobbyTab::Login},         {"Log", palvestrine::LobbyTab::Log},
                       {"Chat", palvestrine::LobbyTab::Chat},           {"Battles", palvestrine::LobbyTab::Battles},
                       {"Room", palvestrine::LobbyTab::Room},           {"Sync", palvestrine::LobbyTab::Sync},
                       {"Downloads", palvestrine::LobbyTab::Downloads}, {"Settings", palvestrine::LobbyTab::Settings}};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);

// Walks the pages from the application's update, which runs at the start of
// every frame: per page some frames to settle, an idle stretch, then frames
// that must each be drawn.
class PagedApp : public MarvolundApp {
 public:
  explicit PagedApp(const AppContext& context) : MarvolundApp(context, false) {}
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend) return;
    ++g_updates;
    // The first frame has been drawn when the second begins.
    if (++updates == 1) return;
    if (updates == 2) {
      firstFrameMs = static_cast<double>(MonotonicNs() - startNs) / 1e6;
      bench::FillEveryPage(*window);
      rend->RequestFrame();
      return;
    }
    // The previous frame's figures.
    if (phase == Phase::Changing && step > 0) {
      draws += rend->frameDrawCalls;
      uiMs += rend->uiSeconds * 1e3;
      submitMs += rend->submitSeconds * 1e3;
      swapMs += rend->swapSeconds * 1e3;
    }
    ++step;
    switch (phase) {
      case Phase::Settle:
        if (step == 1) {
          window->activeTab = kPages[page].tab;
          rend->RequestFrame();
        }
        if (step >= kWarmFrames) Next(Phase::Idle);
        break;
      case Phase::Idle:
        if (MonotonicNs() - phaseStartNs >= static_cast<int64_t>(IdleSeconds() * 1e9)) {
          const double wall = static_cast<double>(MonotonicNs() - phaseStartNs) / 1e9;
          figures[page].idleCpu = (bench::ProcessCpuSeconds() - phaseCpu) / wall;
          figures[page].idleDrawnPerSecond = static_cast<double>(DrawnFrames(*rend) - phaseDrawn) / wall;
          figures[page].idleCollectedPerSecond =
              static_cast<double>(rend->framesDrawn + rend->framesUnchanged - phaseCollected) / wall;
          Next(Phase::Changing);
          rend->Invalidate();
        }
        break;
      case Phase::Changing:
        if (step > kChangingFrames) {
          figures[page].frameMs = (bench::ProcessCpuSeconds() - phaseCpu) * 1e3 / kChangingFrames;
          figures[page].mainMs = (bench::ThreadCpuSeconds() - phaseThreadCpu) * 1e3 / kChangingFrames;
          figures[page].draws = draws / kChangingFrames;
          figures[page].uiMs = uiMs / kChangingFrames;
          figures[page].submitMs = submitMs / kChangingFrames;
          figures[page].swapMs = swapMs / kChangingFrames;
          uiMs = submitMs = swapMs = 0.0;
          figures[page].rss = bench::ResidentMiB();
          figures[page].cover = Coverage(rend->LastFrameList(), rend->viewportWidth, rend->viewportHeight, false,
                                         &figures[page].kinds, &figures[page].lines);
          figures[page].opaqueCover = Coverage(rend->LastFrameList(), rend->viewportWidth, rend->viewportHeight, true);
          figures[page].name = kPages[page].name;
          draws = 0;
          if (++page == kPageCount) {
            if (g_core) g_core->running = false;
            return;
          }
          Next(Phase::Settle);
          step = 1;
          window->activeTab = kPages[page].tab;
          rend->RequestFrame();
        } else {
          rend->Invalidate();
        }
        break;
    }
  }

  enum class Phase { Settle, Idle, Changing };
  void Next(Phase next) {
    phase = next;
    step = 0;
    phaseStartNs = MonotonicNs();
    phaseCpu = bench::ProcessCpuSeconds();
    phaseThreadCpu = bench::ThreadCpuSeconds();
    if (g_core && g_core->rend) {
      phaseDrawn = DrawnFrames(*g_core->rend);
      phaseCollected = g_core->rend->framesDrawn + g_core->rend->framesUnchanged;
    }
  }

  int64_t startNs = MonotonicNs();
  double initMs = 0.0;
  double firstFrameMs = 0.0;
  int updates = 0;
  Phase phase = Phase::Settle;
  int step = 0;
  size_t page = 0;
  int64_t phaseStartNs = 0;
  double phaseCpu = 0.0;
  double phaseThreadCpu = 0.0;
  uint64_t phaseDrawn = 0;
  uint64_t phaseCollected = 0;
  double draws = 0.0;
  double uiMs = 0.0;
  double submitMs = 0.0;
  double swapMs = 0.0;
  PageFigures figures[kPageCount];
};

PagedApp* g_app = nullptr;

AppBase* CreatePagedApp(const AppContext& context) {
  g_app = new PagedApp(context);
  return g_app;
}

void BM_FrameCostPerPage(benchmark::State& state) {
  for (auto _ : state) {
    std::string floorError;
    const double floorMs = bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, floorError, 24, 8);
    const double ownFloorMs = floorMs < 0 ? -1.0
                                          : bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, floorError,
                                                                      CoreSDL::kDepthBits, CoreSDL::kStencilBits);
    if (floorMs < 0 || ownFloorMs < 0) {
      std::fprintf(stderr, "%s\n", floorError.c_str());
      state.SkipWithError(floorError.c_str());
      break;
    }
    const int64_t start = MonotonicNs();
    // Kept before shutdown: the application goes with the program.
    PageFigures figures[kPageCount];
    double initMs = 0.0;
    double firstFrameMs = 0.0;
    const auto keep = [&] {
      std::copy(std::begin(g_app->figures), std::end(g_app->figures), std::begin(figures));
      initMs = g_app->initMs;
      firstFrameMs = g_app->firstFrameMs;
    };
    const auto started = [start] {
      g_app->startNs = start;
      g_app->initMs = static_cast<double>(MonotonicNs() - start) / 1e6;
    };
    if (!bench::RunProgram(state, &CreatePagedApp, started, keep)) break;
    // Each page's coverage shaded alone, the cheapest way, in the program's
    // window kind: what the rasteriser cannot do without.
    double coverFloorMs[kPageCount] = {};
    double coverFloorMainMs[kPageCount] = {};
    for (size_t i = 0; i < kPageCount; ++i) {
      const bench::FloorCover cover{figures[i].kinds.unblended, figures[i].kinds.blended, figures[i].kinds.textured};
      coverFloorMs[i] = bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, floorError, CoreSDL::kDepthBits,
                                                  CoreSDL::kStencilBits, 120, &cover, &coverFloorMainMs[i]);
      if (coverFloorMs[i] < 0) {
        std::fprintf(stderr, "%s\n", floorError.c_str());
        state.SkipWithError(floorError.c_str());
        return;
      }
    }
    const auto ratio = [](double ms, double floor) { return floor > 0 ? ms / floor : 0.0; };
    std::printf(
        "floor24/8 %.2f ms, floor_own (depth %d, stencil %d) %.2f ms CPU per frame; start-up %.0f ms, "
        "first lobby frame after %.0f ms\n",
        floorMs, CoreSDL::kDepthBits, CoreSDL::kStencilBits, ownFloorMs, initMs, firstFrameMs);
    std::printf("%-10s %12s %10s %10s %10s %8s %8s %12s %8s %14s %8s %8s\n", "page", "frame_ms", "idle_cpu",
                "ratio24/8", "ratio_own", "draws", "rss_MiB", "idle_drawn/s", "cover", "idle_collect/s", "opaque",
                "lines");
    for (const PageFigures& f : figures) {
      std::printf("%-10s %12.2f %9.1f%% %10.1f %10.1f %8.0f %8.0f %12.1f %8.1f %14.1f %8.2f %8.0f\n", f.name.c_str(),
                  f.frameMs, f.idleCpu * 100.0, ratio(f.frameMs, floorMs), ratio(f.frameMs, ownFloorMs), f.draws, f.rss,
                  f.idleDrawnPerSecond, f.cover, f.idleCollectedPerSecond, f.opaqueCover, f.lines);
      state.counters[f.name + "_frame_ms"] = f.frameMs;
      state.counters[f.name + "_idle_pct"] = f.idleCpu * 100.0;
      state.counters[f.name + "_ratio"] = ratio(f.frameMs, floorMs);
      state.counters[f.name + "_ratio_own"] = ratio(f.frameMs, ownFloorMs);
      state.counters[f.name + "_draws"] = f.draws;
    }
    std::printf("%-10s %10s %10s %10s %14s %12s %8s %14s %8s %10s %8s\n", "page", "unblended", "blended", "textured",
                "cover_floor_ms", "ratio_cover", "main_ms", "floor_main_ms", "ui_ms", "submit_ms", "swap_ms");

    for (size_t i = 0; i < kPageCount; ++i) {
      const PageFigures& f = figures[i];
      std::printf("%-10s %10.2f %10.2f %10.2f %14.2f %12.2f %8.2f %14.2f %8.2f %10.2f %8.2f\n", f.name.c_str(),
                  f.kinds.unblended, f.kinds.blended, f.kinds.textured, coverFloorMs[i],
                  ratio(f.frameMs, coverFloorMs[i]), f.mainMs, coverFloorMainMs[i], f.uiMs, f.submitMs, f.swapMs);
      state.counters[f.name + "_ratio_cover"] = ratio(f.frameMs, coverFloorMs[i]);
    }
    state.counters["floor_own_ms"] = ownFloorMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["first_frame_ms"] = firstFrameMs;
    state.counters["start_up_ms"] = initMs;
  }
}
BENCHMARK(BM_FrameCostPerPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// A floor that cannot open its window (or a program run that fails) fails
// the run with a non-zero status.
int main(int argc, char** argv) { return bench::RunFailingOnError(argc, argv); }
