// The content check of battles against the local content, as tables.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/archive_names.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/sync_state.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace palvestrine;

namespace {

LocalContentDatabase Content() {
  LocalContentDatabase db;
  db.engines = {
      {"105.1.1-2590-gabc123 xyz", "/d/engine/105.1.1-2590-gabc123 xyz/spring", EnginePlatformLinux},
      {"105-1", "/d/engine/105-1/spring", EnginePlatformUnknown},
      {"2025.04.10", "/d/engine/2025.04.10/recoil.exe", EnginePlatformWindows},
      {"other", "/d/engine/Recoil 99/spring", EnginePlatformLinux},
  };
  db.maps = {
      {"Red_Rock_V2", "Red_Rock_V2.sd7", "0123456789abcdef", "/d/maps/Red_Rock_V2.sd7"},
      {"Red_Rock_3", "Red_Rock_3.sdz", "", "/d/maps/Red_Rock_3.sdz"},
      {"archive-name", "Glacier.Pass.sd7", "", "/d/maps/Glacier.Pass.sd7"},
      {"TestMap", "TestMap.sd7", "", "/d/maps/TestMap.sd7", "TestMap 1.0"},
  };
  db.games = {
      {"some_game_1.2", "some_game_1.2.sdz", "some_game_1.2", "aaaaaaaaaaaaaaaa", "/d/games/some_game_1.2.sdz", {}},
      {"Velmarch 1.4", "some-game:test-25", "Velmarch 1.4", "5f4dcc3b5aa765d61d8327deb882cf99", "/p.sdp", {}},
  };
  return db;
}

BattleInfo Battle(const std::string& engine, const std::string& map, const std::string& game) {
  BattleInfo b;
  b.id = 7;
  b.title = "room";
  b.engineVersion = engine;
  b.mapName = map;
  b.gameName = game;
  return b;
}

struct Row {
  const char* what;
  bool windows;
  std::string engine, map, game;
  bool engineLocal, mapLocal, gameLocal;
  int syncState;
};

}  // namespace

