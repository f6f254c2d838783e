// A process's first visit of a page, as the player makes it: the real
// program at 1600x900 and rate 120, logged in to the tests' scripted lobby
// server, which lists state.range(1) open battles (their founders users of
// their own, maps, games and engines that differ) and says kChatLines lines
// in #main; the program waits on the Login page until the lists and the
// lines are in and it has idled a second, then a click on the page's tab
// (state.range(0): Battles, Chat or Log; its place read from the view's own
// layout) comes through the X server with xdotool. Measured from the click's
// start until the page is shown and kTurnsAfter more turns (the text line
// pages fill in the frames after a page appears); then the Login page and
// the page again, the second visit measured the same way.
// Per visit it reports the main thread's CPU per turn: the longest turn and
// which it was, the turn that showed the page, the turns over 50 ms; the
// longest turn's ratio to the floor's (a bare SDL2 + GL clear-and-swap loop at
// the same size and rate, measured in the same run: its main thread's CPU
// per frame); and the machine's load average at the start and the end.
// One case a process (a first visit is a process's first):
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/page_visit_bench
//     --benchmark_filter='Battles/1000/'
// The program's home is a fresh folder, so Mesa's shader cache starts empty
// as on a first run; with XDG_CACHE_HOME set to a folder a run filled the
// cache is warm, as on every later run. PAGE_VISIT_TRACE=1 prints every
// counted turn with its wall-clock span and the main thread's page faults.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/floor_loop.h"
#include "bench/support/load_average.h"
#include "bench/support/lobby_scene.h"
#include "bench/support/program_run.h"
#include "bench/support/served_battles.h"
#include "bench/support/xdotool.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/run_program.h"

// Last: it brings Xlib's macros (None, Bool, Status), which would break the
// headers above.
#include "bench/support/x_window.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kRate = 120.0;
constexpr double kGuardSeconds = 120.0;
constexpr double kIdleSeconds = 1.0;
constexpr double kRestSeconds = 0.5;
constexpr int kTurnsAfter = 10;
constexpr double kGoalMs = 50.0;
constexpr int kChatLines = 2000;

double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

struct Visit {
  std::string name;
  std::vector<double> turnsMs;  // the main thread's CPU of each counted turn
  size_t shownTurn = 0;         // the counted turn (from 1) that showed the page
};

class VisitApp : public MarvolundApp {
 public:
  VisitApp(const AppContext& context, palvestrine::LobbyTab page, size_t battles)
      : MarvolundApp(context, false), targets_{page, palvestrine::LobbyTab::Login, page}, battles_(battles) {}

  void Update(double seconds) override {
    // The turn that ended here: from the last Update's start to this one's.
    const double now = bench::ThreadCpuSeconds();
    const double turnMs = (now - turnStart_) * 1e3;
    const int64_t nowNs = MonotonicNs();
    turnStart_ = now;
    lastTurnBeganNs_ = std::exchange(turnBeganNs_, nowNs);
    {
      rusage u{};
      getrusage(RUSAGE_THREAD, &u);
      lastFaults_ = u.ru_minflt - faults_;
      faults_ = u.ru_minflt;
    }
    if (counting_ && !visits_.empty()) Count(turnMs);
    MarvolundApp::Update(seconds);
    Step();
  }

  const std::vector<Visit>& Visits() const { return visits_; }
  bool done = false;
  std::string error;

 private:
  enum class Phase { Login, Idle, Rest, Click, Clicked, Shown };

  void Step() {
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    if (Seconds(phaseNs_) > kGuardSeconds) return Fail("a visit never settled");
    switch (phase_) {
      case Phase::Login:
        if (window->client.lobbyState.battles.size() < battles_ || !Joined(*window)) return;
        if (window->client.lobbyState.FindChannel("main")->messages.Appended() < kChatLines) return;
        return Next(Phase::Idle);
      case Phase::Idle: {
        if (Seconds(phaseNs_) < kIdleSeconds) return;
        const palvestrine::LobbyTab target = Target();
        long x = 0, y = 0;
        if (!bench::TabCentre(view->hitRegions, target, x, y)) return;
        xdo_ = bench::Xdo({"mousemove", "--window", bench::WindowId(), std::to_string(x), std::to_string(y)});
        return Next(Phase::Rest);
      }
      case Phase::Rest:
        if (!bench::Ready(xdo_) || Seconds(phaseNs_) < kRestSeconds) return;
        if (xdo_.get() != 0) return Fail("xdotool could not move the pointer");
        // Every turn from here on counts: the click may reach the program
        // before xdotool has ended.
        visits_.push_back({Name(Target()), {}, 0});
        xdo_ = bench::Xdo({"click", "1"});
        counting_ = true;
        return Next(Phase::Click);
      case Phase::Click:
        if (!bench::Ready(xdo_)) return;
        if (xdo_.get() != 0) return Fail("xdotool could not click");
        return Next(Phase::Clicked);
      case Phase::Clicked:
        // The turn that just ended took the click and drew the page.
        if (window->activeTab != Target()) return;
        visits_.back().shownTurn = visits_.back().turnsMs.size();
        after_ = 0;
        return Next(Phase::Shown);
      case Phase::Shown:
        if (++after_ <= kTurnsAfter) return;
        counting_ = false;
        if (++visit_ == targets_.size()) {
          done = true;
          g_core->running = false;
          return;
        }
        return Next(Phase::Idle);
    }
  }

