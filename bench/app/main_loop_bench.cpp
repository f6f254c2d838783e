// The idle cost of the main loop: the real program's start-up, then 1,000
// frames at rate 120 with an empty client area. Run under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/main_loop_bench
// Reports the whole process's CPU time (user + system, all threads) per second
// of wall time, and how far each frame's period strays from 1/120 s.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/marvolund_app.h"
#include "app/startup.h"
#include "framework/core/core.h"
#include "framework/core/text_and_time.h"

namespace {

constexpr int kFrames = 1000;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The application as the program has it, with a stopwatch on every frame.
class TimedApp : public MarvolundApp {
 public:
  explicit TimedApp(const AppContext& context) : MarvolundApp(context, false) {}
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    frameStarts.push_back(MonotonicNs());
    if (frameStarts.size() == 1) cpuAtFirstFrame = CpuSeconds();
    if (frameStarts.size() == static_cast<size_t>(kFrames) + 1) {
      cpuAtLastFrame = CpuSeconds();
      if (g_core) g_core->running = false;
    }
  }
  std::vector<int64_t> frameStarts;
  double cpuAtFirstFrame = 0.0;
  double cpuAtLastFrame = 0.0;
};

TimedApp* g_app = nullptr;

AppBase* CreateTimedApp(const AppContext& context) {
  g_app = new TimedApp(context);
  return g_app;
}

void BM_IdleMainLoopAt120(benchmark::State& state) {
  const std::filesystem::path home = std::filesystem::temp_directory_path() / "marvolund-main-loop-bench";
  std::filesystem::remove_all(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  // The lobby window refreshes the map mirror at start: nothing listens here.
  ::setenv("SPRING_MAP_MIRROR_URL", "http://127.0.0.1:1/maps", 1);
  for (auto _ : state) {
    const char* argv[] = {"marvolund", nullptr};
    SetUpFolders(1, argv);
    g_core = new Core();
    g_core->createApp = &CreateTimedApp;
    if (!g_core->Init()) {
      state.SkipWithError("start-up failed (is there a display?)");
      delete g_core;
      g_core = nullptr;
      break;
    }
    g_core->MainLoop();
    const std::vector<int64_t> starts = g_app->frameStarts;
    const double cpu = g_app->cpuAtLastFrame - g_app->cpuAtFirstFrame;
    g_core->Destroy();
    delete g_core;
    g_core = nullptr;

    const double wall = static_cast<double>(starts.back() - starts.front()) / 1e9;
    std::vector<double> deviationsUs;
    for (size_t k = 1; k < starts.size(); ++k)
      deviationsUs.push_back(std::fabs(static_cast<double>(starts[k] - starts[k - 1]) / 1e3 - 1e6 / 120.0));
    std::sort(deviationsUs.begin(), deviationsUs.end());
    state.counters["frames"] = static_cast<double>(deviationsUs.size());
    state.counters["cpu_per_wall"] = cpu / wall;
    state.counters["fps"] = static_cast<double>(deviationsUs.size()) / wall;
    state.counters["median_dev_us"] = deviationsUs[deviationsUs.size() / 2];
    state.counters["p99_dev_us"] = deviationsUs[deviationsUs.size() * 99 / 100];
    state.counters["worst_dev_us"] = deviationsUs.back();
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_IdleMainLoopAt120)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
