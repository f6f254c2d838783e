// What a player meets when a battle's map preview appears: the real program
// at 1600x900 and rate 120, logged in to the tests' scripted lobby server, on
// the Battles page, selecting battles in turn as a click on their row does.
// The first battle listed (selected at once) has no local map. Each show is
// measured from the selection until the preview has been drawn
// whole, frame by frame of the main loop:
//   cpu_ms     the main thread's CPU in the longest frame (the goal: no
//              frame over 50 ms, a first show's too);
//   wall_ms    the wall-clock time of that frame, and longest_wall the
//              longest of any frame (a busy machine's rasteriser threads and
//              scheduler show here), without the loop's wait between frames;
//   frames     frames from the selection to the preview drawn;
//   ready_ms   wall-clock time from the selection to the preview drawn.
// The argument is the map size of the first battle (8 or 16: a 4096-texel
// texture); its shows, in order:
//   first      its map, the first preview of the process (the driver
//              compiles the preview's programs on the preview's thread;
//              the copy into the window was compiled at start), nothing
//              unpacked yet;
//   switch     the other big map (16 or 8), from the first: nothing
//              unpacked, the texture of the same size filled again;
//   small      a size-2 map (a 1024-texel texture);
//   cached     the first map again: its preview kept in the cache, its
//              texture store made anew (the one before was smaller).
// Beside them, the floor's main thread: its CPU per frame in a bare SDL2 + GL
// clear-and-swap loop at the same size and rate, run after the program in
// the same process (`floor_main_ms`), and each show's cpu_ms over it.
// Run one size per process for the first show's figure (a process compiles
// once): --benchmark_filter='/8/' and --benchmark_filter='/16/'.
// PREVIEW_SHOW_TRACE=1 prints every frame, with the monotonic clock's
// seconds at its end (for a profile recorded on that clock, e.g.
// perf record -k CLOCK_MONOTONIC).
// Needs an X11 display and the fixture scripts of tests/fixtures (the source
// tree named in MARVOLUND_SOURCE_DIR), from the source tree:
//   MARVOLUND_SOURCE_DIR=$PWD xvfb-run -a -s "-noreset -screen 0 1920x1080x24"
//     build/bench/bench/preview_show_bench --benchmark_filter='/16/'

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/fixture_map_battles.h"
#include "bench/support/floor_loop.h"
#include "bench/support/load_average.h"
#include "bench/support/program_run.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/core/timer.h"
#include "framework/render/rend.h"
#include "lobby/mappreview/map_preview.h"
#include "tests/support/fake_lobby_server.h"

namespace {

constexpr double kStartGuardSeconds = 120.0;
constexpr double kShowGuardSeconds = 120.0;
// Frames counted after the preview is whole: the one that shows it.
constexpr int kFramesAfterReady = 2;
constexpr int kSettleFrames = 30;

double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

struct Show {
  const char* name;
  int battle;
};

struct ShowFigures {
  double cpuMs = 0.0;
  double wallMs = 0.0;
  double longestWallMs = 0.0;
  int frames = 0;
  double readyMs = 0.0;
};

class ShowApp : public MarvolundApp {
 public:
  ShowApp(const AppContext& context, std::vector<Show> shows)
      : MarvolundApp(context, false), shows_(std::move(shows)), figures_(shows_.size()) {}

  void Update(double seconds) override {
    // What the last loop turn took, this call's own work apart: its CPU, and
    // its wall-clock time without the wait for the next turn (the frame
    // timer still holds the last turn's).
    const double cpu = bench::ThreadCpuSeconds();
    const double frameCpuMs = (cpu - lastCpu_) * 1e3;
    const double frameWallMs = g_core && g_core->frameTimer ? g_core->frameTimer->Elapsed() * 1e3 : 0.0;
    MarvolundApp::Update(seconds);
    Step(frameCpuMs, frameWallMs);
    lastCpu_ = bench::ThreadCpuSeconds();
  }

  const std::vector<ShowFigures>& Figures() const { return figures_; }
  bool done = false;
  std::string error;

