// What a focused text field's blinking caret costs an idle program: the real
// program at 1600x900 and rate 120, its pages filled as a busy server fills
// them (a joined room of 100 members with 5,000 lines, #main with 10,000,
// 5,000 battles: bench/support/lobby_scene.h), on every page that shows a
// field the player can type into, with that field focused (one row a page,
// the first field the page shows; taken from the window's own list of which
// field shows on which page, so a new one is a row by construction).
// Per page, over an idle stretch (4 s; FRAME_COST_IDLE_SECONDS changes it):
//   idle_cpu     the process's CPU (all threads) per second of wall clock;
//   main_cpu     the main thread's share of it;
//   turns/s      turns of the main loop per second;
//   collect/s    frames collected per second (the view asked to draw);
//   drawn/s      frames drawn per second;
//   turns/blink  turns per frame drawn (a blink ideally costs one);
//   px/drawn     pixels drawn per drawn frame (a caret's box, or the window);
//   ratio        idle_cpu over the floor's: a bare SDL2 + GL window of the
//                same size cleared and swapped whole twice a second (as
//                often as a caret of 500 ms changes), in the same run.
// The machine's load average is printed at the start and the end.
// CARET_IDLE_TRACE=1 prints every idle turn: its moment, whether it collected
// a frame and drew it, and the boxes drawn.
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/caret_idle_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/failing_main.h"
#include "bench/support/floor_loop.h"
#include "bench/support/idle_stretch.h"
#include "bench/support/load_average.h"
#include "bench/support/lobby_scene.h"
#include "bench/support/program_run.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/render/changed_boxes.h"
#include "framework/render/rend.h"
#include "lobby/client/services/lobby_tab.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kSettleSeconds = 1.5;
constexpr double kBlinksPerSecond = 2.0;

using palvestrine::FocusField;
using palvestrine::LobbyTab;

struct Row {
  LobbyTab page;
  FocusField field;
};

// Every page that shows a field, with the first field it shows.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (const LobbyTab page : palvestrine::kLobbyTabs) {
    for (int f = 1; f <= static_cast<int>(FocusField::MapSearch); ++f) {
      const auto field = static_cast<FocusField>(f);
      if (!palvestrine::FieldShownOnPage(field, page)) continue;
      rows.push_back({page, field});
      break;
    }
  }
  return rows;
}

struct Figures {
  double idleCpu = 0.0;
  double mainCpu = 0.0;
  double turns = 0.0;
  double collected = 0.0;
  double drawn = 0.0;
  double pixels = 0.0;
};

// Walks the rows from the application's update, which runs once a turn.
class FocusedApp : public MarvolundApp {
 public:
  explicit FocusedApp(const AppContext& context) : MarvolundApp(context, false), rows(Rows()) {
    figures.resize(rows.size());
  }
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend) return;
    if (++updates == 2) {
      bench::FillEveryPage(*window);
      Start(*window, *rend);
      return;
    }
    if (updates < 2) return;
    const double elapsed = static_cast<double>(MonotonicNs() - phaseStartNs) / 1e9;
    if (settling) {
      if (elapsed < kSettleSeconds) return;
      settling = false;
      phaseStartNs = MonotonicNs();
      cpu = bench::ProcessCpuSeconds();
      mainCpu = bench::ThreadCpuSeconds();
      turns = 0;
      collected = rend->framesDrawn + rend->framesUnchanged;
      drawn = rend->framesDrawn;
      partial = rend->framesPartial;
      pixels = 0.0;
      return;
    }
    // The last turn's frame, if one was drawn.
    ++turns;
    if (trace) {
      const uint64_t collectedNow = rend->framesDrawn + rend->framesUnchanged;
      std::printf("  %9.1f ms %s%s", elapsed * 1e3, collectedNow != lastCollected ? "collected" : "-",
                  rend->framesDrawn != drawn + drawnSeen ? " drawn" : "");
      if (rend->framesDrawn != drawn + drawnSeen && rend->framesPartial != partial + partialSeen)
        for (const auto& box : rend->lastBoxes) std::printf(" [%d,%d %dx%d]", box[0], box[1], box[2], box[3]);
      std::printf("\n");
      lastCollected = collectedNow;
    }
    if (rend->framesDrawn != drawn + drawnSeen) {
      ++drawnSeen;
      pixels += rend->framesPartial != partial + partialSeen
                    ? static_cast<double>(changed_boxes::Area(rend->lastBoxes))
                    : static_cast<double>(rend->viewportWidth) * rend->viewportHeight;
      if (rend->framesPartial != partial + partialSeen) ++partialSeen;
    }
    if (elapsed < bench::IdleSeconds(4.0)) return;
    Figures& f = figures[row];
    f.idleCpu = (bench::ProcessCpuSeconds() - cpu) / elapsed;
    f.mainCpu = (bench::ThreadCpuSeconds() - mainCpu) / elapsed;
    f.turns = static_cast<double>(turns) / elapsed;
    f.collected = static_cast<double>(rend->framesDrawn + rend->framesUnchanged - collected) / elapsed;
    f.drawn = static_cast<double>(rend->framesDrawn - drawn) / elapsed;
    f.pixels = drawnSeen ? pixels / static_cast<double>(drawnSeen) : 0.0;
    if (++row == rows.size()) {
      g_core->running = false;
      return;
    }
    Start(*window, *rend);
  }

  void Start(PalvestrineWindow& window, Rend& rend) {
    window.activeTab = rows[row].page;
    window.SetFocusField(rows[row].field);
    rend.RequestFrame();
    settling = true;
    phaseStartNs = MonotonicNs();
    drawnSeen = partialSeen = 0;
  }

  std::vector<Row> rows;
  std::vector<Figures> figures;
  size_t row = 0;
  int updates = 0;
  bool settling = true;
  int64_t phaseStartNs = 0;
  double cpu = 0.0;
  double mainCpu = 0.0;
  uint64_t turns = 0;
  uint64_t collected = 0;
  uint64_t drawn = 0;
  uint64_t partial = 0;
  uint64_t drawnSeen = 0;
  uint64_t partialSeen = 0;
  double pixels = 0.0;
  uint64_t lastCollected = 0;
  const bool trace = !EnvironmentValueOr("CARET_IDLE_TRACE", "").empty();
};