TEST(ContentSyncChecker, BattlesAgainstLocalContent) {
  const LocalContentDatabase db = Content();
  const std::vector<Row> rows = {
      {"ready", false, "105.1.1-2590-gabc123 XYZ", "Red Rock V2", "Velmarch 1.4", true, true, true, 1},
      {"engine by key", false, "105.1", "Red_Rock_V2", "velmarch-1.4", true, true, true, 1},
      {"engine by executable path", false, "/d/engine/Recoil 99/spring", "Red Rock V2", "Velmarch 1.4", true, true,
       true, 1},
      {"engine missing", false, "104.0", "Red Rock V2", "Velmarch 1.4", false, true, true, 2},
      {"engine empty", false, "", "Red Rock V2", "Velmarch 1.4", false, true, true, 2},
      {"map missing", false, "105.1", "Red Rock 3.1", "Velmarch 1.4", true, false, true, 3},
      {"map .0 rule", false, "105.1", "Red Rock 3.0", "Velmarch 1.4", true, true, true, 1},
      {"map .0 needs two chars", false, "105.1", ".0", "Velmarch 1.4", true, false, true, 3},
      {"map by file name", false, "105.1", "Glacier Pass sd7", "Velmarch 1.4", true, true, true, 1},
      {"map by stem", false, "105.1", "glacier-pass", "Velmarch 1.4", true, true, true, 1},
      {"map by record name", false, "105.1", "Archive Name", "Velmarch 1.4", true, true, true, 1},
      {"map no substring", false, "105.1", "Red Rock", "Velmarch 1.4", true, false, true, 3},
      // A map whose own name is read is what the engine loads: by that name only.
      {"map by its own name", false, "105.1", "TestMap 1.0", "Velmarch 1.4", true, true, true, 1},
      {"map by another spelling", false, "105.1", "testmap 1.0", "Velmarch 1.4", true, false, true, 3},
      {"map by a named map's stem", false, "105.1", "TestMap", "Velmarch 1.4", true, false, true, 3},
      {"map by a named map's file", false, "105.1", "TestMap.sd7", "Velmarch 1.4", true, false, true, 3},
      {"game missing", false, "105.1", "Red Rock V2", "Velmarch 1.5", true, true, false, 4},
      {"game by versioned key", false, "105.1", "Red Rock V2", "Some Game V1.2", true, true, true, 1},
      {"game by tag", false, "105.1", "Red Rock V2", "Some Game test-25", true, true, true, 1},
      {"game by checksum", false, "105.1", "Red Rock V2", "5F4DCC3B5AA765D61D8327DEB882CF99", true, true, true, 1},
      {"engine and map missing", false, "1", "Nowhere", "Velmarch 1.4", false, false, true, 5},
      {"all missing", false, "", "", "", false, false, false, 5},
      // The platform filter: Linux engines do not count with the Windows
      // conventions on, Windows engines do not count without them, unknown
      // platforms count in both.
      {"linux engine, windows mode", true, "105.1.1-2590-gabc123 xyz", "Red Rock V2", "Velmarch 1.4", false, true, true,
       2},
      {"unknown platform, windows mode", true, "105-1", "Red Rock V2", "Velmarch 1.4", true, true, true, 1},
      {"windows engine, windows mode", true, "2025.04.10", "Red Rock V2", "Velmarch 1.4", true, true, true, 1},
      {"windows engine, linux mode", false, "2025.04.10", "Red Rock V2", "Velmarch 1.4", false, true, true, 2},
  };
  const ContentSyncChecker checker;
  for (const Row& row : rows) {
    SetWindowsPlatform(row.windows);
    BattleInfo in = Battle(row.engine, row.map, row.game);
    in.missingContent = {"stale"};
    const BattleInfo out = checker.CheckBattle(in, db);
    EXPECT_EQ(out.engineLocal, row.engineLocal) << row.what;
    EXPECT_EQ(out.mapLocal, row.mapLocal) << row.what;
    EXPECT_EQ(out.gameLocal, row.gameLocal) << row.what;
    EXPECT_EQ(out.syncState, row.syncState) << row.what;
    std::vector<std::string> missing;
    if (!row.engineLocal) missing.push_back("engine: " + row.engine);
    if (!row.mapLocal) missing.push_back("map: " + row.map);
    if (!row.gameLocal) missing.push_back("game/mod: " + row.game);
    EXPECT_EQ(out.missingContent, missing) << row.what;
    EXPECT_EQ(out.id, 7) << row.what;
    EXPECT_EQ(out.title, "room") << row.what;
    // Checking the result again gives the same result.
    const BattleInfo again = checker.CheckBattle(out, db);
    EXPECT_EQ(again.missingContent, out.missingContent) << row.what;
    EXPECT_EQ(again.syncState, out.syncState) << row.what;
  }
  SetWindowsPlatform(false);
}

// A map the engine would not load though a local file goes by its name is
// missing with the reason; a map nothing resembles has none.
TEST(ContentSyncChecker, AMissingMapSaysWhyWhenALocalFileGoesByItsName) {
  const LocalContentDatabase db = Content();
  const ContentSyncChecker checker;
  const BattleInfo stem = checker.CheckBattle(Battle("105.1", "TestMap", "Velmarch 1.4"), db);
  EXPECT_FALSE(stem.mapLocal);
  EXPECT_EQ(stem.mapMissingReason,
            "the local TestMap.sd7 is the map \"TestMap 1.0\"; the engine loads a map only by its exact name");
  EXPECT_EQ(checker.CheckBattle(Battle("105.1", "Nowhere", "Velmarch 1.4"), db).mapMissingReason, "");
  // Checked again once the map is here, the reason goes.
  BattleInfo again = stem;
  again.mapName = "TestMap 1.0";
  EXPECT_EQ(checker.CheckBattle(again, db).mapMissingReason, "");
}

