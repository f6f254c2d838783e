// Keys another client queued for the window while its loop was held (10,000
// and 40,000 presses with their releases), read a turn at a time by the
// window host's event pump, with the backlog handed to SDL a slice per turn
// (held) and without (sdl_whole: SDL reads the X connection's whole queue in
// one turn, as before). Reports the longest turn in wall-clock time and in
// this thread's CPU time (a loaded machine's preemption shows in the former
// only), the first turn (which reads
// what waits on the connection), the turns, and the keys that arrived (SDL's
// own queue drops what is past 65,535 events).
// Run under a display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench/core_input_backlog_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "bench/support/cpu_time.h"
#include "bench/support/home.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "framework/core/paths.h"

// Last: Xlib's macros would break the headers above.
#include "tests/support/x_key_sender.h"

namespace {

using Clock = std::chrono::steady_clock;

// What one drain of the backlog took.
struct Drain {
  double longestMs = 0, longestCpuMs = 0, firstMs = 0, turns = 0, keysArrived = 0;
};

// Turns until every key arrived, or no turn brought one for a second (lost).
Drain DrainKeys(CoreSDL& sdl, const size_t& letters, size_t keys) {
  Drain drain;
  auto lastArrival = Clock::now();
  while (letters < keys && Clock::now() - lastArrival < std::chrono::seconds(1)) {
    const size_t before = letters;
    const double startCpu = bench::ThreadCpuSeconds();
    const auto start = Clock::now();
    sdl.PumpEvents();
    const auto end = Clock::now();
    drain.longestCpuMs = std::max(drain.longestCpuMs, (bench::ThreadCpuSeconds() - startCpu) * 1000.0);
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    if (drain.turns == 0) drain.firstMs = ms;
    drain.longestMs = std::max(drain.longestMs, ms);
    ++drain.turns;
    if (letters > before) lastArrival = end;
  }
  drain.keysArrived = static_cast<double>(letters);
  return drain;
}

void QueuedKeys(benchmark::State& state, bool held) {
  const auto keys = static_cast<size_t>(state.range(0));
  bench::PrepareHome();
  // The host's log and settings go to the private home, not the checkout.
  const std::string home = EnvironmentValueOr("HOME", "");
  const char* argv[] = {"core_input_backlog_bench", "--window-size", "400x300"};
  Paths::SetCreateDirectories(false);
  Paths::SetBaseDirs(home, home + "/assets", home + "/local");
  Paths::Init(3, argv);
  Core core;
  g_core = &core;
  Drain drain;
  for (auto _ : state) {
    state.PauseTiming();
    auto sdl = std::make_unique<CoreSDL>();
    if (!sdl->Init()) {
      state.SkipWithError("no window (needs an X display)");
      break;
    }
    if (!held) sdl->inputBacklog.Detach();
    for (int i = 0; i < 5; ++i) sdl->PumpEvents();
    size_t letters = 0;
    sdl->hooks.text = [&](const char*) { ++letters; };
    test::XKeySender sender(sdl->window);
    sender.Type(static_cast<int>(keys));
    state.ResumeTiming();
    drain = DrainKeys(*sdl, letters, keys);
    state.PauseTiming();
    sdl->Destroy();
    state.ResumeTiming();
  }
  g_core = nullptr;
  state.counters["longest_turn_ms"] = drain.longestMs;
  state.counters["first_turn_ms"] = drain.firstMs;
  state.counters["longest_turn_cpu_ms"] = drain.longestCpuMs;
  state.counters["turns"] = drain.turns;
  state.counters["keys_arrived"] = drain.keysArrived;
}

void BM_QueuedKeysHeld(benchmark::State& state) { QueuedKeys(state, true); }
void BM_QueuedKeysSdlWhole(benchmark::State& state) { QueuedKeys(state, false); }

BENCHMARK(BM_QueuedKeysHeld)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueuedKeysSdlWhole)->Arg(10000)->Arg(40000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
