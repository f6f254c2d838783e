// A server may send thousands of battle lines of one kind: each must cost
// about the same however many battles are listed, so ten times the lines
// cost about ten times as much (a per-line walk over the battles would cost a
// hundred times as much).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/lobby_window/palvestrine_window.h"
#include "tests/support/battle_line_flood.h"
#include "tests/support/cost_growth.h"
#include "tests/support/headless_core.h"
#include "tests/support/lobby_home.h"

namespace {

// This thread's CPU time for the flood of `count` lines of the kind, the
// least of two runs.
double FloodCost(size_t kind, int count) {
  const test::BattleLineFlood flood = test::BattleLineFloods(count)[kind];
  double least = 1e30;
  for (int run = 0; run < 2; ++run) {
    auto window = std::make_unique<PalvestrineWindow>(1);
    window->SetClock([] { return 1000.0; });
    for (const std::string& line : flood.setup) window->Run([&] { return window->client.HandleServerLine(line); });
    window->client.room.Enter(flood.joinedBattle);
    const double start = test::ThreadCpuSeconds();
    for (const std::string& line : flood.lines) window->Run([&] { return window->client.HandleServerLine(line); });
    least = std::min(least, test::ThreadCpuSeconds() - start);
  }
  return std::max(least, 1e-3);
}

TEST(BattleLinesCost, EachKindCostsTheSamePerLineHoweverManyBattlesAreListed) {
  test::LobbyHome home;
  test::HeadlessCore core(home.dir.path() / "framework");
  const std::vector<test::BattleLineFlood> kinds = test::BattleLineFloods(1);
  for (size_t kind = 0; kind < kinds.size(); ++kind) {
    const double small = FloodCost(kind, 2000);
    const double large = FloodCost(kind, 20000);
    EXPECT_LT(large / small, test::kLinearGrowthLimit)
        << kinds[kind].name << ": 2,000 lines " << small << " s, 20,000 lines " << large << " s";
  }
}

}  // namespace