FocusedApp* g_app = nullptr;

AppBase* CreateFocusedApp(const AppContext& context) {
  g_app = new FocusedApp(context);
  return g_app;
}

void BM_CaretIdle(benchmark::State& state) {
  for (auto _ : state) {
    const std::string loadBefore = bench::LoadAverage();
    std::string floorError;
    // Twice a second, four seconds long (after the floor's own warm frames).
    const double floorFrameMs = bench::FloorCpuPerFrameMs(kWidth, kHeight, kBlinksPerSecond, floorError,
                                                          CoreSDL::kDepthBits, CoreSDL::kStencilBits, 8);
    if (floorFrameMs < 0) {
      std::fprintf(stderr, "%s\n", floorError.c_str());
      state.SkipWithError(floorError.c_str());
      break;
    }
    const double floorIdle = floorFrameMs * kBlinksPerSecond / 1e3;
    std::vector<Row> rows;
    std::vector<Figures> figures;
    const auto keep = [&] {
      rows = g_app->rows;
      figures = g_app->figures;
    };
    if (!bench::RunProgram(state, &CreateFocusedApp, {}, keep)) break;
    const std::string loadAfter = bench::LoadAverage();
    std::printf("floor (clear and swap whole, %.0f a second): %.2f%% of a core; load %s before, %s after\n",
                kBlinksPerSecond, floorIdle * 100.0, loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-10s %-6s %9s %9s %8s %10s %8s %12s %10s %7s\n", "page", "field", "idle_cpu", "main_cpu", "turns/s",
                "collect/s", "drawn/s", "turns/blink", "px/drawn", "ratio");
    for (size_t i = 0; i < rows.size(); ++i) {
      const Figures& f = figures[i];
      const double perBlink = f.drawn > 0 ? f.turns / f.drawn : 0.0;
      const double ratio = floorIdle > 0 ? f.idleCpu / floorIdle : 0.0;
      std::printf("%-10s %-6d %8.2f%% %8.2f%% %8.1f %10.1f %8.1f %12.1f %10.0f %7.2f\n", bench::PageName(rows[i].page),
                  static_cast<int>(rows[i].field), f.idleCpu * 100.0, f.mainCpu * 100.0, f.turns, f.collected, f.drawn,
                  perBlink, f.pixels, ratio);
      const std::string name = bench::PageName(rows[i].page);
      state.counters[name + "_idle_pct"] = f.idleCpu * 100.0;
      state.counters[name + "_turns_per_blink"] = perBlink;
      state.counters[name + "_ratio"] = ratio;
    }
    state.counters["floor_idle_pct"] = floorIdle * 100.0;
  }
}
BENCHMARK(BM_CaretIdle)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// A floor that cannot open its window (or a program run that fails) fails
// the run with a non-zero status.
int main(int argc, char** argv) { return bench::RunFailingOnError(argc, argv); }
