// The main loop's turns that follow a player's input, as the player feels
// them: the real program at 1600x900 and rate 120, logged in to the tests'
// scripted lobby server, driven through its window's own event pump. Two
// scenes, each measured from the turn that took the input:
//   click   on the Battles page, a click on a battle's row (its place read
//           from the view's own layout) sent through the X server with
//           xdotool after the pointer came to rest on it. The battles' maps
//           are fixture maps of size 8, 16 and 2, local, then a battle whose
//           map is missing, then the first again (its preview cached).
//           Measured until the preview is drawn (or, without one, the
//           selection shown) and kTurnsAfter more turns;
//   chat    on the Chat page in #main, after an idle stretch (5 s;
//           FRAME_COST_IDLE_SECONDS changes it), the server says lines in
//           #main, one every 40 ms for 2 s. Measured until kTurnsAfter turns
//           after the last line was shown.
// Per input it reports the main thread's CPU per turn (the application's
// update, the events, the frame, all that the turn ran): the longest turn,
// the median and 90th percentile, the turns over 50 ms and the turns counted;
// the longest turn's ratio to the floor's (a bare SDL2 + GL clear-and-swap
// loop at the same size and rate, measured in the same run: its main thread's
// CPU per frame); and the machine's load average at the start and the end.
// Needs an X11 display, xdotool and the fixture scripts of tests/fixtures
// (the source tree named in MARVOLUND_SOURCE_DIR), from the source tree:
//   MARVOLUND_SOURCE_DIR=$PWD xvfb-run -a -s "-noreset -screen 0 1920x1080x24"
//     build/bench/bench/input_turn_bench
// INPUT_TURN_TRACE=1 prints every counted turn with the moment it ended
// (CLOCK_MONOTONIC seconds, as `perf record -k CLOCK_MONOTONIC` stamps).

#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/fixture_map_battles.h"
#include "bench/support/floor_loop.h"
#include "bench/support/idle_stretch.h"
#include "bench/support/load_average.h"
#include "bench/support/program_run.h"
#include "bench/support/xdotool.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"
#include "lobby/mappreview/map_preview.h"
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
constexpr double kRestSeconds = 0.5;
constexpr int kTurnsAfter = 5;
constexpr int kMissingMapBattle = 1;
constexpr int kChatRounds = 3;
constexpr int kChatLines = 50;
constexpr auto kChatLineGap = std::chrono::milliseconds(40);
constexpr double kGoalMs = 50.0;

double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

struct Input {
  std::string name;
  std::vector<double> turnsMs;  // the main thread's CPU of each counted turn
};

class TurnApp : public MarvolundApp {
 public:
  TurnApp(const AppContext& context, std::vector<int> battles, test::FakeLobbyServer& server)
      : MarvolundApp(context, false), battles_(std::move(battles)), server_(server) {}

  void Update(double seconds) override {
    // The turn that ended here: from the last Update's start to this one's.
    const double now = bench::ThreadCpuSeconds();
    const double turnMs = (now - turnStart_) * 1e3;
    turnStart_ = now;
    lastTurnMs_ = turnMs;
    if (counting_ && !inputs_.empty()) {
      inputs_.back().turnsMs.push_back(turnMs);
      if (trace_)
        std::fprintf(stderr, "%s turn %zu cpu %.1f ended %.6f\n", inputs_.back().name.c_str(),
                     inputs_.back().turnsMs.size(), turnMs, static_cast<double>(MonotonicNs()) / 1e9);
    }
    MarvolundApp::Update(seconds);
    Step();
  }

  const std::vector<Input>& Inputs() const { return inputs_; }
  bool done = false;
  std::string error;

 private:
  enum class Phase { Login, ToBattles, Point, Rest, Click, Clicked, ToChat, Idle, Flow };

