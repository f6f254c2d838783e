// The idle cost of the main loop: the real program's start-up, then 1,000
// frames at rate 120 with an empty client area. Run under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/main_loop_bench
// Reports the whole process's CPU time (user + system, all threads) per second
// of wall time, and how far each frame's period strays from 1/120 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/marvolund_app.h"
#include "bench/support/cpu_time.h"
#include "bench/support/program_run.h"
#include "framework/core/core.h"
#include "framework/core/text_and_time.h"

namespace {

constexpr int kFrames = 1000;

// The application as the program has it, with a stopwatch on every frame.
class TimedApp : public MarvolundApp {
 public:
  explicit TimedApp(const AppContext& context) : MarvolundApp(context, false) {}
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    frameStarts.push_back(MonotonicNs());
    if (frameStarts.size() == 1) cpuAtFirstFrame = bench::ProcessCpuSeconds();
    if (frameStarts.size() == static_cast<size_t>(kFrames) + 1) {
      cpuAtLastFrame = bench::ProcessCpuSeconds();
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
  for (auto _ : state) {
    std::vector<int64_t> starts;
    double cpu = 0.0;
    const auto collect = [&] {
      starts = g_app->frameStarts;
      cpu = g_app->cpuAtLastFrame - g_app->cpuAtFirstFrame;
    };
    if (!bench::RunProgram(state, &CreateTimedApp, {}, collect)) break;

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
}
BENCHMARK(BM_IdleMainLoopAt120)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
