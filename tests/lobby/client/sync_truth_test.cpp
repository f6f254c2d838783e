// The host is told the truth about sync: MYBATTLESTATUS says synced only
// when the room's engine, game and map are on this machine, and is sent
// again when a scan or a battle change moves that. Maps are found by their
// own names, read from real map archives by the client's scan.

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/session/status_words.h"
#include "tests/lobby/client/client_steps.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using namespace test;
namespace fs = std::filesystem;

namespace {

// The sync values (1 synced, 2 unsynced) of the MYBATTLESTATUS lines.
std::vector<int> SyncValues(const std::vector<std::string>& lines) {
  std::vector<int> values;
  for (const std::string& line : lines) {
    if (line.rfind("MYBATTLESTATUS ", 0) != 0) continue;
    const unsigned long word = std::strtoul(line.c_str() + 15, nullptr, 10);
    values.push_back(BattleStatus::FromWord(static_cast<uint32_t>(word)).sync);
  }
  return values;
}

// Engine 105.1, the map "Red Rock" by its own name (its file says nothing
// of it) and the game of battle 7.
LocalContentDatabase RoomContent(bool withMap) {
  LocalContentDatabase db;
  db.engines.push_back({"105.1", "/d/engine/105.1/spring", EnginePlatformLinux});
  if (withMap) {
    MapRecord map;
    map.name = "rr_final";
    map.file_name = "rr_final.sd7";
    map.path = "/d/maps/rr_final.sd7";
    map.map_name = "Red Rock";
    db.maps.push_back(map);
  }
  GameRecord game;
  game.name = game.display_name = "Velmarch 1.4";
  game.archive_or_tag = "velmarch-1.4.sdz";
  db.games.push_back(game);
  return db;
}

class SyncTruth : public LobbyClientTest {
 protected:
  // A finished scan with `db`, taken over as the client takes one.
  void Scanned(LocalContentDatabase db) {
    client.localContent.SetScanLauncher([db](Settings) {
      std::promise<LocalContentDatabase> done;
      done.set_value(db);
      return done.get_future();
    });
    client.localContent.QueueScan();
    client.localContent.PollScan();
  }
};

}  // namespace

TEST_F(SyncTruth, TheHostHearsSyncedOnlyWhenAllIsLocalAndAgainWhenThatChanges) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int> syncSent;
  };
  const auto scan = [this](bool withMap) {
    return C([this, withMap](LobbyClient&) { Scanned(RoomContent(withMap)); });
  };
  const std::vector<Case> cases = {
      {"nothing scanned yet: unsynced", {L("JOINBATTLE 7 hash"), L("REQUESTBATTLESTATUS")}, {2}},
      {"a scan that brings it all: sent again, synced",
       {L("JOINBATTLE 7 hash"), L("REQUESTBATTLESTATUS"), scan(true)},
       {2, 1}},
      {"the same scan again: nothing more",
       {L("JOINBATTLE 7 hash"), L("REQUESTBATTLESTATUS"), scan(true), scan(true)},
       {2, 1}},
      {"the map goes away: unsynced again",
       {L("JOINBATTLE 7 hash"), scan(true), L("REQUESTBATTLESTATUS"), scan(false)},
       {1, 2}},
      {"the host changes to a map not here",
       {L("JOINBATTLE 7 hash"), scan(true), L("REQUESTBATTLESTATUS"), L("UPDATEBATTLEINFO 7 0 0 99 Blue Lake")},
       {1, 2}},
      {"a user edit carries the truth too",
       {L("JOINBATTLE 7 hash"), scan(false), L("REQUESTBATTLESTATUS"),
        C([](LobbyClient& c) { c.choices.SetStatus(true, false); })},
       {2, 2}},
      {"no status asked for yet: a scan sends nothing", {L("JOINBATTLE 7 hash"), scan(true)}, {}},
      {"out of the room: a scan sends nothing",
       {L("JOINBATTLE 7 hash"), L("REQUESTBATTLESTATUS"), C([](LobbyClient& c) { c.choices.Leave(); }), scan(true)},
       {2}},
      {"another battle's map changing sends nothing",
       {L("BATTLEOPENED 8 0 0 other 10.0.0.6 8452 16 0 0 -1 recoil\t105.1\tRed Rock\tB\tVelmarch 1.4"),
        L("JOINBATTLE 7 hash"), scan(true), L("REQUESTBATTLESTATUS"), L("UPDATEBATTLEINFO 8 0 0 99 Blue Lake")},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case a while after the last: statuses sent close together wait.
    now += 10;
    client.room.Clear();
    client.localContent.TakeOver(LocalContentDatabase());
    LogIn();
    Run(c.steps);
    EXPECT_EQ(SyncValues(SentSince()), c.syncSent);
    client.lobbyState.battles.clear();
  }
}

