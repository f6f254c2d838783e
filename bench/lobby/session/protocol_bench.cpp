// How fast received lobby lines are split into words and battle announcements
// parsed: 100,000 server lines in the mix a busy lobby sends after login
// (user and battle lists, status changes, chat), reported as lines per second;
// and the longest single arrival of a login burst of users.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "lobby/session/lobby_state.h"
#include "lobby/session/protocol.h"

namespace {

constexpr size_t kLineCount = 100000;

std::string Pick(std::mt19937& random, const std::vector<std::string>& from) { return from[random() % from.size()]; }

// A fixed, reproducible stream shaped like a server session.
const std::vector<std::string>& ServerLines() {
  static const std::vector<std::string> lines = [] {
    std::mt19937 random(20240601);
    const std::vector<std::string> maps = {"Comet Catcher Redux", "Red Comet",          "Tabula v4",
                                           "Quicksilver 1.1",     "Eye of Horus 1.7.1", "Throne v8"};
    const std::vector<std::string> words = {"gg",    "anyone", "up",      "for",    "a",      "team",
                                            "game",  "on",     "the",     "new",    "map",    "?",
                                            "ready", "spec",   "balance", "please", "!start", "lol"};
    auto user = [&] { return "Player" + std::to_string(random() % 4000); };
    auto text = [&] {
      std::string t;
      for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n) t += (t.empty() ? "" : " ") + Pick(random, words);
      return t;
    };
    std::vector<std::string> out;
    out.reserve(kLineCount);
    while (out.size() < kLineCount) {
      const unsigned kind = random() % 100;
      const std::string id = std::to_string(random() % 600);
      if (kind < 20) {
        out.push_back("ADDUSER " + user() + " DE " + std::to_string(random() % 900000) + " SpringLobby 0.270");
      } else if (kind < 40) {
        out.push_back("CLIENTSTATUS " + user() + " " + std::to_string(random() % 32));
      } else if (kind < 50) {
        out.push_back("CLIENTBATTLESTATUS " + user() + " " + std::to_string(random() % 30000000) + " " +
                      std::to_string(random() % 16777216));
      } else if (kind < 62) {
        out.push_back("BATTLEOPENED " + id + " 0 0 " + user() + " 10.0.0." + std::to_string(random() % 250) + " 8452 " +
                      std::to_string(2 + random() % 30) + " " + std::to_string(random() % 2) + " 0 " +
                      std::to_string(static_cast<int32_t>(random())) + " recoil\t105.1.1-" +
                      std::to_string(2000 + random() % 500) + " BAR\t" + Pick(random, maps) + "\t" + text() +
                      "\tVelmarch test-" + std::to_string(random() % 30000));
      } else if (kind < 70) {
        out.push_back("UPDATEBATTLEINFO " + id + " " + std::to_string(random() % 10) + " 0 " +
                      std::to_string(static_cast<int32_t>(random())) + " " + Pick(random, maps));
      } else if (kind < 76) {
        out.push_back("JOINEDBATTLE " + id + " " + user());
      } else if (kind < 80) {
        out.push_back("LEFTBATTLE " + id + " " + user());
      } else if (kind < 92) {
        out.push_back("SAID main " + user() + " " + text());
      } else if (kind < 97) {
        out.push_back("SAIDBATTLE " + user() + " " + text());
      } else {
        out.push_back("SAIDPRIVATE " + user() + " " + text());
      }
    }
    return out;
  }();
  return lines;
}

void BM_TokenizeServerLines(benchmark::State& state) {
  const auto& lines = ServerLines();
  for (auto _ : state) {
    for (const std::string& line : lines) benchmark::DoNotOptimize(palvestrine::ParseProtocolLine(line));
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeServerLines)->Unit(benchmark::kMillisecond);

void BM_ParseBattleAnnouncements(benchmark::State& state) {
  std::vector<palvestrine::ProtocolLine> battles;
  for (const std::string& line : ServerLines()) {
    if (line.rfind("BATTLEOPENED ", 0) == 0) battles.push_back(palvestrine::ParseProtocolLine(line));
  }
  for (auto _ : state) {
    for (const auto& line : battles) benchmark::DoNotOptimize(palvestrine::ParseBattleOpened(line));
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * battles.size()), benchmark::Counter::kIsRate);
  state.counters["battle lines"] = static_cast<double>(battles.size());
}
BENCHMARK(BM_ParseBattleAnnouncements)->Unit(benchmark::kMillisecond);

