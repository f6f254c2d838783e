// Fields a hostile server makes long, through the real program (its window
// under a display) against the tests' scripted lobby server, each run beside
// the floor program (a bare SDL2 + GL clear-and-swap loop at the program's
// window size, measured after it in the same run) with the load average:
//   BM_LongAuthorsOnTheChatPage  2,000 lines to #main, shown on the Chat
//                                page, by authors of 150 bytes (texts of
//                                2,000) and 200 by authors of 5,000 bytes
//                                (texts of 512 KiB)
//   BM_PrivateFromAMegabyteName  one private line from a sender named by a
//                                megabyte: a line typed while its toast is on
//                                screen, the turns for 10 s
//   BM_UsersOfMegabyteNames      800 ADDUSER, names of a megabyte
//   BM_RoomMembersOfMegabyteNames  800 JOINEDBATTLE to the player's room
//   BM_MemberListsOf100000Names  800 CLIENTS main of 100,000 new names
//   BM_BattlesWithLongTitles     300 battles with titles of 390 KB
// Each reports the resident set's growth and the heap's (the program's own,
// counted at new and delete; the server's copy of what the client sent back
// is counted too and reported apart), the longest turn of the main loop (wall
// clock and main-thread CPU), the turns over 100 ms of CPU, and after the
// flood the delay from a line typed in #main (xdotool done) to the server
// having it. A run stops early at 150 s or 4 GiB of resident set growth
// and says so ("capped").
//   BM_LoginOfFiveThousandUsers  a server holding the client to 2,000 bytes a
//                                second over 10 s (cut past it), whose login
//                                announces 5,000 users, for 45 s: the lines and
//                                bytes the client sent in its busiest 10 s, the
//                                connections and the cuts.
// Run under a display:
//   xvfb-run -a -s "-noreset -screen 0 1920x1080x24" build/bench/bench/hostile_fields_bench
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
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
#include "lobby/session/password_digest.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/run_program.h"

// Last: it brings Xlib's macros (None, Bool, Status), which would break the
// headers above.
#include "bench/support/x_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a benchmark does at the start of every turn once the window is logged
// in with #main joined; false ends the program.
using Turn = std::function<bool(PalvestrineWindow&)>;

class FieldsApp : public MarvolundApp {
 public:
  FieldsApp(const AppContext& context, palvestrine::LobbyTab tab, Turn turn)
      : MarvolundApp(context, false), tab_(tab), turn_(std::move(turn)) {}
  void Update(double seconds) override {
    MarvolundApp::Update(seconds);
    PalvestrineWindow* window = lobbyWindow();
    if (!window || !g_core) return;
    if (!shown_) {
      const palvestrine::LobbyChannel* main = window->client.lobbyState.FindChannel("main");
      if (!main || !main->joined) return;
      shown_ = true;
      window->activeTab = tab_;
      window->client.lobbyState.currentChannel = "main";
      return;
    }
    if (!turn_(*window)) g_core->running = false;
  }

 private:
  palvestrine::LobbyTab tab_;
  Turn turn_;
  bool shown_ = false;
};

palvestrine::LobbyTab g_tab = palvestrine::LobbyTab::Chat;
Turn g_turn;

AppBase* CreateFieldsApp(const AppContext& context) { return new FieldsApp(context, g_tab, g_turn); }

// The program logs in by itself as bob, with a stored password, to `server`;
// a dropped session logs in again there.
void StoreLogin(const test::FakeLobbyServer& server) {
  bench::PrepareHome();
  const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Marvolund";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "marvolund.json")
      << "{\"username\": \"bob\", \"password_digest\": \"" << palvestrine::PasswordDigest("hunter2") << "\"}";
  ::setenv("PALVESTRINE_HOST", "127.0.0.1", 1);
  ::setenv("PALVESTRINE_PORT", std::to_string(server.port()).c_str(), 1);
}

constexpr double kCapSeconds = 150.0;
constexpr double kCapRssMiB = 4096.0;

struct Figures {
  double longestMs = 0;
  double longestCpuMs = 0;
  int turns = 0;
  int cpuOver100 = 0;
  double seconds = 0;
  double rssGrowth = 0;
  double heapGrowth = 0;  // MiB, the largest while the flood ran
  double typedMs = -1;    // -1: no typed line reached the server
  double sentBackMiB = 0;
  bool capped = false;
  size_t pushed = 0;  // the flood's lines sent by the server
  int width = 0;
  int height = 0;
};

