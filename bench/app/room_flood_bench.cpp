// A hostile server's flood of the room lines that name ever new users or
// ally teams, and of the lines that store a setting, through the lobby
// window's dispatcher, with the settings written in the background as the
// program writes them. For each kind: the heap kept per 100 MB received
// (goal: at most 50 MB), this thread's CPU over the last tenth of the lines
// against the first tenth (goal: at most 2), the settings files written, and
// the longest line and the longest pump batch of 256 lines (goal: under
// 100 ms). ROOM_FLOOD_MB sets the megabytes of each flood (default 100).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/lobby_bench_support.h"
#include "bench/support/cpu_time.h"
#include "lobby/session/status_words.h"

namespace {

// A name of 110 bytes, distinct for each number.
std::string LongName(size_t i) {
  std::string name = "u" + std::to_string(i) + "_";
  name.resize(110, 'x');
  return name;
}

std::string Status() {
  palvestrine::BattleStatus s;
  s.ready = true;
  s.player = true;
  s.team = 1;
  s.ally = 1;
  return std::to_string(s.ToWord());
}

struct Flood {
  const char* name;
  std::string (*line)(size_t i);
};

const Flood kFloods[] = {
    {"CLIENTBATTLESTATUS_new_names",
     [](size_t i) { return "CLIENTBATTLESTATUS " + LongName(i) + " " + Status() + " 255"; }},
    {"SETSCRIPTTAGS_skill_new_names",
     [](size_t i) { return "SETSCRIPTTAGS game/players/" + LongName(i) + "/skill=" + std::to_string(i % 50); }},
    {"JOINEDBATTLE_own_room_new_names", [](size_t i) { return "JOINEDBATTLE 12 " + LongName(i); }},
    {"ADDSTARTRECT_new_allies", [](size_t i) { return "ADDSTARTRECT " + std::to_string(i) + " 0 0 100 100"; }},
    {"JOINEDBATTLE_own_password_repeated", [](size_t) { return std::string("JOINEDBATTLE 12 Bob s3cretpassword"); }},
    {"ACCEPTED_repeated", [](size_t) { return std::string("ACCEPTED Bob"); }},
    {"REGISTRATIONACCEPTED_repeated", [](size_t) { return std::string("REGISTRATIONACCEPTED"); }},
};

size_t FloodBytes() {
  const char* mb = std::getenv("ROOM_FLOOD_MB");
  const double megabytes = mb && *mb ? std::atof(mb) : 100.0;
  return static_cast<size_t>(std::max(megabytes, 0.1) * 1e6);
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_RoomFlood(benchmark::State& state, size_t kind) {
  bench::PrepareHome();
  const Flood& flood = kFloods[kind];
  const size_t bytes = FloodBytes();
  // The lines, made before the heap is counted.
  std::vector<std::string> lines;
  size_t received = 0;
  for (size_t i = 0; received < bytes; ++i) {
    lines.push_back(flood.line(i));
    received += lines.back().size() + 1;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<PalvestrineWindow>(1);
    window->SetClock([] { return 1000.0; });
    window->client.SaveSettingsInBackground();
    window->client.settings.username = "Bob";
    window->client.lobbyState.connected = true;
    for (const std::string& line :
         {std::string("TASSERVER 0.38 * 8201 0"), std::string("ACCEPTED Bob"), std::string("ADDUSER Host DE 0 1 SPADS"),
          std::string(
              "BATTLEOPENED 12 0 0 Host 10.0.0.5 8452 16 0 0 -1234 recoil\t105.1\tRed Rock\troom\tVelmarch 1.4"),
          std::string("JOINBATTLE 12 hash"), std::string("JOINEDBATTLE 12 Host")})
      window->Run([&] { return window->client.HandleServerLine(line); });
    window->client.TakeNotices();
    const uint64_t writesBefore = window->client.SettingsWrites();
    const long long heapBefore = bench::g_heapBytes.load();
    state.ResumeTiming();

    const size_t tenth = std::max<size_t>(lines.size() / 10, 1);
    double firstTenth = 0, lastTenth = 0, longestLine = 0, longestBatch = 0;
    double batchStart = WallSeconds();
    const double cpuStart = bench::ThreadCpuSeconds();
    double tenthStart = cpuStart;
    for (size_t i = 0; i < lines.size(); ++i) {
      const double lineStart = WallSeconds();
      window->Run([&] { return window->client.HandleServerLine(lines[i]); });
      const double lineEnd = WallSeconds();
      longestLine = std::max(longestLine, lineEnd - lineStart);
      if ((i + 1) % 256 == 0) {
        // The notices go as the window's frame takes them.
        window->client.TakeNotices();
        const double now = WallSeconds();
        longestBatch = std::max(longestBatch, now - batchStart);
        batchStart = now;
      }
      if (i + 1 == tenth) firstTenth = bench::ThreadCpuSeconds() - tenthStart;
      if (i + 1 == lines.size() - tenth) tenthStart = bench::ThreadCpuSeconds();
    }
    lastTenth = bench::ThreadCpuSeconds() - tenthStart;
    const double spent = bench::ThreadCpuSeconds() - cpuStart;

    state.PauseTiming();
    window->client.TakeNotices();
    const long long kept = bench::g_heapBytes.load() - heapBefore;
    // The quit writes what still waits.
    window->client.Close();
    const uint64_t written = window->client.SettingsWrites() - writesBefore;
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["MB_received"] = static_cast<double>(received) / 1e6;
    state.counters["heap_MB_per_100MB"] = static_cast<double>(kept) / 1e6 * (100e6 / static_cast<double>(received));
    state.counters["last_over_first_tenth"] = lastTenth / std::max(firstTenth, 1e-9);
    state.counters["settings_files_written"] = static_cast<double>(written);
    state.counters["longest_line_ms"] = longestLine * 1e3;
    state.counters["longest_batch_ms"] = longestBatch * 1e3;
    state.counters["us_per_line"] = spent * 1e6 / static_cast<double>(lines.size());
    state.counters["members"] = static_cast<double>(window->client.lobbyState.battleMembers.size());
    state.counters["statuses"] = static_cast<double>(window->client.room.LastMemberByUser().size());
    state.counters["start_boxes"] = static_cast<double>(window->client.room.StartRects().size());
    window.reset();
    state.ResumeTiming();
  }
}

BENCHMARK_CAPTURE(BM_RoomFlood, CLIENTBATTLESTATUS_new_names, 0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFlood, SETSCRIPTTAGS_skill_new_names, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFlood, JOINEDBATTLE_own_room_new_names, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFlood, ADDSTARTRECT_new_allies, 3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFlood, JOINEDBATTLE_own_password_repeated, 4)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFlood, ACCEPTED_repeated, 5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RoomFlood, REGISTRATIONACCEPTED_repeated, 6)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
