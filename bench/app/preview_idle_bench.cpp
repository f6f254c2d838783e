// What a map preview on screen costs while nothing changes: the real program
// at 1600x900 and rate 120, logged in to the tests' scripted lobby server,
// on the Battles page with one of two battles selected: one whose map (a
// fixture map of size 2) is local, so the side panel shows its 3D preview,
// and one whose map is missing, so the panel shows a note. The two are
// measured in turn, several rounds, each after its page has settled:
//   idle_cpu      the process's CPU (all threads, the rasteriser's included)
//                 per second of wall clock;
//   drawn/s       frames drawn per second;
//   whole/s       of them, frames drawn whole (not only a changed box);
// and the ratio of the idle CPU with the preview to that without (best
// round of each). Needs an X11 display and the fixture scripts (in
// tests/fixtures of the source tree it was built from):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/preview_idle_bench
// FRAME_COST_IDLE_SECONDS stretches each idle stretch (for a profiler).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/idle_stretch.h"
#include "bench/support/program_run.h"
#include "framework/core/core.h"
#include "framework/core/environment.h"
#include "framework/core/text_and_time.h"
#include "framework/render/rend.h"
#include "lobby/session/password_digest.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPreviewBattle = 7;
constexpr int kNoteBattle = 8;
constexpr int kRounds = 3;
constexpr double kSettleSeconds = 1.0;
constexpr double kStartGuardSeconds = 120.0;

double IdleSeconds() { return bench::IdleSeconds(3.0); }

double Seconds(int64_t fromNs) { return static_cast<double>(MonotonicNs() - fromNs) / 1e9; }

struct Stretch {
  double idleCpu = 0.0;
  double drawnPerSecond = 0.0;
  double wholePerSecond = 0.0;
};

class IdleApp : public MarvolundApp {
 public:
  explicit IdleApp(const AppContext& context) : MarvolundApp(context, false) {}

  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    Rend* rend = g_core ? g_core->rend.get() : nullptr;
    if (!window || !rend || !window->view) return;
    auto* view = static_cast<PalvestrineView*>(window->view);
    switch (phase) {
      case Phase::Login:
        if (Seconds(phaseStartNs) > kStartGuardSeconds) return Fail("no login with both battles listed");
        if (!Listed(*window)) return;
        Next(Phase::Settle);
        Show(*window, *rend);
        return;
      case Phase::Settle: {
        if (Seconds(phaseStartNs) > kStartGuardSeconds) return Fail("the preview never became ready");
        const bool previewCase = stretch % 2 == 0;
        const palvestrine::MapPreview& map = view->mapBox.State().map;
        // The side panel's map box is drawn, with the preview installed.
        const bool boxShown = view->mapBox.State().rect.left < view->mapBox.State().rect.right;
        if (!boxShown || (previewCase && (map.LoadedKey().empty() || map.IsPending()))) {
          settledNs = 0;
          return;
        }
        if (settledNs == 0) settledNs = MonotonicNs();
        if (Seconds(settledNs) < kSettleSeconds) return;
        Next(Phase::Idle);
        return;
      }
      case Phase::Idle: {
        if (Seconds(phaseStartNs) < IdleSeconds()) return;
        const double wall = Seconds(phaseStartNs);
        Stretch s;
        s.idleCpu = (bench::ProcessCpuSeconds() - phaseCpu) / wall;
        s.drawnPerSecond = static_cast<double>(rend->framesDrawn - phaseDrawn) / wall;
        s.wholePerSecond =
            static_cast<double>((rend->framesDrawn - rend->framesPartial) - (phaseDrawn - phasePartial)) / wall;
        (stretch % 2 == 0 ? withPreview : withNote)[stretch / 2] = s;
        if (++stretch == 2 * kRounds) {
          done = true;
          g_core->running = false;
          return;
        }
        Next(Phase::Settle);
        Show(*window, *rend);
        return;
      }
    }
  }

  bool Listed(PalvestrineWindow& window) const {
    bool preview = false;
    bool note = false;
    for (const palvestrine::BattleInfo& b : window.client.lobbyState.battles) {
      preview |= b.id == kPreviewBattle && b.mapLocal;
      note |= b.id == kNoteBattle;
    }
    return preview && note;
  }

  void Show(PalvestrineWindow& window, Rend& rend) {
    window.activeTab = palvestrine::LobbyTab::Battles;
    window.client.battleList.SelectId(stretch % 2 == 0 ? kPreviewBattle : kNoteBattle);
    rend.RequestFrame();
  }

  void Fail(const char* why) {
    error = why;
    g_core->running = false;
  }

  enum class Phase { Login, Settle, Idle };
  void Next(Phase next) {
    phase = next;
    phaseStartNs = MonotonicNs();
    settledNs = 0;
    phaseCpu = bench::ProcessCpuSeconds();
    if (g_core && g_core->rend) {
      phaseDrawn = g_core->rend->framesDrawn;
      phasePartial = g_core->rend->framesPartial;
    }
  }

  Phase phase = Phase::Login;
  int stretch = 0;
  int64_t phaseStartNs = MonotonicNs();
  int64_t settledNs = 0;
  double phaseCpu = 0.0;
  uint64_t phaseDrawn = 0;
  uint64_t phasePartial = 0;
  Stretch withPreview[kRounds];
  Stretch withNote[kRounds];
  bool done = false;
  std::string error;
};