// What the dispatcher does with each line: split it, and parse it further
// when it announces a battle.
void BM_TokenizeAndParseServerLines(benchmark::State& state) {
  const auto& lines = ServerLines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      const palvestrine::ProtocolLine parsed = palvestrine::ParseProtocolLine(line);
      if (parsed.command == "BATTLEOPENED" || parsed.command == "ADDOPENBATTLE")
        benchmark::DoNotOptimize(palvestrine::ParseBattleOpened(parsed));
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * lines.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeAndParseServerLines)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A login burst of 300,000 users, past the 262,144th, into the lobby's user
// list: the longest single arrival, beside the same arrivals appended to a
// plain vector (which moves every element it holds when it crosses a power
// of two). Reported as longest_ms (the list) and vector_longest_ms.
// The longest single add(make(i)) of `count`, timing only the add.
template <class Make, class Add>
double LongestAddMs(int count, Make make, Add add) {
  double longest = 0;
  for (int i = 0; i < count; ++i) {
    auto element = make(i);
    const auto start = std::chrono::steady_clock::now();
    add(std::move(element));
    longest =
        std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return longest;
}

palvestrine::LobbyUser MakeUser(int i) {
  palvestrine::LobbyUser user;
  user.name = "Player" + std::to_string(i);
  user.info = "DE " + std::to_string(i % 900000) + " SpringLobby 0.270 and some more words of an ADDUSER line";
  return user;
}

template <class Add>
double LongestArrivalMs(Add add) {
  return LongestAddMs(300000, MakeUser, add);
}

void BM_UserLoginBurst(benchmark::State& state) {
  double longest = 0;
  double vectorLongest = 0;
  double hashedVectorLongest = 0;
  for (auto _ : state) {
    palvestrine::LobbyState lobby;
    // The list itself, as UpsertUser adds to it: the session lists at most
    // kMaxUsers, fewer than this burst brings.
    longest = std::max(longest, LongestArrivalMs([&](palvestrine::LobbyUser user) {
                         if (!lobby.FindUser(user.name)) lobby.users.push_back(std::move(user));
                       }));
    std::vector<palvestrine::LobbyUser> plain;
    vectorLongest = std::max(vectorLongest,
                             LongestArrivalMs([&](palvestrine::LobbyUser user) { plain.push_back(std::move(user)); }));
    // The list as it was: a vector with a std::unordered_map of names.
    std::vector<palvestrine::LobbyUser> hashed;
    std::unordered_map<std::string, size_t> byName;
    hashedVectorLongest = std::max(hashedVectorLongest, LongestArrivalMs([&](palvestrine::LobbyUser user) {
                                     byName.emplace(user.name, hashed.size());
                                     hashed.push_back(std::move(user));
                                   }));
  }
  state.counters["longest_ms"] = longest;
  state.counters["vector_longest_ms"] = vectorLongest;
  state.counters["hashed_vector_longest_ms"] = hashedVectorLongest;
}
BENCHMARK(BM_UserLoginBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

// 20,000 battles opened one line at a time, past the 16,384th: the longest
// single opening in the lobby's battle list (longest_ms), beside the list as
// it was, a vector with std::unordered_map indexes by id and by founder
// (hashed_vector_longest_ms).
palvestrine::BattleInfo MakeBattle(int i) {
  palvestrine::BattleInfo battle;
  battle.id = i + 1;
  battle.founder = "Host" + std::to_string(i);
  battle.title = "Battle " + std::to_string(i) + " of a busy server, all welcome";
  battle.mapName = "Velmarch Crossing " + std::to_string(i % 40);
  battle.gameName = "Velmarch 1.4." + std::to_string(i % 7);
  battle.engineName = "Recoil";
  battle.engineVersion = "2025.01." + std::to_string(i % 5);
  return battle;
}

template <class Add>
double LongestBattleOpeningMs(Add add) {
  return LongestAddMs(20000, MakeBattle, add);
}

void BM_BattleOpeningBurst(benchmark::State& state) {
  double longest = 0;
  double hashedVectorLongest = 0;
  for (auto _ : state) {
    palvestrine::LobbyState lobby;
    longest = std::max(
        longest, LongestBattleOpeningMs([&](const palvestrine::BattleInfo& battle) { lobby.UpsertBattle(battle); }));
    std::vector<palvestrine::BattleInfo> battles;
    std::unordered_map<int, size_t> byId;
    std::unordered_map<std::string, size_t> byFounder;
    hashedVectorLongest =
        std::max(hashedVectorLongest, LongestBattleOpeningMs([&](const palvestrine::BattleInfo& battle) {
                   byId.emplace(battle.id, battles.size());
                   byFounder.emplace(battle.founder, battles.size());
                   battles.push_back(battle);
                 }));
  }
  state.counters["longest_ms"] = longest;
  state.counters["hashed_vector_longest_ms"] = hashedVectorLongest;
}
BENCHMARK(BM_BattleOpeningBurst)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
