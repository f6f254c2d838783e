// Chat through the real program (its window under a display), with lines
// from the tests' scripted lobby server reaching the window's event pump
// while the Chat page shows their channel, #main:
//   BM_CrowdOnTheChatPage  lines of about 80 bytes from 50 players at 20 a
//                          second (3,000 lines), and at 360 a second (72,000
//                          lines: an hour of 20 a second).
//                          Reports the heap each line keeps while #main's
//                          history fills (its first 10,000 lines, or the
//                          first half of the run) and once it is full, as
//                          the program's own code holds it (counted at new
//                          and delete) and as malloc hands it out (the GL
//                          driver's too), and the resident set's growth.
//   BM_LongChat            a long session: #main's history filled, then
//                          a crowd's lines at 20 a second for 20 minutes
//                          (a short mode: 3 minutes). Samples every minute
//                          the resident set, the main heap's mapping and
//                          malloc's bytes in use: the resident set's
//                          spread and growth once the history is full.
//   BM_FloodOfHugeLines    2,000 lines of 512 KiB (1 GiB), as fast as the
//                          program takes them, with a click on a page's tab
//                          every second: the turns of the main loop (wall
//                          clock and CPU), the delay from a click to its
//                          page on the screen and the seconds the flood took.
// Run under a display (-noreset: an X server that resets when its last
// client leaves may refuse the next program's window):
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/chat_flood_bench
// (--benchmark_filter='LongChat.*minutes:3' for the short long session).
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"
#include "app/marvolund_app.h"
#include "bench/app/lobby_bench_support.h"
#include "bench/support/cpu_time.h"
#include "bench/support/failing_main.h"
#include "bench/support/floor_loop.h"
#include "bench/support/load_average.h"
#include "bench/support/program_run.h"
#include "bench/support/resident_set.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/text_and_time.h"
#include "lobby/session/chat_history.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/run_program.h"

// Last: it brings Xlib's macros (None, Bool, Status), which would break the
// headers above.
#include "bench/support/x_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The heap the program's own code holds (counted at new and delete), all
// that malloc hands out (the GL driver's too) and the resident set.
struct Sample {
  long long heap = 0;
  long long malloced = 0;
  double rss = 0;
};

Sample Take() {
  const struct mallinfo2 info = mallinfo2();
  return {bench::g_heapBytes.load(), static_cast<long long>(info.uordblks + info.hblkhd), bench::ResidentMiB()};
}

// What a benchmark does at the start of every turn of the program's main
// loop once its window is logged in with #main on the Chat page; false ends
// the program.
using Turn = std::function<bool(PalvestrineWindow&)>;

// The program's application, logged in to `server` as bob.
class ChatApp : public MarvolundApp {
 public:
  ChatApp(const AppContext& context, test::FakeLobbyServer& server, Turn turn)
      : MarvolundApp(context, false), server_(server), turn_(std::move(turn)) {}
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    if (!window || !g_core) return;
    if (!connecting_) {
      connecting_ = true;
      window->client.connection.Connect("127.0.0.1", server_.port());
      return;
    }
    const palvestrine::LobbyChannel* main = window->client.lobbyState.FindChannel("main");
    if (!main || !main->joined) return;
    // The Chat page once; a benchmark may then click other pages.
    if (!onChat_) {
      onChat_ = true;
      window->activeTab = palvestrine::LobbyTab::Chat;
      window->client.lobbyState.currentChannel = "main";
      return;
    }
    if (!turn_(*window)) g_core->running = false;
  }

 private:
  test::FakeLobbyServer& server_;
  Turn turn_;
  bool connecting_ = false;
  bool onChat_ = false;
};

test::FakeLobbyServer* g_server = nullptr;
Turn g_turn;

AppBase* CreateChatApp(const AppContext& context) { return new ChatApp(context, *g_server, g_turn); }

// Runs the program against a server that logs bob in and joins him to #main.
bool RunChat(benchmark::State& state, Turn turn) {
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0").SendLine("ACCEPTED bob");
  server.Reply("JOIN", {"JOIN main"});
  g_server = &server;
  g_turn = std::move(turn);
  const bool ran = bench::RunProgram(state, &CreateChatApp);
  g_server = nullptr;
  g_turn = nullptr;
  return ran;
}

// The lines #main has taken.
uint64_t MainLines(PalvestrineWindow& window) {
  const palvestrine::LobbyChannel* main = window.client.lobbyState.FindChannel("main");
  return main ? main->messages.Appended() : 0;
}

// A player's line of about 80 bytes.
std::string CrowdLine(std::mt19937& random) {
  static const std::vector<std::string> words = {"gg",   "anyone",  "up",     "for", "a",    "team",
                                                 "game", "on",      "the",    "new", "map",  "ready",
                                                 "spec", "balance", "please", "lol", "nice", "push"};
  std::string text;
  while (text.size() < 70) text += (text.empty() ? "" : " ") + words[random() % words.size()];
  return "SAID main player" + std::to_string(random() % 50) + " " + text + "\n";
}