  // Counts the turn that just ended; with the trace on, says when it began
  // and ended (CLOCK_MONOTONIC seconds, as `perf record -k CLOCK_MONOTONIC`
  // stamps).
  void Count(double turnMs) {
    visits_.back().turnsMs.push_back(turnMs);
    if (trace_)
      std::fprintf(stderr, "%s turn %zu cpu %.1f from %.6f to %.6f faults %ld\n", visits_.back().name.c_str(),
                   visits_.back().turnsMs.size(), turnMs, static_cast<double>(lastTurnBeganNs_) / 1e9,
                   static_cast<double>(turnBeganNs_) / 1e9, lastFaults_);
  }

  palvestrine::LobbyTab Target() const { return targets_[visit_]; }
  std::string Name(palvestrine::LobbyTab tab) const {
    const bool again = std::count(targets_.begin(), targets_.begin() + static_cast<std::ptrdiff_t>(visit_), tab) > 0;
    return std::string(bench::PageName(tab)) + (again ? " again" : "");
  }

  static bool Joined(PalvestrineWindow& window) {
    const palvestrine::LobbyChannel* main = window.client.lobbyState.FindChannel("main");
    return main && main->joined;
  }

  void Fail(const char* why) {
    error = why;
    g_core->running = false;
  }

  void Next(Phase next) {
    phase_ = next;
    phaseNs_ = MonotonicNs();
  }

  // The page, the Login page, the page again.
  const std::array<palvestrine::LobbyTab, 3> targets_;
  size_t battles_;
  std::vector<Visit> visits_;
  Phase phase_ = Phase::Login;
  int64_t phaseNs_ = MonotonicNs();
  size_t visit_ = 0;
  int after_ = 0;
  bool counting_ = false;
  std::future<int> xdo_;
  double turnStart_ = bench::ThreadCpuSeconds();
  int64_t turnBeganNs_ = MonotonicNs();
  long faults_ = 0;
  long lastFaults_ = 0;
  int64_t lastTurnBeganNs_ = turnBeganNs_;
  const bool trace_ = !EnvironmentValueOr("PAGE_VISIT_TRACE", "").empty();
};

VisitApp* g_app = nullptr;
palvestrine::LobbyTab g_page = palvestrine::LobbyTab::Battles;
size_t g_battles = 0;

AppBase* CreateVisitApp(const AppContext& context) {
  g_app = new VisitApp(context, g_page, g_battles);
  return g_app;
}

void BM_FirstPageVisit(benchmark::State& state, palvestrine::LobbyTab page) {
  for (auto _ : state) {
    const std::string loadBefore = bench::LoadAverage();
    std::string floorError;
    double floorMainMs = 0.0;
    if (bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, floorError, CoreSDL::kDepthBits, CoreSDL::kStencilBits, 240,
                                  nullptr, &floorMainMs) < 0) {
      state.SkipWithError(floorError.c_str());
      break;
    }
    bench::PrepareHome();
    test::FakeLobbyServer server;
    g_page = page;
    g_battles = static_cast<size_t>(state.range(0));
    bench::ServeBattles(server, static_cast<int>(state.range(0)), kChatLines);
    std::vector<Visit> visits;
    std::string error;
    const auto keep = [&] {
      visits = g_app->Visits();
      error = g_app->done ? "" : (g_app->error.empty() ? "stopped early" : g_app->error);
    };
    if (!bench::RunProgram(state, &CreateVisitApp, {}, keep)) break;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::printf(
        "%s page, %lld battles, %d lines in #main; floor: %.2f ms of main-thread CPU per frame (%dx%d at %.0f); load "
        "average %s at the start, %s "
        "at the end\n",
        bench::PageName(page), static_cast<long long>(state.range(0)), kChatLines, floorMainMs, kWidth, kHeight, kRate,
        loadBefore.c_str(), bench::LoadAverage().c_str());
    std::printf("%-14s %8s %8s %8s %8s %6s %10s\n", "visit", "max_ms", "max_turn", "shown_at", "over50", "turns",
                "max/floor");
    for (const Visit& visit : visits) {
      const double max = visit.turnsMs.empty() ? 0.0 : *std::max_element(visit.turnsMs.begin(), visit.turnsMs.end());
      const size_t maxTurn =
          static_cast<size_t>(std::max_element(visit.turnsMs.begin(), visit.turnsMs.end()) - visit.turnsMs.begin()) + 1;
      const int above = static_cast<int>(
          std::count_if(visit.turnsMs.begin(), visit.turnsMs.end(), [](double ms) { return ms > kGoalMs; }));
      std::printf("%-14s %8.1f %8zu %8zu %8d %6zu %10.1f\n", visit.name.c_str(), max, maxTurn, visit.shownTurn, above,
                  visit.turnsMs.size(), floorMainMs > 0 ? max / floorMainMs : 0.0);
      if (&visit == &visits.front()) {
        state.counters["first_visit_max_ms"] = max;
        state.counters["first_visit_over_50ms"] = above;
      }
    }
    state.counters["floor_main_ms"] = floorMainMs;
  }
}
BENCHMARK_CAPTURE(BM_FirstPageVisit, Battles, palvestrine::LobbyTab::Battles)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPageVisit, Chat, palvestrine::LobbyTab::Chat)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstPageVisit, Log, palvestrine::LobbyTab::Log)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