// An archive the program refuses (its map would unpack too large, or came
// out unreadable) is no map for any battle: the battle is not ready and
// says why; another archive of the same map that is not refused is the map.
TEST(ContentSyncChecker, ARefusedArchiveIsNeverCountedAsPresent) {
  const std::string bomb = "its map maps/Bomb.smf would unpack to 2.0 GiB, more than the 512.0 MiB a map may take";
  const std::string unreadable = "its map maps/Ashen.smf came out unreadable";
  LocalContentDatabase db = Content();
  db.maps.push_back({"Bomb", "Bomb.sd7", "", "/d/maps/Bomb.sd7", "Bomb 1.0", bomb});
  // The same map twice, refused in one archive only, in either order.
  db.maps.push_back({"Cliff", "Cliff.sd7", "", "/d/maps/Cliff.sd7", "Cliff 1.0", bomb});
  db.maps.push_back({"Cliff", "Cliff.sdz", "", "/d/maps/Cliff.sdz", "Cliff 1.0"});
  db.maps.push_back({"Dune", "Dune.sdz", "", "/d/maps/Dune.sdz", "Dune 2"});
  db.maps.push_back({"Dune", "Dune.sd7", "", "/d/maps/Dune.sd7", "Dune 2", bomb});
  // Its own name unread: refused by its file's name as well.
  db.maps.push_back({"Ashen", "Ashen.sd7", "", "/d/maps/Ashen.sd7", "", unreadable});
  const struct {
    const char* what;
    std::string engine, map;
    bool mapLocal;
    int syncState;
    std::string reason;
  } rows[] = {
      {"refused", "105.1", "Bomb 1.0", false, 3, "the program refuses the local Bomb.sd7: " + bomb},
      {"refused, engine missing too", "104.0", "Bomb 1.0", false, 5, "the program refuses the local Bomb.sd7: " + bomb},
      {"refused by its file's name", "105.1", "Ashen", false, 3,
       "the program refuses the local Ashen.sd7: " + unreadable},
      {"refused copy first, another taken", "105.1", "Cliff 1.0", true, 1, ""},
      {"refused copy last, another taken", "105.1", "Dune 2", true, 1, ""},
      {"a name no refused map answers to", "105.1", "Bomb 2.0", false, 3, ""},
  };
  const ContentSyncChecker checker;
  for (const auto& row : rows) {
    const BattleInfo out = checker.CheckBattle(Battle(row.engine, row.map, "Velmarch 1.4"), db);
    EXPECT_EQ(out.mapLocal, row.mapLocal) << row.what;
    EXPECT_EQ(out.syncState, row.syncState) << row.what;
    EXPECT_EQ(out.mapMissingReason, row.reason) << row.what;
    EXPECT_EQ(std::count(out.missingContent.begin(), out.missingContent.end(), "map: " + row.map), !row.mapLocal)
        << row.what;
  }
  // The refusal lifted (the archive replaced by a good one): the map is here.
  db.maps[4].refusal.clear();
  const BattleInfo lifted = checker.CheckBattle(Battle("105.1", "Bomb 1.0", "Velmarch 1.4"), db);
  EXPECT_TRUE(lifted.mapLocal);
  EXPECT_EQ(lifted.syncState, 1);
  EXPECT_EQ(lifted.mapMissingReason, "");
}