// Lines from a crowd at state.range(0) lines a second of the wall clock,
// state.range(1) of them, sent by a thread of their own: the program takes
// them as it would from a real server, drawing and idling between them.
void BM_CrowdOnTheChatPage(benchmark::State& state) {
  const auto period = std::chrono::duration<double>(1.0 / static_cast<double>(state.range(0)));
  const uint64_t total = static_cast<uint64_t>(state.range(1));
  const uint64_t full = std::min<uint64_t>(10000, total / 2);  // a history's lines, or half the run
  const uint64_t first = std::min<uint64_t>(1000, full / 4);
  for (auto _ : state) {
    Sample atFirst, atFull, atEnd;
    std::atomic<bool> stop{false};
    std::thread crowd;
    const bool ran = RunChat(state, [&](PalvestrineWindow& window) {
      if (!crowd.joinable()) {
        crowd = std::thread([&] {
          std::mt19937 random(11);
          const auto begin = Clock::now();
          for (uint64_t i = 0; i < total && !stop; ++i) {
            std::this_thread::sleep_until(begin + std::chrono::duration_cast<Clock::duration>(period * i));
            g_server->Push(CrowdLine(random));
          }
        });
      }
      const uint64_t lines = MainLines(window);
      if (lines >= first && atFirst.rss == 0) atFirst = Take();
      if (lines >= full && atFull.rss == 0) atFull = Take();
      if (lines < total) return true;
      atEnd = Take();
      return false;
    });
    stop = true;
    if (crowd.joinable()) crowd.join();
    if (!ran) break;
    const auto perLine = [](long long bytes, uint64_t lines) {
      return static_cast<double>(bytes) / static_cast<double>(lines) / 1024.0;
    };
    state.counters["kb_per_line_filling"] = perLine(atFull.heap - atFirst.heap, full - first);
    state.counters["kb_per_line_full"] = perLine(atEnd.heap - atFull.heap, total - full);
    state.counters["malloc_kb_per_line_filling"] = perLine(atFull.malloced - atFirst.malloced, full - first);
    state.counters["malloc_kb_per_line_full"] = perLine(atEnd.malloced - atFull.malloced, total - full);
    state.counters["rss_MiB"] = atEnd.rss - atFirst.rss;
    std::printf(
        "%lld lines a second, %llu lines: heap per line %.2f KiB filling #main's history, %.2f KiB once full "
        "(all of malloc: %.2f, %.2f); resident set +%.1f MiB\n",
        static_cast<long long>(state.range(0)), static_cast<unsigned long long>(total),
        perLine(atFull.heap - atFirst.heap, full - first), perLine(atEnd.heap - atFull.heap, total - full),
        perLine(atFull.malloced - atFirst.malloced, full - first),
        perLine(atEnd.malloced - atFull.malloced, total - full), atEnd.rss - atFirst.rss);
  }
}
// 20 lines a second for 3,000 lines; an hour of 20 lines a second sent at
// 360 a second.
BENCHMARK(BM_CrowdOnTheChatPage)
    ->Args({20, 3000})
    ->Args({360, 72000})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// One minute's figures of a long chat.
struct Minute {
  double minutes = 0.0;
  uint64_t lines = 0;
  Sample sample;
  bench::HeapMapping heap;
};

