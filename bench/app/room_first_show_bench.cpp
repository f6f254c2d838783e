// The Room page's first show after the room's host said 100,000 lines while
// another page was shown (a busy autohost's status lines): the view's frames
// from the first that shows the page until its chat has settled, against a
// later show of the same page. Reports the first frame's CPU time, the
// longest frame while the page settles and their count, and a later show's
// frame (this thread's CPU time; with the renderer under a display, the
// view's Draw without the rasteriser, as lobby_view_bench times it).
//
//   cmake --build build/gcc --target room_first_show_bench
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/gcc/bench/room_first_show_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/view_bench_core.h"
#include "bench/support/cpu_time.h"
#include "bench/support/lobby_scene.h"

namespace {

constexpr int kHostLines = 100000;

double FrameSeconds(PalvestrineView& view) {
  const double start = bench::ThreadCpuSeconds();
  view.Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  return bench::ThreadCpuSeconds() - start;
}

void BM_RoomFirstShow(benchmark::State& state, bool renderer) {
  static bench::ViewBenchCore base{"marvolund-room-show-bench", 1600, 900};
  if (renderer && !base.rendererOk) {
    state.SkipWithError("no window, renderer or font (needs a display)");
    return;
  }
  for (auto _ : state) {
    auto window = std::make_unique<PalvestrineWindow>(1);
    base.Wire(*window);
    window->fullWindow = true;
    window->SetClock([] { return 1000.0; });
    bench::FillRoom(*window);
    PalvestrineView* view = AttachLobbyView(*window);
    window->view = view;
    Owned<Rend> setAside;
    if (!renderer) setAside = std::move(base.core->rend);
    // The room as it was entered (its chat empty), then the Battles page,
    // each drawn once: the renderer, its font and the pages have started.
    window->activeTab = palvestrine::LobbyTab::Room;
    FrameSeconds(*view);
    // The host's lines through the client, as they arrive, while the
    // Battles page shows.
    window->activeTab = palvestrine::LobbyTab::Battles;
    FrameSeconds(*view);
    const std::string host = window->client.lobbyState.battles.front().founder;
    for (int i = 0; i < kHostLines; ++i) {
      const std::string line = "SAIDBATTLE " + host + " * Player" + std::to_string(i % 16) + " is ready; balance " +
                               std::to_string(i % 100) + "%, map vote " + std::to_string(i % 7) +
                               " of 7, see https://example.org/stats/" + std::to_string(i);
      window->Run([&] { return window->client.HandleServerLine(line); });
    }
    window->activeTab = palvestrine::LobbyTab::Room;
    const double first = FrameSeconds(*view);
    double longest = 0.0;
    int frames = 0;
    for (; frames < 400; ++frames) {
      const double frame = FrameSeconds(*view);
      if (std::getenv("ROOM_SHOW_TRACE"))
        std::fprintf(stderr, "frame %d %.2f ms rows %zu\n", frames, frame * 1e3,
                     view->roomPage.State().chatCache.Rows().size());
      longest = std::max(longest, frame);
    }
    window->activeTab = palvestrine::LobbyTab::Battles;
    FrameSeconds(*view);
    window->activeTab = palvestrine::LobbyTab::Room;
    const double later = FrameSeconds(*view);
    if (!renderer) base.core->rend = std::move(setAside);
    state.counters["first_ms"] = first * 1e3;
    state.counters["longest_after_ms"] = longest * 1e3;
    state.counters["later_show_ms"] = later * 1e3;
    state.counters["rows"] = static_cast<double>(view->roomPage.State().chatCache.Rows().size());
    window.reset();
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_RoomFirstShow, Layout, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFirstShow, Draw, true)->Unit(benchmark::kMillisecond)->Iterations(1);