// The centre of the control a hit region of `action` and `arg` covers.
bool Centre(PalvestrineWindow& window, palvestrine::ViewAction action, int arg, long& x, long& y) {
  auto* view = static_cast<PalvestrineView*>(window.view);
  if (!view) return false;
  for (const palvestrine::ViewHitRegion& r : view->hitRegions) {
    if (r.action != action || r.arg != arg) continue;
    bench::RegionCentre(r, x, y);
    return true;
  }
  return false;
}

// Counts each turn from the end of the benchmark's own work in the turn
// before.
class TurnClock {
 public:
  void Start() {
    last_ = Clock::now();
    lastCpu_ = bench::ThreadCpuSeconds();
  }
  void Count(Figures& f) const {
    if (last_ == Clock::time_point{}) return;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - last_).count();
    const double cpuMs = (bench::ThreadCpuSeconds() - lastCpu_) * 1e3;
    f.longestMs = std::max(f.longestMs, ms);
    f.longestCpuMs = std::max(f.longestCpuMs, cpuMs);
    f.cpuOver100 += cpuMs > 100.0;
    ++f.turns;
  }

 private:
  Clock::time_point last_{};
  double lastCpu_ = 0;
};

// `count` lines made by `line` after `opening`, pushed `batch` at a time as
// the window takes them (every received line is logged), a private line from
// "end-of-script" last; then, with `typed`, "hi" typed into #main's field once
// the window took them (`typeAtOnce`: once they were sent). The turns are
// measured until `hold` after the flood's end, at least.
Figures Flood(benchmark::State& state, palvestrine::LobbyTab tab, const std::string& opening, size_t count,
              const std::function<std::string(size_t)>& line, size_t batch, bool typed,
              std::chrono::seconds hold = std::chrono::seconds(0), bool typeAtOnce = false) {
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0").SendLine("ACCEPTED bob").SendBytes(opening);
  server.Reply("JOIN", {"JOIN main"});
  Figures f;
  enum class Phase { Flood, Click, Typing, Linger, Done } phase = Phase::Flood;
  size_t pushed = 0;
  uint64_t start = 0;
  Clock::time_point began{}, held{};
  double rssBase = 0;
  long long heapBase = 0;
  TurnClock clock;
  std::future<int> xdo;
  // When xdotool was done (0: not yet): a window that froze meanwhile takes
  // the keys after it.
  std::atomic<int64_t> xdoDoneNs{0};
  bool checked = false;
  std::string error;
  StoreLogin(server);
  g_tab = tab;
  g_turn = [&](PalvestrineWindow& window) {
    const auto taken = [&] { return window.client.lobbyState.protocolLog.Appended(); };
    const Clock::time_point now = Clock::now();
    if (began == Clock::time_point{}) {
      began = now;
      start = taken();
      rssBase = bench::ResidentMiB();
      heapBase = bench::g_heapBytes.load();
      bench::g_heapPeak = heapBase;
      f.width = g_core->sdl->width;
      f.height = g_core->sdl->height;
    } else {
      clock.Count(f);
    }
    const double elapsed = std::chrono::duration<double>(now - began).count();
    if (elapsed > kCapSeconds || bench::ResidentMiB() - rssBase > kCapRssMiB) {
      f.capped = true;
      phase = Phase::Done;
    }
    if (held == Clock::time_point{} && window.client.lobbyState.FindChannel("pm:end-of-script")) {
      f.seconds = elapsed;
      held = now;
      if (phase == Phase::Flood) phase = typed ? Phase::Click : Phase::Linger;
    }
    switch (phase) {
      case Phase::Flood:
        if (pushed < count && pushed < taken() - start + 2 * batch) {
          std::string bytes;
          for (size_t end = std::min(count, pushed + batch); pushed < end; ++pushed) bytes += line(pushed) + "\n";
          if (pushed == count) bytes += "SAIDPRIVATE end-of-script done\n";
          server.Push(bytes);
          if (pushed == count && typeAtOnce) phase = Phase::Click;
        }
        break;
      case Phase::Click: {
        window.activeTab = palvestrine::LobbyTab::Chat;
        window.client.lobbyState.currentChannel = "main";
        long x = 0, y = 0;
        if (Centre(window, palvestrine::ViewAction::FocusField, static_cast<int>(palvestrine::FocusField::ChatInput), x,
                   y)) {
          const std::string id = bench::WindowId();
          // Pressed and let go apart, as a player's click; the field focused,
          // then typed key by key (xdotool's "type" takes every word after it).
          const std::vector<std::string> click = {"/usr/bin/xdotool",
                                                  "mousemove",
                                                  "--window",
                                                  id,
                                                  std::to_string(x),
                                                  std::to_string(y),
                                                  "mousedown",
                                                  "1",
                                                  "sleep",
                                                  "0.1",
                                                  "mouseup",
                                                  "1",
                                                  "sleep",
                                                  "0.3",
                                                  "windowfocus",
                                                  id,
                                                  "type",
                                                  "--delay",
                                                  "40",
                                                  "hi"};
          const std::vector<std::string> enter = {"/usr/bin/xdotool", "windowfocus", id, "key", "Return"};
          xdo = std::async(std::launch::async, [click, enter, &xdoDoneNs] {
            const int status = test::RunProgram(click) | test::RunProgram(enter);
            xdoDoneNs = Clock::now().time_since_epoch().count();
            return status;
          });
          phase = Phase::Typing;
        }
        break;
      }
      case Phase::Typing:
        if (xdoDoneNs != 0 && !checked) {
          checked = true;
          if (xdo.get() != 0) error = "xdotool could not type";
        }
        if (checked && server.WaitForLine("SAY main hi", std::chrono::milliseconds(0))) {
          const Clock::time_point done{Clock::duration(xdoDoneNs.load())};
          f.typedMs = std::chrono::duration<double, std::milli>(now - done).count();
          phase = Phase::Linger;
        }
        break;
      case Phase::Linger:
        if (held != Clock::time_point{} && now - held >= hold) phase = Phase::Done;
        break;
      case Phase::Done: break;
    }
    f.pushed = pushed;
    f.rssGrowth = std::max(f.rssGrowth, bench::ResidentMiB() - rssBase);
    f.heapGrowth = static_cast<double>(bench::g_heapPeak.load() - heapBase) / (1024.0 * 1024.0);
    clock.Start();
    return phase != Phase::Done && error.empty();
  };
  const bool ran = bench::RunProgram(state, &CreateFieldsApp);
  if (xdo.valid()) xdo.wait();
  if (f.seconds == 0) f.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  g_turn = nullptr;
  if (!error.empty()) state.SkipWithError(error.c_str());
  if (!ran) return f;
  for (const std::string& sent : server.Received()) f.sentBackMiB += static_cast<double>(sent.size() + 1);
  f.sentBackMiB /= 1024.0 * 1024.0;
  return f;
}