// An archive the engine ignores for another of its file name, compared
// without case, is no content for any battle, a map's or a game's: the
// battle is missing it and says which archive the engine reads instead.
// Here a map archive in the first data folder holds the file name of a game
// in ~/.spring, and a second copy of a map the name of the first.
TEST(ContentSyncChecker, AnArchiveTheEngineIgnoresIsMissingWithWhatItReads) {
  const fs::path write = "/d", spring = "/h/.spring";
  LocalContentDatabase db = Content();
  db.data_dirs = {spring, write};
  db.maps = {{"Canyon", "Canyon.sd7", "", spring / "maps/Canyon.sd7", "Canyon 1.0"},
             {"canyon", "canyon.sd7", "", write / "maps/canyon.sd7", "Canyon 3.0"},
             {"keeper-game-1.0", "Keeper-Game-1.0.sdz", "", write / "maps/Keeper-Game-1.0.sdz", "Keeper 1"}};
  db.games = {
      {"Keeper Game 1.0", "keeper-game-1.0.sdz", "Keeper Game 1.0", "", spring / "games/keeper-game-1.0.sdz", {}},
      {"Velmarch 1.4", "velmarch.sdz", "Velmarch 1.4", "", write / "games/velmarch.sdz", {}}};
  MarkIgnoredArchives(db, {write, spring});
  const auto reason = [](const fs::path& ignored, const fs::path& read) {
    return "the engine ignores the local " + ignored.string() + ": it reads " + read.string() +
           " instead (one archive for each file name, compared without case)";
  };
  const ContentSyncChecker checker;
  const BattleInfo map = checker.CheckBattle(Battle("105.1", "Canyon 1.0", "Velmarch 1.4"), db);
  EXPECT_FALSE(map.mapLocal);
  EXPECT_TRUE(map.gameLocal);
  EXPECT_EQ(map.mapMissingReason, reason(spring / "maps/Canyon.sd7", write / "maps/canyon.sd7"));
  EXPECT_EQ(map.gameMissingReason, "");
  const BattleInfo game = checker.CheckBattle(Battle("105.1", "Canyon 3.0", "Keeper Game 1.0"), db);
  EXPECT_TRUE(game.mapLocal);
  EXPECT_FALSE(game.gameLocal);
  EXPECT_EQ(game.syncState, SyncStateMissingGame);
  EXPECT_THAT(game.missingContent, ElementsAre("game/mod: Keeper Game 1.0"));
  EXPECT_EQ(game.gameMissingReason, reason(spring / "games/keeper-game-1.0.sdz", write / "maps/Keeper-Game-1.0.sdz"));
  // The clash gone (the map archive renamed), the game is here and the
  // reason goes.
  db.maps[2].path = write / "maps/Keeper.sdz";
  MarkIgnoredArchives(db, {write, spring});
  const BattleInfo again = checker.CheckBattle(game, db);
  EXPECT_TRUE(again.gameLocal);
  EXPECT_EQ(again.gameMissingReason, "");
}

TEST(ContentSyncChecker, UnknownUntilCheckedAndEmptyContentMissesEverything) {
  EXPECT_EQ(BattleInfo().syncState, 0);
  const BattleInfo out = ContentSyncChecker().CheckBattle(Battle("105.1", "Map", "Game"), LocalContentDatabase());
  EXPECT_EQ(out.syncState, 5);
  EXPECT_THAT(out.missingContent, ElementsAre("engine: 105.1", "map: Map", "game/mod: Game"));
}

TEST(ContentSyncChecker, ManualDownloadHints) {
  const ContentSyncChecker checker;
  const LocalContentDatabase db = Content();
  EXPECT_THAT(checker.ManualDownloadHints(checker.CheckBattle(Battle("105.1", "X", "Velmarch 1.4"), db)),
              ElementsAre("map: pr-downloader --download-map \"X\" or mirror X.sd7/.sdz"));
  EXPECT_THAT(checker.ManualDownloadHints(checker.CheckBattle(Battle("105.1", "Red Rock V2", "Velmarch 1.4"), db)),
              ElementsAre("All required content appears local."));
  EXPECT_THAT(checker.ManualDownloadHints(Battle("9", "M", "G")),
              ElementsAre("engine: pr-downloader --download-engine \"9\"",
                          "map: pr-downloader --download-map \"M\" or mirror M.sd7/.sdz",
                          "game/mod: pr-downloader --download-game \"G\""));
  // Nothing to name: no instruction, and so the all-local line.
  EXPECT_THAT(checker.ManualDownloadHints(Battle("", "", "")), ElementsAre("All required content appears local."));
}