// The real scan of a data folder made by the fixture scripts: the map
// archive's file is TestMap.sd7, the server calls it "TestMap 1.0".
TEST_F(SyncTruth, ARealMapArchiveIsFoundByItsOwnNameAndTheHostHearsIt) {
  const fs::path content = home.dir.path() / "content";
  const fs::path data = home.dir.path() / "spring";
  const std::string log = (home.dir.path() / "fixtures.log").string();
  ASSERT_EQ(RunProgram({FixtureScript("make-map.sh"), content.string(), "TestMap"}, log), 0) << ReadFile(log);
  ASSERT_EQ(RunProgram({FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0"}, log), 0);
  ASSERT_EQ(RunProgram({FixtureScript("make-datadir.sh"), data.string(), "--map", (content / "TestMap.sd7").string(),
                        "--game", (content / "TestGame-1.0.sdz").string()},
                       log),
            0)
      << ReadFile(log);
  client.settings.content_paths = {data};
  LogIn();
  Run({L("BATTLEOPENED 9 0 0 host 10.0.0.5 8452 16 0 0 -1234 recoil\t106.0\tTestMap 1.0\tFixture\tTestGame 1.0"),
       L("JOINBATTLE 9 hash"), L("REQUESTBATTLESTATUS")});
  EXPECT_EQ(SyncValues(SentSince()), std::vector<int>{2});
  client.localContent.QueueScan();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test_time::ScaledSeconds(60));
  while (client.localContent.ScanRunning() && std::chrono::steady_clock::now() < deadline) {
    client.localContent.PollScan();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(client.localContent.Database().maps.size(), 1u);
  EXPECT_EQ(client.localContent.Database().maps[0].file_name, "TestMap.sd7");
  EXPECT_EQ(client.localContent.Database().maps[0].map_name, "TestMap 1.0");
  const BattleInfo* battle = client.listing.ListedBattle(9);
  ASSERT_NE(battle, nullptr);
  EXPECT_TRUE(battle->engineLocal);
  EXPECT_TRUE(battle->gameLocal);
  EXPECT_TRUE(battle->mapLocal);
  EXPECT_EQ(SyncValues(SentSince()), (std::vector<int>{2, 1}));
  EXPECT_TRUE(Logged("battle sync status changed: synced"));
  // A battle that names the map by its archive's stem does not: the engine
  // would not load it. The host hears it, and the battle says why.
  Run({L("UPDATEBATTLEINFO 9 0 0 99 TestMap")});
  EXPECT_FALSE(client.listing.ListedBattle(9)->mapLocal);
  EXPECT_EQ(client.listing.ListedBattle(9)->mapMissingReason,
            "the local TestMap.sd7 is the map \"TestMap 1.0\"; the engine loads a map only by its exact name");
  EXPECT_EQ(SyncValues(SentSince()), (std::vector<int>{2, 1, 2}));
  Run({L("UPDATEBATTLEINFO 9 0 0 99 OtherMap")});
  EXPECT_FALSE(client.listing.ListedBattle(9)->mapLocal);
  EXPECT_EQ(client.listing.ListedBattle(9)->mapMissingReason, "");
}

// A sync's verdict is the rescan's: a map whose file arrived but that the
// scan does not find (a file the engine cannot read, a name that does not
// match) is still missing, and the sync is said to have failed.
TEST_F(SyncTruth, ASyncIsCompleteOnlyWhenTheRescanFindsWhatItFetched) {
  test::TempDir site;
  std::string sd7(2048, 'x');
  sd7.replace(0, 6, "\x37\x7A\xBC\xAF\x27\x1C");
  test::WriteFile(site.path() / "Red_Rock.sd7", sd7);
  test::LoopbackHttpServer mirror(site.path());
  LogIn();
  for (const bool found : {false, true}) {
    SCOPED_TRACE(found ? "found by the rescan" : "not found by the rescan");
    client.settings.content_paths = {home.dir.path() / (found ? "found" : "lost")};
    client.settings.map_mirror_url = mirror.url();
    client.settings.pr_downloader_executable = "/nonexistent/pr-downloader";
    Scanned(RoomContent(false));
    ASSERT_FALSE(client.listing.ListedBattle(7)->mapLocal);
    client.battleList.selected = 0;
    ASSERT_NE(client.battleList.At(0), nullptr);
    ASSERT_EQ(client.battleList.At(0)->id, 7);
    // Every rescan from now on finds the map, or does not.
    const LocalContentDatabase after = RoomContent(found);
    client.localContent.SetScanLauncher([after](Settings) {
      std::promise<LocalContentDatabase> done;
      done.set_value(after);
      return done.get_future();
    });
    client.contentDownloads.SyncSelectedBattle();
    std::vector<ClientNotice> verdicts;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(test_time::ScaledSeconds(60));
    while (verdicts.empty() && std::chrono::steady_clock::now() < deadline) {
      client.contentDownloads.PumpDownloadEvents();
      client.localContent.PollScan();
      for (const ClientNotice& n : client.TakeNotices())
        if (n.kind == ClientNotice::Kind::DownloadMessage && (n.state == Complete || n.state == Failed))
          verdicts.push_back(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_TRUE(fs::exists(home.dir.path() / (found ? "found" : "lost") / "maps" / "Red_Rock.sd7"));
    if (found) {
      EXPECT_EQ(verdicts[0].state, Complete);
      EXPECT_EQ(verdicts[0].text, "sync complete: every required item is here");
    } else {
      EXPECT_EQ(verdicts[0].state, Failed);
      EXPECT_EQ(verdicts[0].text,
                "sync failed: still missing after the downloads: map: Red Rock (what arrived does not provide it)");
      EXPECT_TRUE(Logged(verdicts[0].text));
    }
  }
}
