// What one battle line costs the lobby window when a server sends 20,000 of
// a kind (new battles, closes, updates, script tags with new keys): each
// should cost about the same however many battles are listed. Reports the
// mean per line (this thread's CPU time).

#include <benchmark/benchmark.h>

#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/lobby_bench_support.h"
#include "bench/support/cpu_time.h"
#include "tests/support/battle_line_flood.h"

namespace {

void BM_BattleLines(benchmark::State& state, size_t kind) {
  bench::PrepareHome();
  const test::BattleLineFlood flood = test::BattleLineFloods(20000)[kind];
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<PalvestrineWindow>(1);
    window->SetClock([] { return 1000.0; });
    for (const std::string& line : flood.setup) window->Run([&] { return window->client.HandleServerLine(line); });
    window->client.room.Enter(flood.joinedBattle);
    state.ResumeTiming();
    const double start = bench::ThreadCpuSeconds();
    for (const std::string& line : flood.lines) window->Run([&] { return window->client.HandleServerLine(line); });
    const double spent = bench::ThreadCpuSeconds() - start;
    state.counters["us_per_line"] = spent * 1e6 / static_cast<double>(flood.lines.size());
    state.counters["total_s"] = spent;
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(BM_BattleLines, BATTLEOPENED, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BattleLines, BATTLECLOSED, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BattleLines, UPDATEBATTLEINFO, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_BattleLines, SETSCRIPTTAGS, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
