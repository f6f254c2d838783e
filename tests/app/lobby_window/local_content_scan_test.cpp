// The lobby window's background scan: requests during a scan collapse into
// one follow-up, and a scan taken over replaces the database and drops the
// side-list cache.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/write_file.h"

using ::testing::ElementsAre;

namespace {

class LocalContentScan : public LobbyWindowTest {
 protected:
  // Polls as Draw does until a scan has been taken over.
  bool PollUntilTakenOver() {
    const size_t before = Count("local scan: ");
    for (int i = 0; i < 2000 && Count("local scan: ") == before; ++i) {
      window.Run([&] { window.client.localContent.PollScan(); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Count("local scan: ") > before;
  }
  size_t Count(const std::string& prefix) const {
    const auto logged = Logged();
    return static_cast<size_t>(
        std::count_if(logged.begin(), logged.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
  }
};

}  // namespace

TEST_F(LocalContentScan, RequestsDuringAScanMakeExactlyOneFollowUp) {
  const auto data = home.dir.path() / "spring";
  test::WriteFile(data / "games" / "Velmarch-1.0.sdd" / "modinfo.lua", "return {}");
  window.client.settings.content_paths = {data};

  window.actions.scanLocal.Activate();
  window.actions.scanLocal.Activate();
  window.actions.scanLocal.Activate();
  ASSERT_TRUE(PollUntilTakenOver());
  ASSERT_TRUE(PollUntilTakenOver());
  window.client.localContent.EndScan();

  EXPECT_THAT(Logged(), ElementsAre("local scan queued", "local scan already queued", "local scan already queued",
                                    "local scan: engines=0 maps=0 games=1", "local scan follow-up queued",
                                    "local scan queued", "local scan: engines=0 maps=0 games=1"));
  ASSERT_EQ(window.client.localContent.Database().games.size(), 1u);
  EXPECT_EQ(window.client.localContent.Database().games[0].name, "Velmarch-1.0");
}

TEST_F(LocalContentScan, TakingOverAScanDropsTheSideListCache) {
  window.client.settings.content_paths = {home.dir.path() / "spring"};
  palvestrine::BattleInfo battle;
  battle.gameName = "Three 1";
  window.client.lobbyState.battles = {battle};
  window.client.battleList.selected = 0;
  EXPECT_THAT(window.client.room.SideList(), ElementsAre("ARM", "CORE"));

  test::WriteFile(home.dir.path() / "spring" / "games" / "Three.sdd" / "gamedata" / "sidedata.tdf",
                  "[side0]\n{\nname=A;\n}\n[side1]\n{\nname=B;\n}\n");
  window.actions.scanLocal.Activate();
  EXPECT_THAT(window.client.room.SideList(), ElementsAre("ARM", "CORE"));  // the cache until taken over
  ASSERT_TRUE(PollUntilTakenOver());
  EXPECT_EQ(window.client.room.CachedSides("Three 1"), nullptr);
  EXPECT_THAT(window.client.room.SideList(), ElementsAre("A", "B"));
}

// As the program wires the window: nothing of the first work (scan, map
// index, connection) runs before the first frame has been drawn; it starts
// at the next tick, and the scan's result reaches the window as before.
TEST_F(LocalContentScan, TheFirstWorkWaitsForTheFirstFrameAndItsResultStillArrives) {
  PalvestrineWindow w(1);
  LikeFixtureWindow(w);
  w.firstWorkAfterFirstFrame = true;
  ASSERT_TRUE(w.Init());
  const auto logged = [&w] {
    std::vector<std::string> texts;
    for (const auto& m : w.client.lobbyState.protocolLog) texts.emplace_back(m.text);
    return texts;
  };
  EXPECT_THAT(logged(), ElementsAre());
  // Settings changed before the work starts are the ones it uses.
  const auto data = home.dir.path() / "spring";
  test::WriteFile(data / "games" / "Velmarch-1.0.sdd" / "modinfo.lua", "return {}");
  w.client.settings.content_paths = {data};

  w.Draw(0, 0);  // the first frame
  EXPECT_THAT(logged(), ElementsAre());
  EXPECT_FALSE(w.client.localContent.ScanRunning());
  EXPECT_TRUE(w.Tick());  // the next frame's
  // In the order Init used to log them (the download worker's own lines
  // may follow at once).
  const std::vector<std::string> started = logged();
  ASSERT_GE(started.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(started.begin(), started.begin() + 3),
              ElementsAre("local scan queued", "map mirror refresh queued", "downloads: fetching Pellum map index"));
  ASSERT_TRUE(PumpUntil(w, [&w] { return w.client.localContent.Database().games.size() == 1; }));
  EXPECT_EQ(w.client.localContent.Database().games[0].name, "Velmarch-1.0");
  now += 1.0;  // the title follows within half a second
  w.Tick();
  EXPECT_NE(w.title.find("games 1"), std::string::npos) << w.title;
  // Once only.
  for (int i = 0; i < 3; ++i) w.Tick();
  const auto all = logged();
  EXPECT_EQ(std::count(all.begin(), all.end(), "local scan queued"), 1);
  w.Deinit();
}
