// 100,000 log entries written by 4 threads at once, into the history and the
// session log file.

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "framework/core/log.h"

namespace {

constexpr int kThreads = 4;
// Keep this a multiple of kThreads: each writer logs 100,000 / 4 = 25,000 entries, and a remainder
// would go unwritten yet still count as items processed.
constexpr int kEntries = 100000;

void BM_Log100kEntriesFrom4Threads(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "marvolund-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so from here folder names the directory it made.
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  Log::Init(folder, 4096);
  const bool formatted = state.range(0) != 0;
  for (auto _ : state) {
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([t, formatted] {
        for (int i = 0; i < kEntries / kThreads; ++i) {
          if (formatted)
            Log::WriteF(Log::Level::Info, "Networking", "writer %d entry %d of the benchmark", t, i);
          else
            Log::Info("Networking", "a fixed message of about forty characters");
        }
      });
    for (auto& w : writers) w.join();
    // Inside the timed loop, so each pass pays for the flush as well as for starting and joining
    // the threads.
    Log::Flush();
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
  Log::Shutdown();
  std::filesystem::remove_all(folder);
}

}  // namespace

// Measured in real time because the writers do the logging while the benchmark's own thread mostly
// waits in join.
BENCHMARK(BM_Log100kEntriesFrom4Threads)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("printf")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