void Report(benchmark::State& state, const std::string& what, const Figures& f, const std::string& loadBefore) {
  std::string floorError;
  const double floorMs = f.width > 0 ? bench::FloorCpuPerFrameMs(f.width, f.height, 60.0, floorError,
                                                                 CoreSDL::kDepthBits, CoreSDL::kStencilBits)
                                     : -1.0;
  const double ratio = floorMs > 0 ? f.longestCpuMs / floorMs : 0.0;
  state.counters["rss_growth_MiB"] = f.rssGrowth;
  state.counters["heap_growth_MiB"] = f.heapGrowth;
  state.counters["longest_turn_ms"] = f.longestMs;
  state.counters["longest_turn_cpu_ms"] = f.longestCpuMs;
  state.counters["cpu_turns_over_100ms"] = f.cpuOver100;
  state.counters["turns"] = f.turns;
  state.counters["flood_s"] = f.seconds;
  state.counters["typed_line_ms"] = f.typedMs;
  state.counters["sent_back_MiB"] = f.sentBackMiB;
  state.counters["floor_ms"] = floorMs;
  state.counters["longest_cpu_per_floor"] = ratio;
  state.counters["capped"] = f.capped;
  state.counters["lines_sent"] = static_cast<double>(f.pushed);
  std::printf(
      "%s: resident set +%.0f MiB, heap +%.0f MiB (the client sent back %.1f MiB); %d turns, the longest %.0f ms "
      "(%.0f ms of CPU, %.0fx the floor's %.2f ms frame), %d over 100 ms of CPU; flood %.1f s; typed line out "
      "after %.0f ms%s (%zu lines sent); load average %s at the start, %s at the end\n",
      what.c_str(), f.rssGrowth, f.heapGrowth, f.sentBackMiB, f.turns, f.longestMs, f.longestCpuMs, ratio, floorMs,
      f.cpuOver100, f.seconds, f.typedMs, f.capped ? " (CAPPED)" : "", f.pushed, loadBefore.c_str(),
      bench::LoadAverage().c_str());
  std::fflush(stdout);
}

