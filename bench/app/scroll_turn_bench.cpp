// The main loop's turns while the player scrolls a long list with the wheel,
// and after a burst of chat: the real program at 1600x900 and rate 120,
// logged in to the tests' scripted lobby server with state.range(0) open
// battles (their founders users of their own) and kChatLines lines in #main.
// The program shows the scene's page and idles until its heap reserve is
// whole; then, measured from the turn the input started in:
//   Battles, Users, Chat, Log   the pointer rests on the list (Battles page;
//           the Chat page's users and messages; the Log page), and xdotool
//           turns the wheel kNotches notches away from the list's start, one
//           every kNotchMs, and as many back;
//   Burst   on the Chat page in #main, the server says kBurstLines lines at once.
// Counted until the input ended, the heap reserve is whole again and
// kTurnsAfter more turns. Per scene it reports the main thread's CPU and wall
// clock (the turn's work, its wait for the next left out) per turn (the longest, the median and 90th percentile, the
// turns over 50 ms), the longest turn's ratio to the floor's frame (a bare SDL2 + GL clear-and-swap loop at the same
// size and rate, measured in the same run: its main thread's CPU per frame), the turns that took a step of the heap
// reserve and the longest of them beside a bare touch of 1 MiB of fresh
// memory (bench/support/bare_touch.h), the text line pages made and emptied
// for reuse, and the machine's load average at the start and the end.
// Needs an X11 display and xdotool; one scene a process keeps each heap its
// own:
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/scroll_turn_bench
//     --benchmark_filter='Battles/1000/'
// SCROLL_TURN_TRACE=1 prints every counted turn.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/bare_touch.h"
#include "bench/support/cpu_time.h"
#include "bench/support/floor_loop.h"
#include "bench/support/load_average.h"
#include "bench/support/program_run.h"
#include "bench/support/served_battles.h"
#include "bench/support/xdotool.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/core/timer.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "platform/heap_release.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/run_program.h"

// Last: it brings Xlib's macros (None, Bool, Status), which would break the
// headers above.
#include "bench/support/x_window.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kRate = 120.0;
constexpr double kGuardSeconds = 180.0;
constexpr double kSettleSeconds = 1.5;
constexpr double kRestSeconds = 0.5;
constexpr int kTurnsAfter = 10;
constexpr int kChatLines = 2000;
constexpr int kNotches = 150;
constexpr int kNotchMs = 25;
constexpr int kBurstLines = 2000;
constexpr double kGoalMs = 50.0;

enum class Scene { Battles, Users, Chat, Log, Burst };

const char* SceneName(Scene scene) {
  switch (scene) {
    case Scene::Battles: return "Battles";
    case Scene::Users: return "Users";
    case Scene::Chat: return "Chat";
    case Scene::Log: return "Log";
    case Scene::Burst: return "Burst";
  }
  return "?";
}

double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

struct Turn {
  double cpuMs = 0.0;
  double wallMs = 0.0;
  bool reserveStep = false;
};

struct Figures {
  std::vector<Turn> turns;
  size_t pagesBefore = 0;
  size_t pagesAfter = 0;
  uint64_t resets = 0;
};

class ScrollApp : public MarvolundApp {
 public:
  ScrollApp(const AppContext& context, Scene scene, size_t battles, test::FakeLobbyServer& server)
      : MarvolundApp(context, false), scene_(scene), battles_(battles), server_(server) {}

  void Update(double seconds) override {
    // The turn that ended here: from the last Update's start to this one's.
    const double now = bench::ThreadCpuSeconds();
    platform::HeapReserve* reserve = g_core ? g_core->heapReserve.get() : nullptr;
    const uint64_t steps = reserve ? reserve->Steps() : 0;
    // The frame timer still holds the last turn's work, its wait for the next left out.
    const double wallMs = g_core && g_core->frameTimer ? g_core->frameTimer->Elapsed() * 1e3 : 0.0;
    const Turn turn{(now - turnStart_) * 1e3, wallMs, steps != steps_};
    turnStart_ = now;
    steps_ = steps;
    if (counting_) {
      figures_.turns.push_back(turn);
      if (trace_)
        std::fprintf(stderr, "turn %zu cpu %.1f wall %.1f%s pages %zu resets %llu\n", figures_.turns.size(), turn.cpuMs,
                     turn.wallMs, turn.reserveStep ? " reserve" : "", Pages(),
                     static_cast<unsigned long long>(Resets()));
    }
    MarvolundApp::Update(seconds);
    Step();
  }

  const Figures& Result() const { return figures_; }
  bool done = false;
  std::string error;

 private:
  enum class Phase { Login, Settle, Rest, Input, After };

