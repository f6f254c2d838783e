// What a hover after a pause costs on the Battles page (5,000 battles, the
// frame-rate overlay shown): for each button of the page, a pause long enough
// for the frame-rate figure to change, a frame drawn anyway (the pointer moved
// over nothing) that takes the new figure, then the hover's frame, which shows
// both the lit button and the figure. Measured with the changes kept in boxes
// apart and in one box from the first change to the last:
//   pixels        window pixels drawn per hover frame (the boxes' area, the
//                 whole window for a whole frame);
//   share         pixels over the window's;
//   main_ms       the main thread's CPU for the hover's frame (collecting,
//                 submitting, showing; the rasteriser's threads do the rest);
//   ratio         main_ms over the floor's main-thread CPU per frame: a bare
//                 SDL2 + GL clear-and-swap loop at the same size, in the same
//                 run;
//   boxes         boxes per hover frame.
// Run under a display (-noreset: the floor's window closes before the page's
// opens):
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/hover_cost_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/view_bench_core.h"
#include "bench/support/cpu_time.h"
#include "bench/support/failing_main.h"
#include "bench/support/floor_loop.h"
#include "bench/support/lobby_scene.h"
#include "framework/core/mouse.h"
#include "framework/render/changed_boxes.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kRate = 120.0;
constexpr int kRounds = 5;

struct HoverFigures {
  double pixels = 0.0;
  double mainMs = 0.0;
  double boxes = 0.0;
  int hovers = 0;
};

class HoverScene {
 public:
  HoverScene() {
    window_ = std::make_unique<PalvestrineWindow>(1);
    base_.Wire(*window_);
    window_->fullWindow = true;
    window_->SetClock([this] { return seconds_; });
    bench::FillBattles(*window_);
    (void)window_->client.battleList.SelectId(window_->client.lobbyState.battles[0].id);
    view_ = AttachLobbyView(*window_);
    window_->view = view_;
    window_->activeTab = palvestrine::LobbyTab::Battles;
    if (!base_.rendererOk) return;
    base_.core->mouse = MakeOwned<Mouse>();
    base_.core->rend->hooks.drawOverlays = [this] { view_->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0); };
  }
  ~HoverScene() {
    if (base_.rendererOk) base_.core->rend->hooks.drawOverlays = {};
  }
  bool Ready() const { return base_.rendererOk; }

  // Every button of the page hovered after a pause, `rounds` times over.
  HoverFigures Measure(bool apart, int rounds) {
    Rend& rend = *base_.core->rend;
    rend.changesApart = apart;
    PointAt(kAway[0]);
    Settle();
    const std::vector<palvestrine::ViewHitRegion> regions = view_->hitRegions;
    HoverFigures figures;
    for (int round = 0; round < rounds; ++round)
      for (const auto& button : regions) {
        if (!IsPageButton(button.action.Name())) continue;
        seconds_ += 0.25 + 0.01 * (figures.hovers % 7);
        PointAt(kAway[1]);
        rend.RenderFrame();
        PointAt({button.x2 - 12.0 / kWidth, (button.y1 + button.y2) / 2.0});
        const uint64_t partial = rend.framesPartial;
        const double start = bench::ThreadCpuSeconds();
        rend.RenderFrame();
        figures.mainMs += (bench::ThreadCpuSeconds() - start) * 1e3;
        if (!rend.frameSubmitted) continue;
        const bool inBoxes = rend.framesPartial != partial;
        figures.pixels +=
            inBoxes ? static_cast<double>(changed_boxes::Area(rend.lastBoxes)) : static_cast<double>(kWidth) * kHeight;
        figures.boxes += inBoxes ? static_cast<double>(rend.lastBoxes.size()) : 1.0;
        ++figures.hovers;
        PointAt(kAway[0]);
        Settle();
      }
    if (figures.hovers > 0) {
      figures.pixels /= figures.hovers;
      figures.mainMs /= figures.hovers;
      figures.boxes /= figures.hovers;
    }
    return figures;
  }

 private:
  struct Point {
    double x, y;
  };
  static constexpr Point kAway[2] = {{0.999, 0.0}, {0.999, 0.01}};
  static bool IsPageButton(std::string_view action) {
    for (const std::string_view button :
         {"JoinBattle", "LeaveBattle", "LaunchBattle", "Ready", "Spectate", "SyncBattle", "HostBattle", "SelectTab"})
      if (action == button) return true;
    return false;
  }
  void PointAt(Point p) {
    base_.core->mouse->posX = p.x;
    base_.core->mouse->posY = p.y;
  }
  void Settle() {
    Rend& rend = *base_.core->rend;
    for (int i = 0; i < 20; ++i) {
      rend.RenderFrame();
      if (!rend.frameSubmitted) return;
    }
  }

  bench::ViewBenchCore base_{"marvolund-hover-bench", kWidth, kHeight};
  std::unique_ptr<PalvestrineWindow> window_;
  PalvestrineView* view_ = nullptr;
  double seconds_ = 100.0;
};

void BM_HoverAfterAPause(benchmark::State& state) {
  for (auto _ : state) {
    std::string floorError;
    double floorMainMs = 0.0;
    const double floorMs = bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, floorError, CoreSDL::kDepthBits,
                                                     CoreSDL::kStencilBits, 240, nullptr, &floorMainMs);
    if (floorMs < 0) {
      std::fprintf(stderr, "%s\n", floorError.c_str());
      state.SkipWithError(floorError.c_str());
      break;
    }
    HoverScene scene;
    if (!scene.Ready()) {
      state.SkipWithError("no window, renderer or font (needs a display)");
      break;
    }
    const HoverFigures together = scene.Measure(false, kRounds);
    const HoverFigures apart = scene.Measure(true, kRounds);
    const double window = static_cast<double>(kWidth) * kHeight;
    std::printf("floor main_ms %.3f (process %.3f ms a frame)\n", floorMainMs, floorMs);
    std::printf("%-10s %8s %10s %7s %8s %7s %6s\n", "boxes", "hovers", "pixels", "share", "main_ms", "ratio", "boxes");
    for (const auto& [name, f] : {std::pair{"one", together}, std::pair{"apart", apart}}) {
      std::printf("%-10s %8d %10.0f %7.4f %8.3f %7.2f %6.2f\n", name, f.hovers, f.pixels, f.pixels / window, f.mainMs,
                  floorMainMs > 0 ? f.mainMs / floorMainMs : 0.0, f.boxes);
      const std::string prefix = name;
      state.counters[prefix + "_pixels"] = f.pixels;
      state.counters[prefix + "_main_ms"] = f.mainMs;
      state.counters[prefix + "_ratio"] = floorMainMs > 0 ? f.mainMs / floorMainMs : 0.0;
    }
    state.counters["floor_main_ms"] = floorMainMs;
  }
}

BENCHMARK(BM_HoverAfterAPause)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::RunFailingOnError(argc, argv); }