TEST(ContentNames, KeysAndMatching) {
  EXPECT_EQ(NormalizeContentName("Red_Rock V2.sd7"), "redrockv2sd7");
  EXPECT_EQ(NormalizeContentName("\xc3\x84rger-!"), "rger");
  EXPECT_EQ(NormalizeVersionedName("Some Game V1.2"), "somegame12");
  EXPECT_EQ(NormalizeVersionedName("vv-1 v x v"), "v1vxv");
  EXPECT_EQ(NormalizeVersionedName("Rev 3"), "re3");
  EXPECT_TRUE(NormalizedNameEquals("redrockv2", "Red_Rock-V2"));
  EXPECT_FALSE(NormalizedNameEquals("redrockv2", "Red_Rock-V2.sd7"));
  EXPECT_FALSE(NormalizedNameEquals("redrock", "Red_Rock-V2"));
  EXPECT_TRUE(NormalizedNameEquals("", "--"));
  EXPECT_TRUE(GameNameMatches("a b", "ab", "ab", "A B"));
  EXPECT_TRUE(GameNameMatches("x", "somegame12", "somegame12", "some_game_v1.2"));
  EXPECT_FALSE(GameNameMatches("x", "somegame", "somegame", "some game 1"));
}

// One checker kept across scans: each battle's map is judged against the
// maps as they are now, never as they were when it last looked, and always as
// each map's own keys judge it.
TEST(ContentSyncChecker, AKeptCheckerFollowsTheMapsAsTheyChange) {
  const ContentSyncChecker checker;
  LocalContentDatabase db = Content();
  const std::vector<std::string> names = {
      "Red Rock V2", "red_rock_3",      "Glacier Pass 1.0", "Glacier.Pass.sd7",  "archive-name",
      "Frost Ridge", "Frost Ridge 2.0", "Frost_Ridge.sdz",  "Frost Ridge 2.0.0", ""};
  struct Step {
    std::string what;
    std::function<void(LocalContentDatabase&)> change;
  } steps[] = {
      {"as scanned", [](LocalContentDatabase&) {}},
      {"a map added",
       [](LocalContentDatabase& d) {
         d.maps.push_back({"Frost_Ridge", "Frost_Ridge.sdz", "", "/f"});
       }},
      {"its own name read in place", [](LocalContentDatabase& d) { d.maps.back().map_name = "Frost Ridge 2.0"; }},
      {"a map renamed in place",
       [](LocalContentDatabase& d) {
         d.maps[0].name = "Other";
         d.maps[0].file_name = "Other.sd7";
       }},
      {"a map removed", [](LocalContentDatabase& d) { d.maps.erase(d.maps.begin() + 1); }},
      {"a map refused in place", [](LocalContentDatabase& d) { d.maps.back().refusal = "too large"; }},
      {"its refusal lifted", [](LocalContentDatabase& d) { d.maps.back().refusal.clear(); }},
      {"every map gone", [](LocalContentDatabase& d) { d.maps.clear(); }},
  };
  std::vector<size_t> locals;
  for (const Step& step : steps) {
    step.change(db);
    size_t local = 0;
    for (const std::string& name : names) {
      bool expected = false;
      for (const MapRecord& map : db.maps)
        expected =
            expected || (!name.empty() && map.refusal.empty() && MapNameKeys(map).Names(name, MapNameUse::Battle));
      const bool found = checker.CheckBattle(Battle("105-1", name, "some_game_1.2"), db).mapLocal;
      EXPECT_EQ(found, expected) << step.what << ": " << name;
      local += found;
    }
    locals.push_back(local);
  }
  // The steps do move the answers: a map comes; once its own name is read it
  // answers to that name alone, no more to its file's two; renamed and
  // removed maps answer to less; a map refused in place answers to nothing
  // until its refusal is lifted; none at last.
  ASSERT_EQ(locals.size(), 8u);
  EXPECT_GT(locals[0], 0u);
  EXPECT_GT(locals[1], locals[0]);
  EXPECT_EQ(locals[2], locals[1] - 1);
  EXPECT_LT(locals[3], locals[2]);
  EXPECT_LT(locals[4], locals[3]);
  EXPECT_LT(locals[5], locals[4]);
  EXPECT_EQ(locals[6], locals[4]);
  EXPECT_EQ(locals[7], 0u);
}
