// A flood of 100 MB of every command word the server sends, four ways each
// (the same line again, a new name or number on every line, every field at
// its bound, the player's own name), made from the catalogue's rows and fed to
// the lobby window with its per-frame work. Reports per row the heap kept per
// 100 MB received (goal: at most 50 MB), the CPU time of the last tenth of the
// lines over the first tenth (goal: at most 2), the files written after the
// first turn (goal: none; a setting a line stores may be saved once) and the
// longest turn: a batch of lines as the event pump takes them, with the
// frame's work after it (goal: under 100 ms of this thread's CPU time; the
// wall clock's is given beside it). A row missing a goal says so in
// its label. --benchmark_filter=WORD picks rows; MARVOLUND_FLOOD_MB sets
// another volume (the figures are still given per 100 MB).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "app/lobby_view/battle_list_order.h"
#include "app/lobby_view/chat_lists.h"
#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/lobby_bench_support.h"
#include "bench/support/cpu_time.h"
#include "lobby/client/server_commands.h"
#include "tests/support/server_command_flood.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

// What the event pump takes at once (LobbyClient::kEventBatch, kEventBatchBytes).
constexpr size_t kBatchLines = palvestrine::LobbyClient::kEventBatch;
constexpr size_t kBatchBytes = palvestrine::LobbyClient::kEventBatchBytes;

void BM_Flood(benchmark::State& state, const palvestrine::ServerCommand* row, test::FloodKind kind) {
  bench::PrepareHome();
  const char* megabytes = std::getenv("MARVOLUND_FLOOD_MB");
  const size_t volume = static_cast<size_t>(megabytes ? std::max(1, std::atoi(megabytes)) : state.range(0)) << 20;
  const char* home = std::getenv("HOME");
  for (auto _ : state) {
    auto window = std::make_unique<PalvestrineWindow>(1);
    window->SetClock([] { return 1000.0; });
    window->client.settings.username = "bob";
    window->client.lobbyState.connected = true;
    const auto feed = [&](const std::string& line) {
      window->Run([&] { return window->client.HandleServerLine(line); });
    };
    for (const std::string& line : test::FloodScene()) feed(line);
    palvestrine::BattleListOrder order;
    size_t shown = 0;
    const auto frame = [&] {
      window->Tick();
      shown += order.Of(window->client.battleList, false, false, 0).size();
      shown += palvestrine::LayoutChatTargetLists(window->client.lobbyState, 0.0, -100.0, 1.0, 0.5).lines.size();
    };
    frame();
    // Taken after the first turn: a setting a line stores may be saved once.
    std::map<std::string, std::string> files;
    bool filesTaken = false;
    const long long heapBase = bench::g_heapBytes.load();
    bench::g_heapPeak = heapBase;

    size_t received = 0;
    size_t lines = 0;
    double longestTurnMs = 0;
    double longestTurnCpuMs = 0;
    double tenthCpu[10] = {};
    const double begin = bench::ThreadCpuSeconds();
    double tenthStart = begin;
    int tenth = 0;
    while (received < volume) {
      const auto turnStart = Clock::now();
      const double turnCpuStart = bench::ThreadCpuSeconds();
      size_t batchBytes = 0;
      for (size_t n = 0; n < kBatchLines && batchBytes < kBatchBytes && received < volume; ++n) {
        const std::string line = test::FloodLine(*row, kind, lines++);
        batchBytes += line.size();
        received += line.size();
        feed(line);
      }
      frame();
      if (!std::exchange(filesTaken, true)) files = test::FilesUnder(home);
      longestTurnMs =
          std::max(longestTurnMs, std::chrono::duration<double, std::milli>(Clock::now() - turnStart).count());
      longestTurnCpuMs = std::max(longestTurnCpuMs, (bench::ThreadCpuSeconds() - turnCpuStart) * 1e3);
      // The CPU time of each tenth of the volume.
      while (tenth < 10 && received >= volume / 10 * static_cast<size_t>(tenth + 1)) {
        const double now = bench::ThreadCpuSeconds();
        tenthCpu[tenth++] = now - tenthStart;
        tenthStart = now;
      }
    }
    const double seconds = bench::ThreadCpuSeconds() - begin;
    const double grownMiB = static_cast<double>(bench::g_heapBytes.load() - heapBase) / kMiB;
    const double peakMiB = static_cast<double>(bench::g_heapPeak.load() - heapBase) / kMiB;
    const double per100MB = grownMiB * (100.0 * kMiB) / static_cast<double>(received);
    const double lastOverFirst = tenthCpu[9] / std::max(tenthCpu[0], 1e-6);
    const auto after = test::FilesUnder(home);
    size_t written = 0;
    for (const auto& [path, stamp] : after) {
      const auto found = files.find(path);
      if (found == files.end() || found->second != stamp) ++written;
    }
    for (const auto& [path, stamp] : files) written += after.count(path) ? 0 : 1;

    state.counters["MB_received"] = static_cast<double>(received) / kMiB;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["cpu_s"] = seconds;
    state.counters["heap_MiB_per_100MB"] = per100MB;
    state.counters["heap_peak_MiB"] = peakMiB;
    state.counters["last_over_first_tenth"] = lastOverFirst;
    state.counters["files_written"] = static_cast<double>(written);
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["longest_turn_cpu_ms"] = longestTurnCpuMs;
    std::string failed;
    if (per100MB > 50.0) failed += " heap";
    if (lastOverFirst > 2.0) failed += " cost";
    if (written > 0) failed += " files";
    // This thread's CPU time: a loaded machine stretches the wall clock's.
    if (longestTurnCpuMs >= 100.0) failed += " turn";
    state.SetLabel(failed.empty() ? "goals met" : "MISSED:" + failed);
    benchmark::DoNotOptimize(shown);
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}

// One benchmark per row and kind, registered before main runs.
const bool registered = [] {
  for (const palvestrine::ServerCommand& row : palvestrine::ServerCommands()) {
    for (test::FloodKind kind : test::kFloodKinds) {
      benchmark::RegisterBenchmark(
          (std::string("ServerCommandFlood/") + row.word + "/" + test::FloodKindName(kind)).c_str(), BM_Flood, &row,
          kind)
          ->Arg(100)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  return true;
}();

}  // namespace
