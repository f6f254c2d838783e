// The worst cases a hostile or very busy server can send, replayed through
// the lobby window: one CLIENTS line of 150,000 names (through the dispatcher:
// it is longer than the 1 MiB a received line may have), then over a loopback
// socket through the connection and the window's per-frame event pump: 20,000
// REMOVEUSER after 20,000 ADDUSER, 20,000 CLIENTBATTLESTATUS in a room of
// 20,000, 1,000,000 SAID lines, and lines of 2,100 bytes to many channels the
// player never joined, to as many it was joined to, and from many private
// senders, and fields a server makes long (names of a megabyte, member lists
// of 90,000 new names a line, battle titles of 390 KB). Reports the longest
// frame (wall clock and this thread's CPU time), the heap's peak and what
// stays after the disconnect (and after the window is gone), and for the
// streamed floods the resident set's growth.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/lobby_bench_support.h"
#include "bench/support/cpu_time.h"
#include "bench/support/resident_set.h"
#include "tests/support/fake_lobby_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// A window whose heap is measured from here: `base` gets the heap's size
// before it is made, the peak starts there.
PalvestrineWindow* NewMeasuredWindow(long long& base) {
  base = bench::g_heapBytes.load();
  bench::g_heapPeak = base;
  auto* window = new PalvestrineWindow(1);
  window->SetClock([] { return 1000.0; });
  window->client.settings.username = "bob";
  return window;
}

// CPU time of this thread: frame costs apart from the time the machine gives
// to other programs.
double ThreadCpuMs() { return bench::ThreadCpuSeconds() * 1e3; }

struct Figures {
  double longestFrameMs = 0;
  double longestFrameCpuMs = 0;
  int frames = 0;
  long long peak = 0;
  long long afterDisconnect = 0;
  long long afterWindow = 0;
  size_t linesLogged = 0;  // the protocol log's largest size (capped at kHistoryLines)
  double seconds = 0;      // from the connect to the last line handled
  double rssGrowth = 0;    // MiB, from the connect to the last line handled
};

