// A login burst through the lobby window's dispatcher: the greeting and
// login, 10,000 users with their rank answers, 200 channels with their member
// lists, 2,000 open battles with their updates and 8,000 users in them, the
// user's own join, 20,000 battle status lines, then 50,000 status and chat
// lines with room chat among them. Reports lines per second and the heap that
// the session takes: the peak while the burst is replayed, and what stays
// afterwards (the queued requests to the server dropped). A second run times
// every line and reports the cost of each command's handler.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/lobby_window/palvestrine_window.h"
#include "bench/app/lobby_bench_support.h"

namespace {

constexpr int kUsers = 10000;
constexpr int kChannels = 200;
constexpr int kBattles = 2000;
constexpr int kUsersInBattles = 8000;
constexpr int kBattleStatus = 20000;
constexpr int kStatusAndChat = 50000;
// The user's room, hosted by User(kOwnRoom).
constexpr int kOwnRoom = 5;

std::string User(int i) { return (i % 4 == 0 ? "[TAG]Player" : "Player") + std::to_string(i); }

std::string MapName(int i) { return "Map " + std::to_string(i % 300) + " v" + std::to_string(i % 3); }
std::string GameName(int i) { return "Velmarch " + std::to_string(1 + i % 12) + ".0"; }

// Some of the battles' engines, maps and games are local.
palvestrine::LocalContentDatabase Content() {
  palvestrine::LocalContentDatabase db;
  db.engines = {{"105.1", "/d/engine/105.1/spring", palvestrine::EnginePlatformLinux},
                {"106.0", "/d/engine/106.0/spring", palvestrine::EnginePlatformLinux}};
  for (int i = 0; i < 300; i += 2) {
    const std::string name = MapName(i);
    db.maps.push_back({name, name + ".sd7", "", "/d/maps/" + name + ".sd7"});
  }
  for (int i = 0; i < 12; i += 3) db.games.push_back({GameName(i), GameName(i) + ".sdz", GameName(i), "", "", {}});
  return db;
}

// Built once, with a fixed seed.
const std::vector<std::string>& BurstLines() {
  static const std::vector<std::string> lines = [] {
    std::mt19937 random(7);
    const std::vector<std::string> words = {"gg",  "anyone", "up", "for",   "a",    "team",    "game",   "on",  "the",
                                            "new", "map",    "?",  "ready", "spec", "balance", "please", "lol", "ring"};
    auto text = [&] {
      std::string t;
      for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n)
        t += (t.empty() ? "" : " ") + words[random() % words.size()];
      return t;
    };
    std::vector<std::string> out = {"TASSERVER 0.38 * 8201 0", "ACCEPTED Bob"};
    for (int i = 0; i < kUsers; ++i) {
      out.push_back("ADDUSER " + User(i) + " DE 0 " + std::to_string(100000 + i) + " Marvolund 0.1");
    }
    for (int c = 0; c < kChannels; ++c) {
      const std::string name = c == 0 ? "main" : "channel" + std::to_string(c);
      out.push_back("CHANNEL " + name + " " + std::to_string(c == 0 ? kUsers : 50) + " a topic");
    }
    // main holds everybody, in lines of 100 names; the others 50 members each.
    for (int first = 0; first < kUsers; first += 100) {
      std::string line = "CLIENTS main";
      for (int i = first; i < first + 100; ++i) line += " " + User(i);
      out.push_back(line);
    }
    for (int c = 1; c < kChannels; ++c) {
      std::string line = "CLIENTS channel" + std::to_string(c);
      for (int k = 0; k < 50; ++k) line += " " + User(static_cast<int>(random() % kUsers));
      out.push_back(line);
    }
    // Battles hosted by the first kBattles users, each announced and updated.
    for (int b = 0; b < kBattles; ++b) {
      out.push_back("BATTLEOPENED " + std::to_string(b) + " 0 0 " + User(b) + " 10.0." + std::to_string(b / 250) + "." +
                    std::to_string(b % 250) + " 8452 16 0 0 " + std::to_string(100000 + b) + " recoil\t" +
                    (b % 5 == 0 ? "104.0" : "105.1") + "\t" + MapName(b) + "\tGame " + std::to_string(b) +
                    ", all welcome\t" + GameName(b));
    }
    for (int b = 0; b < kBattles; ++b) {
      out.push_back("UPDATEBATTLEINFO " + std::to_string(b) + " " + std::to_string(random() % 4) + " 0 " +
                    std::to_string(200000 + b) + " " + MapName(b + static_cast<int>(random() % 2)));
    }
    std::vector<int> battleOf(kUsers, -1);
    for (int b = 0; b < kBattles; ++b) {
      battleOf[b] = b;
      out.push_back("JOINEDBATTLE " + std::to_string(b) + " " + User(b));
    }
    for (int i = kBattles; i < kBattles + kUsersInBattles; ++i) {
      battleOf[i] = static_cast<int>(random() % kBattles);
      out.push_back("JOINEDBATTLE " + std::to_string(battleOf[i]) + " " + User(i));
    }
    // The user joins a room and is asked for its status.
    out.push_back("JOINBATTLE " + std::to_string(kOwnRoom) + " hash");
    out.push_back("JOINEDBATTLE " + std::to_string(kOwnRoom) + " Bob");
    out.push_back("REQUESTBATTLESTATUS");
    for (int n = 0; n < kBattleStatus; ++n) {
      const int i = static_cast<int>(random() % (kBattles + kUsersInBattles));
      out.push_back("CLIENTBATTLESTATUS " + User(i) + " " + std::to_string(random() & 0x0FC3FFFE) + " " +
                    std::to_string(random() % 0x1000000));
    }
    for (int n = 0; n < kStatusAndChat; ++n) {
      const unsigned kind = random() % 100;
      const std::string user = User(static_cast<int>(random() % kUsers));
      if (kind < 2) {
        // Room chat of the autohost and the players: options, votes.
        const std::string speaker = random() % 2 ? User(kOwnRoom) : user;
        const char* phrases[] = {"Global setting changed by x (startmetal=2000)",
                                 "New vote: !forcestart",
                                 "Vote passed",
                                 "!split h 25",
                                 "Balancing teams...",
                                 "gg"};
        out.push_back("SAIDBATTLE " + speaker + " " + phrases[random() % 6]);
      } else if (kind < 4) {
        // Users move between battles.
        const int i = kBattles + static_cast<int>(random() % kUsersInBattles);
        const int to = static_cast<int>(random() % kBattles);
        out.push_back("LEFTBATTLE " + std::to_string(battleOf[i]) + " " + User(i));
        out.push_back("JOINEDBATTLE " + std::to_string(to) + " " + User(i));
        battleOf[i] = to;
      } else if (kind < 40) {
        out.push_back("CLIENTSTATUS " + user + " " + std::to_string(random() % 32));
      } else if (kind < 60) {
        out.push_back("USERINFO " + user + " x y " + std::to_string(random() % 8));
      } else if (kind < 92) {
        const int c = static_cast<int>(random() % kChannels);
        out.push_back("SAID " + (c == 0 ? std::string("main") : "channel" + std::to_string(c)) + " " + user + " " +
                      text());
      } else if (kind < 96) {
        out.push_back("SAIDEX main " + user + " " + text());
      } else if (kind < 98) {
        out.push_back("JOINED channel" + std::to_string(1 + random() % (kChannels - 1)) + " " + user);
      } else {
        out.push_back("SAIDPRIVATE " + user + " " + text());
      }
    }
    return out;
  }();
  return lines;
}