  void Step() {
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    if (Seconds(phaseNs_) > kGuardSeconds) return Fail("an input's turns never settled");
    switch (phase_) {
      case Phase::Login:
        if (!Listed(*window) || !Joined(*window)) return;
        window->activeTab = palvestrine::LobbyTab::Battles;
        rend->RequestFrame();
        return Next(Phase::ToBattles);
      case Phase::ToBattles:
        if (Seconds(phaseNs_) < kRestSeconds) return;
        return Next(Phase::Point);
      case Phase::Point: {
        if (show_ == battles_.size()) {
          window->activeTab = palvestrine::LobbyTab::Chat;
          window->client.lobbyState.currentChannel = "main";
          rend->RequestFrame();
          return Next(Phase::ToChat);
        }
        long x = 0, y = 0;
        if (!RowCentre(*view, battles_[show_], x, y)) return;
        xdo_ = bench::Xdo({"mousemove", "--window", bench::WindowId(), std::to_string(x), std::to_string(y)});
        return Next(Phase::Rest);
      }
      case Phase::Rest:
        if (!bench::Ready(xdo_) || Seconds(phaseNs_) < kRestSeconds) return;
        if (xdo_.get() != 0) return Fail("xdotool could not move the pointer");
        inputs_.push_back({"click " + Label(battles_[show_]), {}});
        xdo_ = bench::Xdo({"click", "1"});
        return Next(Phase::Click);
      case Phase::Click:
        // Counted from the turn that ended here: the click may have reached
        // the X server before its pump.
        if (!bench::Ready(xdo_)) return;
        if (xdo_.get() != 0) return Fail("xdotool could not click");
        inputs_.back().turnsMs.push_back(lastTurnMs_);
        counting_ = true;
        after_ = -1;
        return Next(Phase::Clicked);
      case Phase::Clicked: {
        const palvestrine::BattleInfo* battle = window->client.battleList.At(window->client.battleList.selected);
        if (!battle || battle->id != battles_[show_]) return;
        const palvestrine::MapPreview& map = view->mapBox.State().map;
        const bool shown = !battle->mapLocal || (map.LoadedKey() == palvestrine::MapPreviewRequestKey(*battle) &&
                                                 !map.IsPending() && map.Viewer().keptPicture.held);
        if (after_ < 0 && shown) after_ = 0;
        if (after_ < 0 || ++after_ <= kTurnsAfter) return;
        counting_ = false;
        ++show_;
        return Next(Phase::Point);
      }
      case Phase::ToChat:
        if (Seconds(phaseNs_) < kRestSeconds) return;
        return Next(Phase::Idle);
      case Phase::Idle:
        if (Seconds(phaseNs_) < bench::IdleSeconds(5.0)) return;
        inputs_.push_back({"chat " + std::to_string(round_ + 1), {}});
        appendedAtStart_ = Appended(*window);
        flow_ = std::async(std::launch::async, [this] { Say(); });
        counting_ = true;
        after_ = -1;
        return Next(Phase::Flow);
      case Phase::Flow:
        if (after_ < 0 && bench::Ready(flow_) && Appended(*window) >= appendedAtStart_ + kChatLines) after_ = 0;
        if (after_ < 0 || ++after_ <= kTurnsAfter) return;
        counting_ = false;
        if (++round_ == kChatRounds) {
          done = true;
          g_core->running = false;
          return;
        }
        return Next(Phase::Idle);
    }
  }

  // Lines in #main from another user, paced as a lively channel.
  void Say() {
    for (int i = 0; i < kChatLines; ++i) {
      server_.Push("SAID main Other line " + std::to_string(i) + " of a conversation that picks up again\n");
      std::this_thread::sleep_for(kChatLineGap);
    }
  }

  static uint64_t Appended(PalvestrineWindow& window) {
    for (const palvestrine::LobbyChannel& c : window.client.lobbyState.channels)
      if (c.name == "main") return c.messages.Appended();
    return 0;
  }

  static std::string Label(int battle) {
    return battle == kMissingMapBattle ? "missing" : "map" + std::to_string(battle);
  }