  void Step() {
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    if (Seconds(phaseNs_) > kGuardSeconds) return Fail("the scene never settled");
    const bool warming = g_core->heapReserve && g_core->heapReserve->Warming();
    switch (phase_) {
      case Phase::Login: {
        const palvestrine::LobbyChannel* main = window->client.lobbyState.FindChannel("main");
        if (window->client.lobbyState.battles.size() < battles_ || !main || !main->joined ||
            main->messages.Appended() < kChatLines)
          return;
        window->activeTab = Page();
        window->client.lobbyState.currentChannel = "main";
        rend->RequestFrame();
        return Next(Phase::Settle);
      }
      case Phase::Settle: {
        if (Seconds(phaseNs_) < kSettleSeconds || warming) return;
        if (scene_ == Scene::Burst) return Start();
        const palvestrine::ViewScrollList& list = List(*view);
        if (list.maxOffset <= 0) return Fail("the list does not scroll");
        long x = 0, y = 0;
        test::DumpedRegion area;
        area.x1 = list.wheelArea.left;
        area.x2 = list.wheelArea.right;
        area.y1 = list.wheelArea.bottom;
        area.y2 = list.wheelArea.top;
        test::RegionCentrePixels(area, g_core->sdl->width, g_core->sdl->height, x, y);
        xdo_ = bench::Xdo({"mousemove", "--window", bench::WindowId(), std::to_string(x), std::to_string(y)});
        return Next(Phase::Rest);
      }
      case Phase::Rest:
        if (!bench::Ready(xdo_) || Seconds(phaseNs_) < kRestSeconds || warming) return;
        if (xdo_.get() != 0) return Fail("xdotool could not move the pointer");
        return Start();
      case Phase::Input:
        if (scene_ == Scene::Burst) {
          if (!bench::Ready(flow_) || Appended(*window) < appendedAtStart_ + kBurstLines) return;
        } else {
          if (!bench::Ready(xdo_)) return;
          if (xdo_.get() != 0) return Fail("xdotool could not turn the wheel");
        }
        after_ = 0;
        return Next(Phase::After);
      case Phase::After:
        if (warming) return;
        if (++after_ <= kTurnsAfter) return;
        counting_ = false;
        figures_.pagesAfter = Pages();
        figures_.resets = Resets() - resetsBefore_;
        done = true;
        g_core->running = false;
        return;
    }
  }

  void Start() {
    figures_.pagesBefore = Pages();
    resetsBefore_ = Resets();
    counting_ = true;
    if (scene_ == Scene::Burst) {
      PalvestrineWindow* window = lobbyWindow();
      appendedAtStart_ = Appended(*window);
      flow_ = std::async(std::launch::async, [this] {
        for (int i = 0; i < kBurstLines; ++i)
          server_.Push("SAID main Other burst line " + std::to_string(i) + " of a channel that came alive at once\n");
      });
    } else {
      // Away from the list's start first: a bottom-anchored list starts at its newest rows.
      const bool bottomAnchored = scene_ == Scene::Chat || scene_ == Scene::Log;
      const std::string away = bottomAnchored ? "4" : "5";
      const std::string back = bottomAnchored ? "5" : "4";
      const std::string notches = std::to_string(kNotches);
      const std::string gap = std::to_string(kNotchMs);
      xdo_ = bench::Xdo(
          {"click", "--repeat", notches, "--delay", gap, away, "click", "--repeat", notches, "--delay", gap, back});
    }
    Next(Phase::Input);
  }

  palvestrine::LobbyTab Page() const {
    switch (scene_) {
      case Scene::Battles: return palvestrine::LobbyTab::Battles;
      case Scene::Log: return palvestrine::LobbyTab::Log;
      default: return palvestrine::LobbyTab::Chat;
    }
  }

  palvestrine::ViewScrollList& List(PalvestrineView& view) const {
    switch (scene_) {
      case Scene::Battles: return view.battleListPage.List();
      case Scene::Users: return view.chatPage.State().usersScroll;
      case Scene::Log: return view.logPage.Scroll();
      default: return view.chatPage.State().messagesScroll;
    }
  }

  static size_t Pages() { return g_core && g_core->rend && g_core->rend->Font ? g_core->rend->Font->lines.Pages() : 0; }
  static uint64_t Resets() {
    return g_core && g_core->rend && g_core->rend->Font ? g_core->rend->Font->lines.Resets() : 0;
  }

  static uint64_t Appended(PalvestrineWindow& window) {
    const palvestrine::LobbyChannel* main = window.client.lobbyState.FindChannel("main");
    return main ? main->messages.Appended() : 0;
  }

  void Fail(const char* why) {
    error = why;
    g_core->running = false;
  }

  void Next(Phase next) {
    phase_ = next;
    phaseNs_ = MonotonicNs();
  }

  const Scene scene_;
  const size_t battles_;
  test::FakeLobbyServer& server_;
  Figures figures_;
  Phase phase_ = Phase::Login;
  int64_t phaseNs_ = MonotonicNs();
  int after_ = 0;
  bool counting_ = false;
  uint64_t resetsBefore_ = 0;
  uint64_t appendedAtStart_ = 0;
  uint64_t steps_ = 0;
  std::future<int> xdo_;
  std::future<void> flow_;
  double turnStart_ = bench::ThreadCpuSeconds();
  const bool trace_ = !EnvironmentValueOr("SCROLL_TURN_TRACE", "").empty();
};