// A connected window that waits for the greeting to log in.
PalvestrineWindow* NewWindow() {
  auto* window = new PalvestrineWindow(1);
  window->SetClock([] { return 1000.0; });
  window->client.localContent.TakeOver(Content());
  window->client.settings.username = "bob";
  window->client.lobbyState.connected = true;
  window->client.account.Login();  // waits for the greeting
  return window;
}

void BM_LoginBurst(benchmark::State& state) {
  bench::PrepareHome();
  const std::vector<std::string>& lines = BurstLines();
  long long peak = 0;
  long long retained = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const long long base = bench::g_heapBytes.load();
    bench::g_heapPeak = base;
    auto* window = NewWindow();
    state.ResumeTiming();

    for (const std::string& line : lines) window->Run([&] { return window->client.HandleServerLine(line); });

    state.PauseTiming();
    peak = bench::g_heapPeak.load() - base;
    window->client.connection.Disconnect();  // drops the queued GETUSERINFO requests
    retained = bench::g_heapBytes.load() - base;
    benchmark::DoNotOptimize(&window->client.lobbyState.users);
    delete window;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["retained_MiB"] = static_cast<double>(retained) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LoginBurst)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same burst with every line timed: per command, the total and the mean
// time of its handler (counters "<COMMAND>_ms" and "<COMMAND>_us_per_line").
void BM_LoginBurstByCommand(benchmark::State& state) {
  bench::PrepareHome();
  const std::vector<std::string>& lines = BurstLines();
  std::map<std::string, std::pair<double, int>> byCommand;  // seconds, lines
  for (auto _ : state) {
    state.PauseTiming();
    byCommand.clear();
    auto* window = NewWindow();
    state.ResumeTiming();
    for (const std::string& line : lines) {
      const auto start = std::chrono::steady_clock::now();
      window->Run([&] { return window->client.HandleServerLine(line); });
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      auto& entry = byCommand[line.substr(0, line.find(' '))];
      entry.first += took.count();
      ++entry.second;
    }
    state.PauseTiming();
    window->client.connection.Disconnect();
    delete window;
    state.ResumeTiming();
  }
  for (const auto& [command, entry] : byCommand) {
    state.counters[command + "_ms"] = entry.first * 1000.0;
    state.counters[command + "_us_per_line"] = entry.first * 1e6 / entry.second;
  }
}
BENCHMARK(BM_LoginBurstByCommand)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