void RunFlood(benchmark::State& state, const std::string& what, palvestrine::LobbyTab tab, const std::string& opening,
              size_t count, const std::function<std::string(size_t)>& line, size_t batch, bool typed,
              std::chrono::seconds hold = std::chrono::seconds(0), bool typeAtOnce = false) {
  for (auto _ : state) {
    const std::string load = bench::LoadAverage();
    const Figures f = Flood(state, tab, opening, count, line, batch, typed, hold, typeAtOnce);
    Report(state, what, f, load);
  }
}

std::string Filled(size_t size, const std::string& word) {
  std::string text;
  while (text.size() < size) text += word;
  text.resize(size);
  return text;
}

// Authors of state.range(0) bytes, texts of state.range(1), state.range(2)
// lines.
void BM_LongAuthorsOnTheChatPage(benchmark::State& state) {
  const std::string author = Filled(static_cast<size_t>(state.range(0)) - 4, "a");
  const std::string text = Filled(static_cast<size_t>(state.range(1)), "chatter ");
  const std::string what = std::to_string(state.range(2)) + " lines, authors of " + std::to_string(state.range(0)) +
                           " bytes, texts of " + std::to_string(state.range(1));
  RunFlood(
      state, what, palvestrine::LobbyTab::Chat, "", static_cast<size_t>(state.range(2)),
      [&](size_t i) { return "SAID main " + author + std::to_string(1000 + i % 50) + " " + text; },
      state.range(1) > 100000 ? 4 : 100, true);
}
BENCHMARK(BM_LongAuthorsOnTheChatPage)
    ->Args({150, 2000, 2000})
    ->Args({5, 2000, 2000})
    ->Args({5000, 512 << 10, 200})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_PrivateFromAMegabyteName(benchmark::State& state) {
  RunFlood(
      state, "a private line from a megabyte name", palvestrine::LobbyTab::Chat, "", 1,
      [](size_t) { return "SAIDPRIVATE " + Filled(1000000, "m") + " hello"; }, 1, true, std::chrono::seconds(10), true);
}
BENCHMARK(BM_PrivateFromAMegabyteName)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

std::string MegabyteName(size_t i) { return "n" + std::to_string(i) + std::string(1000000, 'x'); }