 private:
  void Step(double frameCpuMs, double frameWallMs) {
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    switch (phase_) {
      case Phase::Login:
        if (Seconds(phaseNs_) > kStartGuardSeconds) return Fail("no login with every battle listed");
        if (!Listed(*window)) return;
        window->activeTab = palvestrine::LobbyTab::Battles;
        phase_ = Phase::Settle;
        frames_ = 0;
        return;
      case Phase::Settle:
        if (++frames_ < kSettleFrames) return;
        if (show_ == shows_.size()) {
          done = true;
          g_core->running = false;
          return;
        }
        // The click on the battle's row.
        window->client.battleList.SelectId(shows_[show_].battle);
        rend->RequestFrame();
        phase_ = Phase::Showing;
        phaseNs_ = MonotonicNs();
        frames_ = 0;
        afterReady_ = -1;
        return;
      case Phase::Showing: {
        ShowFigures& f = figures_[show_];
        if (frameCpuMs > f.cpuMs) {
          f.cpuMs = frameCpuMs;
          f.wallMs = frameWallMs;
        }
        f.longestWallMs = std::max(f.longestWallMs, frameWallMs);
        ++f.frames;
        const palvestrine::MapPreview& shown = view->mapBox.State().map;
        if (trace_) {
          rusage usage{};
          getrusage(RUSAGE_THREAD, &usage);
          std::fprintf(
              stderr,
              "%s frame %d cpu %.1f wall %.1f installing %d pending %d picture %d faults %ld drawn %llu at %.6f\n",
              shows_[show_].name, f.frames, frameCpuMs, frameWallMs, shown.Viewer().Installing(), shown.IsPending(),
              shown.Viewer().PicturePending(), usage.ru_minflt - faults_,
              static_cast<unsigned long long>(rend->framesDrawn), MonotonicNs() / 1e9);
          faults_ = usage.ru_minflt;
        }
        if (Seconds(phaseNs_) > kShowGuardSeconds) return Fail("a preview never appeared");
        const palvestrine::MapPreview& map = view->mapBox.State().map;
        const palvestrine::BattleInfo* battle = window->client.battleList.At(window->client.battleList.selected);
        if (afterReady_ < 0 && battle && map.LoadedKey() == palvestrine::MapPreviewRequestKey(*battle) &&
            !map.IsPending() && map.Viewer().keptPicture.held) {
          afterReady_ = 0;
          f.readyMs = Seconds(phaseNs_) * 1e3;
        } else if (afterReady_ < 0 && !map.IsPending() && !map.Status().empty() && map.LoadedKey().empty()) {
          return Fail(map.Status().c_str());
        }
        if (afterReady_ >= 0 && ++afterReady_ > kFramesAfterReady) {
          ++show_;
          phase_ = Phase::Settle;
          frames_ = 0;
        }
        return;
      }
    }
  }

  bool Listed(PalvestrineWindow& window) const {
    size_t found = 0;
    for (const Show& show : shows_)
      for (const palvestrine::BattleInfo& b : window.client.lobbyState.battles)
        if (b.id == show.battle && b.mapLocal) {
          ++found;
          break;
        }
    return found == shows_.size();
  }

  void Fail(const char* why) {
    error = why;
    g_core->running = false;
  }

  enum class Phase { Login, Settle, Showing };
  std::vector<Show> shows_;
  std::vector<ShowFigures> figures_;
  Phase phase_ = Phase::Login;
  size_t show_ = 0;
  int frames_ = 0;
  int afterReady_ = -1;
  int64_t phaseNs_ = MonotonicNs();
  double lastCpu_ = bench::ThreadCpuSeconds();
  const bool trace_ = !EnvironmentValueOr("PREVIEW_SHOW_TRACE", "").empty();
  long faults_ = 0;
};

ShowApp* g_app = nullptr;
std::vector<Show> g_shows;

AppBase* CreateShowApp(const AppContext& context) {
  g_app = new ShowApp(context, g_shows);
  return g_app;
}

void BM_PreviewShowInProgram(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int other = size == 8 ? 16 : 8;
  // Battle ids are the map sizes.
  g_shows = {{"first", size}, {"switch", other}, {"small", 2}, {"cached", size}};
  for (auto _ : state) {
    bench::PrepareHome();
    test::FakeLobbyServer server;
    bench::ServeFixtureMapBattles(server, "bob");
    std::vector<ShowFigures> figures;
    const auto keep = [&state, &figures] {
      if (!g_app->done) {
        state.SkipWithError(g_app->error.empty() ? "stopped early" : g_app->error.c_str());
        return;
      }
      figures = g_app->Figures();
    };
    const std::string load = bench::LoadAverage();
    if (!bench::RunProgram(state, &CreateShowApp, {}, keep) || figures.empty()) break;
    std::string floorError;
    double floorMainMs = 0.0;
    if (bench::FloorCpuPerFrameMs(1600, 900, 120.0, floorError, CoreSDL::kDepthBits, CoreSDL::kStencilBits, 240,
                                  nullptr, &floorMainMs) < 0)
      return state.SkipWithError(floorError.c_str());
    std::printf("load %s; the floor's main thread %.2f ms a frame\n", load.c_str(), floorMainMs);
    std::printf("%-8s %6s %10s %10s %10s %14s %8s %10s\n", "show", "map", "cpu_ms", "/floor", "wall_ms", "longest_wall",
                "frames", "ready_ms");
    for (size_t i = 0; i < g_shows.size(); ++i) {
      const ShowFigures& f = figures[i];
      std::printf("%-8s %6d %10.1f %10.0f %10.1f %14.1f %8d %10.0f\n", g_shows[i].name, g_shows[i].battle, f.cpuMs,
                  f.cpuMs / floorMainMs, f.wallMs, f.longestWallMs, f.frames, f.readyMs);
      const std::string prefix = std::string(g_shows[i].name) + "_";
      state.counters[prefix + "cpu_ms"] = f.cpuMs;
      state.counters[prefix + "wall_ms"] = f.longestWallMs;
      state.counters[prefix + "ready_ms"] = f.readyMs;
    }
    state.counters["floor_main_ms"] = floorMainMs;
  }
}
BENCHMARK(BM_PreviewShowInProgram)->Arg(8)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
