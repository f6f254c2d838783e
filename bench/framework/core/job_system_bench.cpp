// The job system's round trip: 100,000 small jobs, each posting its result
// back as a main-thread callback, which the "main thread" runs in batches of
// at most 128 as the frame loop does.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "framework/core/job_system.h"

namespace {

constexpr uint64_t kJobs = 100000;

void BM_JobRoundTrip100k(benchmark::State& state) {
  JobSystem pool;
  pool.Start(static_cast<int>(state.range(0)));
  state.counters["workers"] = static_cast<double>(pool.GetWorkerCount());
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint64_t i = 0; i < kJobs; ++i)
      pool.Submit([&pool, &sum, i] { pool.PostToMainThread([&sum, i] { sum += i; }); }, "bench");
    uint64_t done = 0;
    while (done < kJobs) done += pool.RunMainThreadCallbacks(128);
    benchmark::DoNotOptimize(sum);
  }
  pool.Stop(false);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kJobs));
}

}  // namespace

// 0: the default worker count of this machine.
BENCHMARK(BM_JobRoundTrip100k)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->ArgName("workers")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