IdleApp* g_app = nullptr;

AppBase* CreateIdleApp(const AppContext& context) {
  g_app = new IdleApp(context);
  return g_app;
}

void BM_IdleWithMapPreview(benchmark::State& state) {
  for (auto _ : state) {
    bench::PrepareHome();
    const fs::path home = EnvironmentValueOr("HOME", "");
    fs::create_directories(home / "content" / "maps");
    fs::copy_file(test::FixtureMap(2, ".sdz"), home / "content" / "maps" / "Map2.sdz",
                  fs::copy_options::overwrite_existing);
    test::WriteFile(EnvironmentValueOr("XDG_CONFIG_HOME", "") + "/Marvolund/marvolund.json",
                    "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
    test::FakeLobbyServer server;
    server.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED bob")
        .SendLine("ADDUSER Host DE 0 1 SPADS")
        .SendLine("ADDUSER Other DE 0 2 SPADS")
        .SendLine("ADDUSER bob DE 0 4 Marvolund")
        .SendLine("BATTLEOPENED 7 0 0 Host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tMap2 1.0\tLake view\tVelmarch 1.4")
        .SendLine("BATTLEOPENED 8 0 0 Other 10.0.0.6 8452 16 0 0 -99 recoil\t105.1\tFar Away\tNo map\tVelmarch 1.4")
        .SendLine("LOGININFOEND");
    server.Reply("JOIN", {"JOIN main", "CLIENTS main bob"});
    ::setenv("PALVESTRINE_HOST", "127.0.0.1", 1);
    ::setenv("PALVESTRINE_PORT", std::to_string(server.port()).c_str(), 1);
    ::setenv("SPRING_CONTENT_PATH", (home / "content").c_str(), 1);
    const auto report = [&state] {
      if (!g_app->done) {
        state.SkipWithError(g_app->error.empty() ? "stopped early" : g_app->error.c_str());
        return;
      }
      std::printf("%-8s %-8s %10s %10s %10s\n", "round", "map", "idle_cpu", "drawn/s", "whole/s");
      Stretch best[2] = {{1e9, 0, 0}, {1e9, 0, 0}};
      for (int r = 0; r < kRounds; ++r) {
        for (int c = 0; c < 2; ++c) {
          const Stretch& s = c == 0 ? g_app->withPreview[r] : g_app->withNote[r];
          std::printf("%-8d %-8s %9.1f%% %10.1f %10.1f\n", r + 1, c == 0 ? "preview" : "missing", s.idleCpu * 100.0,
                      s.drawnPerSecond, s.wholePerSecond);
          if (s.idleCpu < best[c].idleCpu) best[c] = s;
        }
      }
      const double ratio = best[1].idleCpu > 0 ? best[0].idleCpu / best[1].idleCpu : 0.0;
      std::printf("best idle_cpu: preview %.1f%%, missing map %.1f%%, ratio %.2f (goal at most 1.5)\n",
                  best[0].idleCpu * 100.0, best[1].idleCpu * 100.0, ratio);
      state.counters["preview_idle_pct"] = best[0].idleCpu * 100.0;
      state.counters["missing_idle_pct"] = best[1].idleCpu * 100.0;
      state.counters["ratio"] = ratio;
      state.counters["preview_drawn_per_s"] = best[0].drawnPerSecond;
      state.counters["preview_whole_per_s"] = best[0].wholePerSecond;
    };
    if (!bench::RunProgram(state, &CreateIdleApp, {}, report)) break;
  }
}
BENCHMARK(BM_IdleWithMapPreview)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