  // The centre of the battle's row in window pixels, from the last frame's layout.
  static bool RowCentre(PalvestrineView& view, int battle, long& x, long& y) {
    for (const palvestrine::ViewHitRegion& r : view.hitRegions) {
      if (r.action != "SelectBattleRow" || r.arg != battle) continue;
      bench::RegionCentre(r, x, y);
      return true;
    }
    return false;
  }

  bool Listed(PalvestrineWindow& window) const {
    size_t found = 0;
    for (const int id : battles_)
      for (const palvestrine::BattleInfo& b : window.client.lobbyState.battles)
        if (b.id == id && (b.mapLocal || id == kMissingMapBattle)) {
          ++found;
          break;
        }
    return found == battles_.size();
  }

  static bool Joined(PalvestrineWindow& window) {
    for (const palvestrine::LobbyChannel& c : window.client.lobbyState.channels)
      if (c.name == "main" && c.joined) return true;
    return false;
  }

  void Fail(const char* why) {
    error = why;
    g_core->running = false;
  }

  void Next(Phase next) {
    phase_ = next;
    phaseNs_ = MonotonicNs();
  }

  std::vector<int> battles_;
  test::FakeLobbyServer& server_;
  std::vector<Input> inputs_;
  Phase phase_ = Phase::Login;
  int64_t phaseNs_ = MonotonicNs();
  size_t show_ = 0;
  int round_ = 0;
  int after_ = -1;
  bool counting_ = false;
  uint64_t appendedAtStart_ = 0;
  std::future<int> xdo_;
  std::future<void> flow_;
  double turnStart_ = bench::ThreadCpuSeconds();
  double lastTurnMs_ = 0.0;
  const bool trace_ = !EnvironmentValueOr("INPUT_TURN_TRACE", "").empty();
};

TurnApp* g_app = nullptr;
test::FakeLobbyServer* g_server = nullptr;
std::vector<int> g_battles;

AppBase* CreateTurnApp(const AppContext& context) {
  g_app = new TurnApp(context, g_battles, *g_server);
  return g_app;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

void BM_TurnsAfterInput(benchmark::State& state) {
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
    g_server = &server;
    // Battle ids are the map sizes; the first listed has no local map.
    g_battles = {8, 16, 2, kMissingMapBattle, 8};
    bench::ServeFixtureMapBattles(server, "bob Other");
    std::vector<Input> inputs;
    std::string error;
    const auto keep = [&] {
      inputs = g_app->Inputs();
      error = g_app->done ? "" : (g_app->error.empty() ? "stopped early" : g_app->error);
    };
    if (!bench::RunProgram(state, &CreateTurnApp, {}, keep)) break;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::printf(
        "floor: %.2f ms of main-thread CPU per frame (%dx%d at %.0f); load average %s at the start, %s at "
        "the end\n",
        floorMainMs, kWidth, kHeight, kRate, loadBefore.c_str(), bench::LoadAverage().c_str());
    std::printf("%-12s %8s %8s %8s %8s %6s %10s\n", "input", "max_ms", "p50_ms", "p90_ms", "over50", "turns",
                "max/floor");
    double worst = 0.0;
    int over = 0;
    for (const Input& input : inputs) {
      const double max = Percentile(input.turnsMs, 1.0);
      const int above = static_cast<int>(
          std::count_if(input.turnsMs.begin(), input.turnsMs.end(), [](double ms) { return ms > kGoalMs; }));
      std::printf("%-12s %8.1f %8.1f %8.1f %8d %6zu %10.1f\n", input.name.c_str(), max, Percentile(input.turnsMs, 0.5),
                  Percentile(input.turnsMs, 0.9), above, input.turnsMs.size(),
                  floorMainMs > 0 ? max / floorMainMs : 0.0);
      worst = std::max(worst, max);
      over += above;
    }
    state.counters["worst_turn_ms"] = worst;
    state.counters["turns_over_50ms"] = over;
    state.counters["floor_main_ms"] = floorMainMs;
  }
}
BENCHMARK(BM_TurnsAfterInput)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