void BM_UsersOfMegabyteNames(benchmark::State& state) {
  RunFlood(
      state, "800 ADDUSER of megabyte names", palvestrine::LobbyTab::Chat, "", 800,
      [](size_t i) { return "ADDUSER " + MegabyteName(i) + " DE 0 1"; }, 4, false);
}
BENCHMARK(BM_UsersOfMegabyteNames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_RoomMembersOfMegabyteNames(benchmark::State& state) {
  const std::string opening =
      "BATTLEOPENED 1 0 0 u0 10.0.0.1 8452 16 0 0 1 recoil\t105.1\tMap\tRoom\tVelmarch 1.0\n"
      "JOINBATTLE 1 hash\nJOINEDBATTLE 1 bob\n";
  RunFlood(
      state, "800 JOINEDBATTLE of megabyte names", palvestrine::LobbyTab::Room, opening, 800,
      [](size_t i) { return "JOINEDBATTLE 1 " + MegabyteName(i); }, 4, false);
}
BENCHMARK(BM_RoomMembersOfMegabyteNames)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_MemberListsOf100000Names(benchmark::State& state) {
  RunFlood(
      state, "800 CLIENTS main of 100,000 names", palvestrine::LobbyTab::Chat, "", 800,
      [](size_t i) {
        std::string clients = "CLIENTS main";
        for (size_t k = 0; k < 100000; ++k) clients += " m" + std::to_string(i * 100000 + k);
        return clients;
      },
      4, false);
}
BENCHMARK(BM_MemberListsOf100000Names)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_BattlesWithLongTitles(benchmark::State& state) {
  const std::string title(390000, 't');
  RunFlood(
      state, "300 battles with titles of 390 KB", palvestrine::LobbyTab::Battles, "", 300,
      [&](size_t i) {
        const std::string id = std::to_string(i + 1);
        return "BATTLEOPENED " + id + " 0 0 host" + id + " 10.0.0.1 8452 16 0 0 1 recoil\t105.1\tMap\t" + title +
               "\tVelmarch 1.0";
      },
      4, false);
}
BENCHMARK(BM_BattlesWithLongTitles)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A login of 5,000 users against a server holding the client to the real
// server's flood limit; every connection plays the same login.
void BM_LoginOfFiveThousandUsers(benchmark::State& state) {
  constexpr double kWatchSeconds = 45.0;
  for (auto _ : state) {
    const std::string load = bench::LoadAverage();
    test::FakeLobbyServer server;
    std::string burst;
    for (int i = 0; i < 5000; ++i) burst += "ADDUSER player" + std::to_string(i) + " DE 0 " + std::to_string(i) + "\n";
    server.SendLine("TASSERVER 0.38 * 8201 0").SendLine("ACCEPTED bob").SendBytes(burst + "LOGININFOEND\n");
    server.Reply("JOIN", {"JOIN main"});
    server.FloodLimit(2000, 10);
    // The lines received by each turn's time, for the busiest 10 s.
    // From the start: the burst's requests may all go before the first turn
    // logged in.
    std::deque<std::pair<Clock::time_point, size_t>> seen = {{Clock::now(), 0}};
    size_t busiest = 0;
    Clock::time_point began{};
    TurnClock clock;
    Figures f;
    StoreLogin(server);
    g_tab = palvestrine::LobbyTab::Chat;
    g_turn = [&](PalvestrineWindow&) {
      const Clock::time_point now = Clock::now();
      if (began == Clock::time_point{}) {
        began = now;
        f.width = g_core->sdl->width;
        f.height = g_core->sdl->height;
      } else {
        clock.Count(f);
      }
      size_t lines = 0;
      for (int c = 0; c < server.Connections(); ++c) lines += server.ReceivedOn(c).size();
      seen.emplace_back(now, lines);
      while (now - seen.front().first > std::chrono::seconds(10)) seen.pop_front();
      busiest = std::max(busiest, lines - seen.front().second);
      clock.Start();
      return std::chrono::duration<double>(now - began).count() < kWatchSeconds;
    };
    const bool ran = bench::RunProgram(state, &CreateFieldsApp);
    g_turn = nullptr;
    if (!ran) break;
    size_t requests = 0;
    for (const std::string& line : server.Received()) requests += line.rfind("GETUSERINFO ", 0) == 0;
    std::string floorError;
    const double floorMs =
        bench::FloorCpuPerFrameMs(f.width, f.height, 60.0, floorError, CoreSDL::kDepthBits, CoreSDL::kStencilBits);
    state.counters["busiest_10s_lines"] = static_cast<double>(busiest);
    state.counters["busiest_10s_bytes"] = static_cast<double>(server.MostBytesInFloodWindow());
    state.counters["connections"] = server.Connections();
    state.counters["flood_cuts"] = server.FloodCuts();
    state.counters["getuserinfo"] = static_cast<double>(requests);
    state.counters["longest_turn_cpu_ms"] = f.longestCpuMs;
    state.counters["floor_ms"] = floorMs;
    std::printf(
        "login of 5,000 users, %.0f s: busiest 10 s %zu lines, %zu bytes (limit 20,000); %d connections, %d cut for "
        "flooding; %zu GETUSERINFO; longest turn %.0f ms (%.0f ms of CPU; floor %.2f ms); load average %s at the "
        "start, %s at the end\n",
        kWatchSeconds, busiest, server.MostBytesInFloodWindow(), server.Connections(), server.FloodCuts(), requests,
        f.longestMs, f.longestCpuMs, floorMs, load.c_str(), bench::LoadAverage().c_str());
    std::fflush(stdout);
  }
}
BENCHMARK(BM_LoginOfFiveThousandUsers)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

// A program that cannot start fails the run with a non-zero status.
int main(int argc, char** argv) { return bench::RunFailingOnError(argc, argv); }