ScrollApp* g_app = nullptr;
test::FakeLobbyServer* g_server = nullptr;
Scene g_scene = Scene::Battles;
size_t g_battles = 0;

AppBase* CreateScrollApp(const AppContext& context) {
  g_app = new ScrollApp(context, g_scene, g_battles, *g_server);
  return g_app;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

int Over(const std::vector<double>& values) {
  return static_cast<int>(std::count_if(values.begin(), values.end(), [](double ms) { return ms > kGoalMs; }));
}

void BM_ScrollTurns(benchmark::State& state, Scene scene) {
  for (auto _ : state) {
    const std::string loadBefore = bench::LoadAverage();
    std::string floorError;
    double floorMainMs = 0.0;
    if (bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, floorError, CoreSDL::kDepthBits, CoreSDL::kStencilBits, 240,
                                  nullptr, &floorMainMs) < 0) {
      state.SkipWithError(floorError.c_str());
      break;
    }
    const bench::TouchCost touch = bench::BareMiBTouch();
    bench::PrepareHome();
    test::FakeLobbyServer server;
    g_server = &server;
    g_scene = scene;
    g_battles = static_cast<size_t>(state.range(0));
    bench::ServeBattles(server, static_cast<int>(state.range(0)), kChatLines);
    Figures figures;
    std::string error;
    const auto keep = [&] {
      figures = g_app->Result();
      error = g_app->done ? "" : (g_app->error.empty() ? "stopped early" : g_app->error);
    };
    if (!bench::RunProgram(state, &CreateScrollApp, {}, keep)) break;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> stepCpu;
    std::vector<double> stepWall;
    for (const Turn& turn : figures.turns) {
      cpu.push_back(turn.cpuMs);
      wall.push_back(turn.wallMs);
      if (turn.reserveStep) {
        stepCpu.push_back(turn.cpuMs);
        stepWall.push_back(turn.wallMs);
      }
    }
    const double maxCpu = Percentile(cpu, 1.0);
    const double maxStepCpu = Percentile(stepCpu, 1.0);
    std::printf(
        "%s, %lld battles, %d lines in #main; floor: %.2f ms of main-thread CPU per frame (%dx%d at %.0f); a bare "
        "1 MiB touch: %.2f ms CPU, %.2f ms wall; load average %s at the start, %s at the end\n",
        SceneName(scene), static_cast<long long>(state.range(0)), kChatLines, floorMainMs, kWidth, kHeight, kRate,
        touch.cpuMs, touch.wallMs, loadBefore.c_str(), bench::LoadAverage().c_str());
    std::printf("%-8s %6s %8s %8s %8s %7s %9s %8s %7s %9s %9s %6s %6s %10s\n", "scene", "turns", "max_ms", "p50_ms",
                "p90_ms", "over50", "max_wall", "p90_wall", "over50w", "max/floor", "steps", "step_ms", "step/t",
                "pages,reset");
    std::printf("%-8s %6zu %8.1f %8.1f %8.1f %7d %9.1f %8.1f %7d %9.1f %9zu %6.1f %6.1f %5zu,%llu\n", SceneName(scene),
                cpu.size(), maxCpu, Percentile(cpu, 0.5), Percentile(cpu, 0.9), Over(cpu), Percentile(wall, 1.0),
                Percentile(wall, 0.9), Over(wall), floorMainMs > 0 ? maxCpu / floorMainMs : 0.0, stepCpu.size(),
                maxStepCpu, touch.cpuMs > 0 ? maxStepCpu / touch.cpuMs : 0.0, figures.pagesAfter - figures.pagesBefore,
                static_cast<unsigned long long>(figures.resets));
    state.counters["max_turn_ms"] = maxCpu;
    state.counters["max_turn_wall_ms"] = Percentile(wall, 1.0);
    state.counters["turns_over_50ms"] = Over(cpu);
    state.counters["wall_over_50ms"] = Over(wall);
    state.counters["floor_main_ms"] = floorMainMs;
    state.counters["max_over_floor"] = floorMainMs > 0 ? maxCpu / floorMainMs : 0.0;
    state.counters["reserve_steps"] = static_cast<double>(stepCpu.size());
    state.counters["max_step_ms"] = maxStepCpu;
    state.counters["max_step_wall_ms"] = Percentile(stepWall, 1.0);
    state.counters["bare_touch_ms"] = touch.cpuMs;
    state.counters["bare_touch_wall_ms"] = touch.wallMs;
    state.counters["pages_made"] = static_cast<double>(figures.pagesAfter - figures.pagesBefore);
    state.counters["pages_emptied"] = static_cast<double>(figures.resets);
  }
}
BENCHMARK_CAPTURE(BM_ScrollTurns, Battles, Scene::Battles)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollTurns, Users, Scene::Users)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollTurns, Chat, Scene::Chat)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollTurns, Log, Scene::Log)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ScrollTurns, Burst, Scene::Burst)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