// The lines of a crowd in #main for a long session: the first 10,000 (a
// full history) at state.range(0) lines a second, then state.range(1) a
// second for state.range(2) minutes. Samples the resident set, the main
// heap's mapping and malloc's bytes in use when the history is full and
// every minute after; reports how far the resident set moved once the
// history was full (its spread and the last sample's distance from the
// first), and the growth per line of the heap mapping's resident pages and
// of malloc's bytes in use. A bare clear-and-swap window at the same size
// runs first in the same process: its resident set is the floor's.
void BM_LongChat(benchmark::State& state) {
  constexpr uint64_t kFull = palvestrine::kHistoryLines;
  const double fillPeriod = 1.0 / static_cast<double>(state.range(0));
  const double period = 1.0 / static_cast<double>(state.range(1));
  const double minutes = static_cast<double>(state.range(2));
  for (auto _ : state) {
    const std::string loadBefore = bench::LoadAverage();
    std::string floorError;
    double floorMainMs = 0.0;
    if (bench::FloorCpuPerFrameMs(1600, 900, 120.0, floorError, CoreSDL::kDepthBits, CoreSDL::kStencilBits, 240,
                                  nullptr, &floorMainMs) < 0) {
      state.SkipWithError(floorError.c_str());
      break;
    }
    const double floorRss = bench::ResidentMiB();
    std::vector<Minute> samples;
    std::atomic<bool> stop{false};
    std::thread crowd;
    Clock::time_point fullAt{};
    const bool ran = RunChat(state, [&](PalvestrineWindow& window) {
      if (!crowd.joinable()) {
        crowd = std::thread([&] {
          std::mt19937 random(11);
          auto due = Clock::now();
          for (uint64_t i = 0; !stop; ++i) {
            due += std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(i < kFull ? fillPeriod : period));
            std::this_thread::sleep_until(due);
            g_server->Push(CrowdLine(random));
          }
        });
      }
      const uint64_t lines = MainLines(window);
      if (lines < kFull) return true;
      const Clock::time_point now = Clock::now();
      if (samples.empty()) fullAt = now;
      const double since = std::chrono::duration<double>(now - fullAt).count() / 60.0;
      if (!samples.empty() && since < static_cast<double>(samples.size())) return true;
      samples.push_back({since, lines, Take(), bench::MainHeapMiB()});
      const Minute& m = samples.back();
      std::printf(
          "%5.1f min %7llu lines: resident %7.1f MiB, [heap] %7.1f MiB (resident %7.1f), malloc in use %7.1f "
          "MiB, program %7.1f MiB\n",
          m.minutes, static_cast<unsigned long long>(m.lines), m.sample.rss, m.heap.size, m.heap.resident,
          static_cast<double>(m.sample.malloced) / 1048576.0, static_cast<double>(m.sample.heap) / 1048576.0);
      std::fflush(stdout);
      if (since < minutes) return true;
      // The crowd stops before the server it talks to goes.
      stop = true;
      crowd.join();
      return false;
    });
    stop = true;
    if (crowd.joinable()) crowd.join();
    if (!ran) break;
    if (samples.size() < 2) {
      state.SkipWithError("the history never filled");
      break;
    }
    const Minute& first = samples.front();
    const Minute& last = samples.back();
    double low = first.sample.rss, high = first.sample.rss;
    for (const Minute& m : samples) {
      low = std::min(low, m.sample.rss);
      high = std::max(high, m.sample.rss);
    }
    const double lines = static_cast<double>(last.lines - first.lines);
    const double heapKbPerLine = (last.heap.resident - first.heap.resident) * 1024.0 / lines;
    const double mallocKbPerLine = static_cast<double>(last.sample.malloced - first.sample.malloced) / 1024.0 / lines;
    state.counters["rss_full_MiB"] = first.sample.rss;
    state.counters["rss_spread_MiB"] = high - low;
    state.counters["rss_growth_MiB"] = last.sample.rss - first.sample.rss;
    state.counters["heap_kb_per_line"] = heapKbPerLine;
    state.counters["malloc_kb_per_line"] = mallocKbPerLine;
    state.counters["floor_rss_MiB"] = floorRss;
    std::printf(
        "after the history filled, %.0f lines in %.1f min: resident set %.1f -> %.1f MiB (spread %.1f MiB), [heap] "
        "resident %+.2f KiB a line, malloc in use %+.2f KiB a line; the floor's resident set %.1f MiB (%.2f ms of "
        "main-thread CPU a frame); load average %s at the start, %s at the end\n",
        lines, last.minutes, first.sample.rss, last.sample.rss, high - low, heapKbPerLine, mallocKbPerLine, floorRss,
        floorMainMs, loadBefore.c_str(), bench::LoadAverage().c_str());
  }
}
// 20 minutes of 20 lines a second after a history filled at that rate (about
// 28 minutes); the short mode fills it at 200 a second and runs 3 minutes.
BENCHMARK(BM_LongChat)
    ->ArgNames({"fill", "rate", "minutes"})
    ->Args({20, 20, 20})
    ->Args({200, 20, 3})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The centre of a page's tab in window pixels, from the last frame's layout.
bool TabCentre(PalvestrineWindow& window, palvestrine::LobbyTab tab, long& x, long& y) {
  auto* view = static_cast<PalvestrineView*>(window.view);
  return view && bench::TabCentre(view->hitRegions, tab, x, y);
}

