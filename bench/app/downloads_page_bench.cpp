// CPU time of one frame of the lobby view at 1600x900 on the Downloads page
// with 20,000 mirror entries and 2,000 local maps, the Missing filter on.
//
// Layout/*: the view's own code alone, without a renderer (no GL).
// Draw/*: through the real renderer and font (run under xvfb-run); this
//   thread's CPU time for the view's Draw, the rasteriser's glFinish outside.
// */Steady: frames while nothing changes (the filtered rows are kept).
// */AfterScan: every frame follows a new local scan, so the local flags and
//   the rows are found again (the cost of the one frame after a scan).
//
//   cmake --build build/bench --target downloads_page_bench
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/downloads_page_bench

#include <memory>
#include <string>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/view_bench_core.h"

namespace {

constexpr int kMirrorEntries = 20000;
constexpr int kLocalMaps = 2000;

// Names like a real mirror's: words, versions and archive extensions; every
// tenth mirror map is installed (under its own name or a respelled one).
std::string MapName(int i) {
  static const char* const words[] = {"Delta",  "Siege", "Lake",   "Isle",   "Comet",   "Catcher", "Tundra", "Ridge",
                                      "Harbor", "Dune",  "Crater", "Valley", "Glacier", "Mesa",    "Forge",  "Basin"};
  return std::string(words[i % 16]) + "_" + words[(i / 16) % 16] + "_" + words[(i / 256) % 16] + "_v" +
         std::to_string(i);
}

struct Scene {
  bench::ViewBenchCore base{"marvolund-downloads-bench", 1600, 900};
  std::unique_ptr<PalvestrineWindow> window;
  PalvestrineView* view = nullptr;

  Scene() {
    window = std::make_unique<PalvestrineWindow>(1);
    base.Wire(*window);
    window->fullWindow = true;
    std::vector<palvestrine::MapIndexEntry> index;
    for (int i = 0; i < kMirrorEntries; ++i) {
      const std::string name = MapName(i) + (i % 3 == 0 ? ".sdz" : ".sd7");
      index.push_back({name, "http://127.0.0.1:1/maps/" + name, {}});
    }
    window->client.contentDownloads.Manager().FinishWorker(palvestrine::Complete, &index);
    palvestrine::LocalContentDatabase local;
    for (int i = 0; i < kLocalMaps; ++i) {
      palvestrine::MapRecord map;
      map.name = MapName(i * 10);
      map.file_name = (i % 2 ? map.name : map.name + "_local") + ".sd7";
      local.maps.push_back(map);
    }
    window->client.localContent.TakeOver(std::move(local));
    view = AttachLobbyView(*window);
    window->view = view;
    view->downloadsPage.State().missingOnly = true;
    window->activeTab = palvestrine::LobbyTab::Downloads;
  }
};

Scene& GetScene() {
  static Scene* scene = new Scene();
  return *scene;
}

void Run(benchmark::State& state, bool renderer, bool afterScan) {
  Scene& scene = GetScene();
  scene.base.TimeFrames(state, *scene.view, renderer, [&] {
    // The same content taken over again, as a rescan that found nothing new
    // (its notices taken, as the window takes them each frame).
    if (!afterScan) return;
    scene.window->client.localContent.TakeOver(scene.window->client.localContent.Database());
    scene.window->client.TakeNotices();
  });
  // The index view is made on a worker: frames go on while it is made.
  scene.view->downloadsPage.State().data.WaitForIndex();
  state.counters["missing"] = static_cast<double>(scene.view->downloadsPage.State().data.Rows().size());
}

void BM_Layout_Steady(benchmark::State& state) { Run(state, false, false); }
void BM_Layout_AfterScan(benchmark::State& state) { Run(state, false, true); }
void BM_Draw_Steady(benchmark::State& state) { Run(state, true, false); }
void BM_Draw_AfterScan(benchmark::State& state) { Run(state, true, true); }

BENCHMARK(BM_Layout_Steady)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Layout_AfterScan)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Draw_Steady)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw_AfterScan)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
