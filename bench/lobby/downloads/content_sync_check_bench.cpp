// The content check of 2,000 battles against 5,000 maps and 500 games.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lobby/downloads/content_sync_check.h"

namespace {

using namespace palvestrine;

// Builds a content database and a list of battles in memory, then times one checker going over all
// the battles in each iteration. The two builders share their numbering formulas, so changing a
// name pattern or a modulus in one means changing the other, or battles stop finding their
// records. No files are read here: the paths and hashes are mere filler text.
LocalContentDatabase Content() {
  LocalContentDatabase db;
  for (int i = 0; i < 20; ++i)
    db.engines.push_back(
        {"105.1." + std::to_string(i), "/d/engine/105.1." + std::to_string(i) + "/spring", EnginePlatformLinux});
  for (int i = 0; i < 5000; ++i) {
    const std::string name = "Map_Of_Realm_" + std::to_string(i) + "_V" + std::to_string(i % 7);
    db.maps.push_back({name, name + (i % 2 ? ".sd7" : ".sdz"), "0123456789abcdef", "/d/maps/" + name + ".sd7"});
  }
  for (int i = 0; i < 500; ++i) {
    const std::string name = "Velmarch Game " + std::to_string(i) + " v1." + std::to_string(i % 9);
    db.games.push_back({name,
                        "velmarch:test-" + std::to_string(i),
                        name,
                        "5f4dcc3b5aa765d61d8327deb882cf99",
                        "/d/packages/x.sdp",
                        {}});
  }
  return db;
}

std::vector<BattleInfo> Battles() {
  // Half the battles find everything (at varying places in the lists), half
  // miss the map and game, which walks every record.
  std::vector<BattleInfo> battles;
  for (int i = 0; i < 2000; ++i) {
    BattleInfo b;
    b.id = i;
    // Content has versions 105.1.0 to 105.1.19, so the remainders 20 to 24 name an engine without
    // a record.
    b.engineVersion = "105.1." + std::to_string(i % 25);
    const int m = (i * 37) % 5000;
    // The spelling differs from the record on purpose of matching: battle 1 asks for "Map Of Realm
    // 37 V2.0" where the record says "Map_Of_Realm_37_V2", so plain string equality would not find
    // it.
    b.mapName = i % 2 ? "Map Of Realm " + std::to_string(m) + " V" + std::to_string(m % 7) + ".0" : "Absent Map";
    const int g = (i * 13) % 500;
    b.gameName = i % 2 ? "Velmarch Game " + std::to_string(g) + " 1." + std::to_string(g % 9) : "Absent Game";
    battles.push_back(b);
  }
  return battles;
}

void BM_CheckAllBattles(benchmark::State& state) {
  const LocalContentDatabase db = Content();
  const std::vector<BattleInfo> battles = Battles();
  const ContentSyncChecker checker;
  int ready = 0;
  for (auto _ : state) {
    // Reset in each pass, so the counter gives the ready battles of one pass, not a running sum.
    ready = 0;
    for (const BattleInfo& battle : battles) ready += checker.CheckBattle(battle, db).syncState == 1;
    benchmark::ClobberMemory();
  }
  if (ready == 0) state.SkipWithError("no battle was ready");
  state.counters["battles_per_s"] =
      benchmark::Counter(static_cast<double>(battles.size()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["ready"] = ready;
}
BENCHMARK(BM_CheckAllBattles)->Unit(benchmark::kMillisecond);

}  // namespace