// 2,000 lines of 512 KiB in #main, as fast as the program takes them, while
// a click on a page's tab (Battles, then Chat, in turn) comes through the X
// server every second. Reports the turns of the main loop by the wall clock
// and by the main thread's CPU (the longest, those over 50 and 250 ms), the
// delay from each click (xdotool done) to the start of the turn after the
// frame that showed its page, and the seconds the flood took.
void BM_FloodOfHugeLines(benchmark::State& state) {
  constexpr uint64_t kLines = 2000;
  std::string words;
  while (words.size() < (512u << 10)) words += "flood ";
  words.resize(512u << 10);
  const std::string line = "SAID main alice " + words + "\n";
  for (auto _ : state) {
    const std::string loadBefore = bench::LoadAverage();
    uint64_t pushed = 0;
    uint64_t start = 0;
    Clock::time_point last{};
    Clock::time_point began{};
    double lastCpu = 0.0;
    double longest = 0.0;
    double longestCpu = 0.0;
    int over250 = 0;
    int over50 = 0;
    int cpuOver50 = 0;
    int turns = 0;
    double seconds = 0.0;
    // The clicks: the tab clicked, when xdotool was done, the delays seen.
    std::future<int> xdo;
    std::atomic<int64_t> clickedNs{0};
    palvestrine::LobbyTab target = palvestrine::LobbyTab::Chat;
    Clock::time_point nextClick{};
    std::vector<double> delaysMs;
    std::string error;
    const bool ran = RunChat(state, [&](PalvestrineWindow& window) {
      const Clock::time_point now = Clock::now();
      const double cpu = bench::ThreadCpuSeconds();
      const uint64_t lines = MainLines(window);
      if (pushed == 0) {
        start = lines;
        began = now;
        nextClick = now + std::chrono::seconds(1);
      } else {
        const double ms = std::chrono::duration<double, std::milli>(now - last).count();
        const double cpuMs = (cpu - lastCpu) * 1e3;
        longest = std::max(longest, ms);
        longestCpu = std::max(longestCpu, cpuMs);
        over250 += ms > 250.0;
        over50 += ms > 50.0;
        cpuOver50 += cpuMs > 50.0;
        ++turns;
      }
      // A click done whose page shows: the frame before this turn drew it.
      if (xdo.valid() && clickedNs.load() != 0 && window.activeTab == target) {
        delaysMs.push_back(static_cast<double>(MonotonicNs() - clickedNs.load()) / 1e6);
        if (xdo.get() != 0) error = "xdotool could not click";
        clickedNs = 0;
      }
      if (!xdo.valid() && now >= nextClick && lines < start + kLines) {
        target = window.activeTab == palvestrine::LobbyTab::Chat ? palvestrine::LobbyTab::Battles
                                                                 : palvestrine::LobbyTab::Chat;
        long x = 0, y = 0;
        if (TabCentre(window, target, x, y)) {
          const std::vector<std::string> args = {"/usr/bin/xdotool", "mousemove",       "--window", bench::WindowId(),
                                                 std::to_string(x),  std::to_string(y), "click",    "1"};
          xdo = std::async(std::launch::async, [args, &clickedNs] {
            const int status = test::RunProgram(args);
            clickedNs = MonotonicNs();
            return status;
          });
        }
        nextClick = now + std::chrono::seconds(1);
      }
      if (lines >= start + kLines && !xdo.valid()) {
        seconds = std::chrono::duration<double>(now - began).count();
        return false;
      }
      // At most 32 lines (16 MiB) on their way.
      while (pushed < kLines && pushed < lines - start + 32) {
        g_server->Push(line);
        ++pushed;
      }
      // The turn is counted from here: the lines copied to the server above
      // are the benchmark's work, not the program's.
      last = Clock::now();
      lastCpu = bench::ThreadCpuSeconds();
      return error.empty();
    });
    if (!ran) break;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::sort(delaysMs.begin(), delaysMs.end());
    const double worstDelay = delaysMs.empty() ? 0.0 : delaysMs.back();
    const double medianDelay = delaysMs.empty() ? 0.0 : delaysMs[delaysMs.size() / 2];
    state.counters["turns"] = turns;
    state.counters["turns_over_250ms"] = over250;
    state.counters["turns_over_50ms"] = over50;
    state.counters["cpu_turns_over_50ms"] = cpuOver50;
    state.counters["longest_turn_ms"] = longest;
    state.counters["longest_turn_cpu_ms"] = longestCpu;
    state.counters["clicks"] = static_cast<double>(delaysMs.size());
    state.counters["click_delay_max_ms"] = worstDelay;
    state.counters["click_delay_p50_ms"] = medianDelay;
    state.counters["seconds"] = seconds;
    std::printf(
        "%d turns in %.1f s: over 250 ms %d, over 50 ms %d (wall clock), over 50 ms of CPU %d; the longest %.0f ms "
        "(%.1f ms of CPU); %zu tab clicks shown after %.0f ms (median), %.0f ms (longest); load average %s at the "
        "start, %s at the end\n",
        turns, seconds, over250, over50, cpuOver50, longest, longestCpu, delaysMs.size(), medianDelay, worstDelay,
        loadBefore.c_str(), bench::LoadAverage().c_str());
  }
}
BENCHMARK(BM_FloodOfHugeLines)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

// A program that cannot start fails the run with a non-zero status.
int main(int argc, char** argv) { return bench::RunFailingOnError(argc, argv); }