// One frame's work timed, by the wall clock and by this thread's CPU.
void TimeFrame(Figures& f, const std::function<void()>& frame) {
  const auto start = Clock::now();
  const double cpuStart = ThreadCpuMs();
  frame();
  f.longestFrameMs =
      std::max(f.longestFrameMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  f.longestFrameCpuMs = std::max(f.longestFrameCpuMs, ThreadCpuMs() - cpuStart);
  ++f.frames;
}

// The heap's peak, then what stays after the disconnect and after the
// window is gone.
void EndMeasuredWindow(Figures& f, PalvestrineWindow* window, long long base) {
  window->client.connection.Disconnect();
  window->Run([&] { return window->client.HandleDisconnected("benchmark over"); });
  f.peak = bench::g_heapPeak.load() - base;
  f.afterDisconnect = bench::g_heapBytes.load() - base;
  delete window;
  f.afterWindow = bench::g_heapBytes.load() - base;
}

void Report(benchmark::State& state, const Figures& f) {
  state.counters["longest_frame_ms"] = f.longestFrameMs;
  state.counters["longest_frame_cpu_ms"] = f.longestFrameCpuMs;
  state.counters["frames"] = f.frames;
  state.counters["seconds"] = f.seconds;
  state.counters["log_lines"] = static_cast<double>(f.linesLogged);
  state.counters["peak_MiB"] = static_cast<double>(f.peak) / (1024.0 * 1024.0);
  state.counters["after_disconnect_MiB"] = static_cast<double>(f.afterDisconnect) / (1024.0 * 1024.0);
  state.counters["after_window_MiB"] = static_cast<double>(f.afterWindow) / (1024.0 * 1024.0);
  state.counters["rss_growth_MiB"] = f.rssGrowth;
}

// Plays `script` from a loopback server into a connected window, one
// PumpEvents per frame (frames without events included), until the server's
// close has been handled. With `framePeriod` each frame starts that long after
// the previous one (the rest of a slow frame spent elsewhere).
Figures ThroughThePump(const std::string& script, Clock::duration framePeriod = Clock::duration::zero()) {
  bench::PrepareHome();
  Figures f;
  test::FakeLobbyServer server;
  // The last line opens a channel the window notes: the end of the script.
  // (A server that closes with the client's lines unread resets the
  // connection and loses what it sent last.)
  server.SendBytes(script + "JOIN end-of-script\n");
  // After the server holds its copy of the script: only the window's heap counts.
  long long base = 0;
  PalvestrineWindow* window = NewMeasuredWindow(base);
  window->client.connection.Connect("127.0.0.1", server.port());
  const auto deadline = Clock::now() + std::chrono::minutes(10);
  const auto begin = Clock::now();
  while (Clock::now() < deadline && !window->client.lobbyState.FindChannel("end-of-script")) {
    if (framePeriod > Clock::duration::zero() && f.frames > 0)
      std::this_thread::sleep_until(begin + framePeriod * f.frames);
    TimeFrame(f, [&] { window->Run([&] { return window->client.PumpEvents(); }); });
    f.linesLogged = std::max(f.linesLogged, window->client.lobbyState.protocolLog.size());
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  EndMeasuredWindow(f, window, base);
  return f;
}

// Each iteration plays `script` through the pump (ThroughThePump).
void PlayScript(benchmark::State& state, const std::string& script,
                Clock::duration framePeriod = Clock::duration::zero()) {
  Figures f;
  for (auto _ : state) f = ThroughThePump(script, framePeriod);
  Report(state, f);
}

void BM_ClientsLineOf150000Names(benchmark::State& state) {
  bench::PrepareHome();
  std::string line = "CLIENTS main";
  for (int i = 0; i < 150000; ++i) line += " u" + std::to_string(i);
  Figures f;
  for (auto _ : state) {
    f = Figures{};
    long long base = 0;
    PalvestrineWindow* window = NewMeasuredWindow(base);
    window->client.lobbyState.connected = true;
    TimeFrame(f, [&] { window->Run([&] { return window->client.HandleServerLine(line); }); });
    EndMeasuredWindow(f, window, base);
  }
  Report(state, f);
}
BENCHMARK(BM_ClientsLineOf150000Names)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RemoveUserAfterAddUser(benchmark::State& state) {
  std::string script;
  for (int i = 0; i < 20000; ++i) script += "ADDUSER u" + std::to_string(i) + " DE 0 " + std::to_string(i) + " x\n";
  for (int i = 0; i < 20000; ++i) script += "REMOVEUSER u" + std::to_string(i) + "\n";
  PlayScript(state, script);
}
BENCHMARK(BM_RemoveUserAfterAddUser)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BattleStatusInARoomOf20000(benchmark::State& state) {
  std::string script =
      "BATTLEOPENED 1 0 0 u0 10.0.0.1 8452 16 0 0 1 recoil\t105.1\tMap\tRoom\tVelmarch 1.0\n"
      "JOINBATTLE 1 hash\nJOINEDBATTLE 1 bob\n";
  for (int i = 0; i < 20000; ++i) script += "JOINEDBATTLE 1 u" + std::to_string(i) + "\n";
  for (int i = 0; i < 20000; ++i)
    script += "CLIENTBATTLESTATUS u" + std::to_string(i) + " " + std::to_string(((i % 16) << 2) | (1 << 10)) + " 255\n";
  PlayScript(state, script);
}
BENCHMARK(BM_BattleStatusInARoomOf20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MillionSaidLines(benchmark::State& state) {
  std::string script;
  script.reserve(30u << 20);
  for (int i = 0; i < 1000000; ++i)
    script += "SAID main u" + std::to_string(i % 100) + " hi " + std::to_string(i) + "\n";
  PlayScript(state, script);
}
BENCHMARK(BM_MillionSaidLines)->Unit(benchmark::kMillisecond)->Iterations(1);

// 100,000 SAID lines from a flooding server at a frame rate of 120, 30, 3 and
// 1 per second: the pump's time follows the wall clock, so a slow frame rate
// does not stretch the flood (goal: within 3 s, no frame over 50 ms of CPU).
void BM_HundredThousandSaidLinesAtFrameRate(benchmark::State& state) {
  std::string script;
  for (int i = 0; i < 100000; ++i)
    script += "SAID main u" + std::to_string(i % 100) + " hi " + std::to_string(i) + "\n";
  PlayScript(state, script, std::chrono::microseconds(1000000 / state.range(0)));
}
BENCHMARK(BM_HundredThousandSaidLinesAtFrameRate)
    ->Arg(120)
    ->Arg(30)
    ->Arg(3)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// `count` lines made by `line` after `opening`, pushed from a loopback
// server `batch` lines at a time as the window takes them (a script of
// gigabytes would itself fill the memory measured), one PumpEvents per frame.
Figures Streamed(const std::string& opening, size_t count, const std::function<std::string(size_t)>& line,
                 size_t batch = 1000) {
  bench::PrepareHome();
  Figures f;
  test::FakeLobbyServer server;
  server.SendBytes(opening);
  long long base = 0;
  PalvestrineWindow* window = NewMeasuredWindow(base);
  const double rssBase = bench::ResidentMiB();
  window->client.connection.Connect("127.0.0.1", server.port());
  // Every received line is logged: the log's count says how far the window is.
  const auto taken = [&] { return window->client.lobbyState.protocolLog.Appended(); };
  const auto deadline = Clock::now() + std::chrono::minutes(20);
  while (!window->client.lobbyState.connected && Clock::now() < deadline)
    window->Run([&] { return window->client.PumpEvents(); });
  const uint64_t start = taken();
  const auto begin = Clock::now();
  size_t pushed = 0;
  // The end is a private line: a server's channels are capped, its senders
  // are not.
  while (Clock::now() < deadline && !window->client.lobbyState.FindChannel("pm:end-of-script")) {
    if (pushed < count && pushed < taken() - start + 2 * batch) {
      std::string bytes;
      for (size_t end = std::min(count, pushed + batch); pushed < end; ++pushed) bytes += line(pushed) + "\n";
      if (pushed == count) bytes += "SAIDPRIVATE end-of-script done\n";
      server.Push(bytes);
    }
    TimeFrame(f, [&] { window->Run([&] { return window->client.PumpEvents(); }); });
  }
  f.seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  f.rssGrowth = bench::ResidentMiB() - rssBase;
  EndMeasuredWindow(f, window, base);
  return f;
}

// Each iteration streams `count` lines made by `line` after `opening`,
// `batch` at a time (Streamed).
void StreamLines(benchmark::State& state, const std::string& opening, size_t count,
                 const std::function<std::string(size_t)>& line, size_t batch = 1000) {
  Figures f;
  for (auto _ : state) f = Streamed(opening, count, line, batch);
  Report(state, f);
}

// A chat line's text of 2,100 bytes.
const std::string& LongText() {
  static const std::string text = [] {
    std::string t;
    while (t.size() < 2100) t += "chatter ";
    t.resize(2100);
    return t;
  }();
  return text;
}

// A logged-in session; with `joined`, the server has joined the player to
// the channels c0 .. c(channels - 1).
std::string Opening(int channels, bool joined) {
  std::string opening = "TASSERVER 0.38 * 8201 0\nACCEPTED bob\nJOIN main\n";
  for (int c = 0; joined && c < channels; ++c) opening += "JOIN c" + std::to_string(c) + "\n";
  return opening;
}

// Lines of 2,100 bytes to state.range(0) channels, state.range(1) lines
// each, in turn; channels the server joined the player to or not.
void StreamToChannels(benchmark::State& state, bool joined) {
  const int channels = static_cast<int>(state.range(0));
  const size_t lines = static_cast<size_t>(channels * state.range(1));
  StreamLines(state, Opening(channels, joined), lines, [&](size_t i) {
    return "SAID c" + std::to_string(i % static_cast<size_t>(channels)) + " u" + std::to_string(i % 50) + " " +
           LongText();
  });
}

void BM_LinesToInventedChannels(benchmark::State& state) { StreamToChannels(state, false); }
BENCHMARK(BM_LinesToInventedChannels)->Args({1000, 2100})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LinesToJoinedChannels(benchmark::State& state) { StreamToChannels(state, true); }
// With #main, the 1,000 channels a server may name.
BENCHMARK(BM_LinesToJoinedChannels)->Args({999, 300})->Unit(benchmark::kMillisecond)->Iterations(1);

// Private lines of 2,100 bytes from state.range(0) senders, state.range(1)
// lines each, in turn.
void BM_PrivateSenders(benchmark::State& state) {
  const int senders = static_cast<int>(state.range(0));
  const size_t lines = static_cast<size_t>(senders * state.range(1));
  StreamLines(state, Opening(0, false), lines, [&](size_t i) {
    return "SAIDPRIVATE sender" + std::to_string(i % static_cast<size_t>(senders)) + " " + LongText();
  });
}
BENCHMARK(BM_PrivateSenders)->Args({200, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

// Fields a server makes long, each line about a megabyte, pushed four lines
// at a time: 800 users and 800 room members named by a megabyte, 800 member
// lists of #main of 90,000 new names each, 300 battles with titles of
// 390 KB.
std::string MegabyteName(size_t i) { return "n" + std::to_string(i) + std::string(1000000, 'x'); }

void FieldFlood(benchmark::State& state, const std::string& opening, size_t count,
                const std::function<std::string(size_t)>& line) {
  StreamLines(state, opening, count, line, 4);
}

void BM_UsersOfMegabyteNames(benchmark::State& state) {
  FieldFlood(state, Opening(0, false), 800, [](size_t i) { return "ADDUSER " + MegabyteName(i) + " DE 0 1"; });
}
BENCHMARK(BM_UsersOfMegabyteNames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RoomMembersOfMegabyteNames(benchmark::State& state) {
  const std::string opening = Opening(0, false) +
                              "BATTLEOPENED 1 0 0 u0 10.0.0.1 8452 16 0 0 1 recoil\t105.1\tMap\tRoom\tVelmarch 1.0\n"
                              "JOINBATTLE 1 hash\nJOINEDBATTLE 1 bob\n";
  FieldFlood(state, opening, 800, [](size_t i) { return "JOINEDBATTLE 1 " + MegabyteName(i); });
}
BENCHMARK(BM_RoomMembersOfMegabyteNames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemberListsOf90000Names(benchmark::State& state) {
  FieldFlood(state, Opening(0, false), 800, [](size_t i) {
    std::string clients = "CLIENTS main";
    for (size_t k = 0; k < 90000; ++k) clients += " m" + std::to_string(i * 90000 + k);
    return clients;
  });
}
BENCHMARK(BM_MemberListsOf90000Names)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BattlesWithLongTitles(benchmark::State& state) {
  const std::string title(390000, 't');
  FieldFlood(state, Opening(0, false), 300, [&](size_t i) {
    const std::string id = std::to_string(i + 1);
    return "BATTLEOPENED " + id + " 0 0 host" + id + " 10.0.0.1 8452 16 0 0 1 recoil\t105.1\tMap\t" + title +
           "\tVelmarch 1.0";
  });
}
BENCHMARK(BM_BattlesWithLongTitles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
