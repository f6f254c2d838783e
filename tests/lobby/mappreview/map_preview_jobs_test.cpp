// The map preview's preparation and completion across the job system's
// threads, without a display: only failing maps, which never reach the
// OpenGL upload. (No context is current, so the profile query reads nothing
// and does not refuse.)
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/lobby/mappreview/map_preview_fixture.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using ::testing::HasSubstr;

namespace {

using test::Battle;
using test::Record;
using MapPreviewFlow = test::MapPreviewFlowBase;

TEST_F(MapPreviewFlow, AFailedMapIsNotPreparedAgainUntilTheLocalMapsChange) {
  auto preview = Make();
  const std::string broken = (temp_.path() / "Broken.sdz").string();
  test::WriteFile(broken, std::string(100, 'x'));
  std::vector<MapRecord> maps = {Record("Broken", "Broken.sdz", broken)};
  const BattleInfo battle = Battle(1, "Broken");
  EXPECT_FALSE(Pump(*preview, battle, maps));
  EXPECT_THAT(preview->Status(), HasSubstr("map viewer unavailable: Map archive extraction needs"));
  const uint64_t submitted = Submitted();
  for (int frame = 0; frame < 20; ++frame) EXPECT_FALSE(preview->Ensure(battle, maps, &jobs_));
  EXPECT_EQ(Submitted(), submitted);
  EXPECT_THAT(preview->Status(), HasSubstr("Zip end record not found"));
  EXPECT_EQ(LogCount("selected"), 1);
  EXPECT_EQ(LogCount("[Marvolund] map viewer unavailable: "), 1);

  // A rescan that finds something new tries again.
  maps[0].checksum = "0badf00d";
  EXPECT_FALSE(preview->Ensure(battle, maps, &jobs_));
  EXPECT_EQ(Submitted(), submitted + 1);
  EXPECT_TRUE(preview->IsPending());
}

// A preparation that throws still reports back, so nothing stays pending.
TEST_F(MapPreviewFlow, APreparationThatThrowsEndsWithItsError) {
  options_.findSevenZip = []() -> std::string { throw std::runtime_error("tool lookup exploded"); };
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sd7", test::FixtureMap(2, ".sd7"))};
  EXPECT_FALSE(Pump(*preview, Battle(1, "Map2"), maps));
  EXPECT_FALSE(preview->IsPending());
  EXPECT_EQ(preview->Status(), "map viewer unavailable: preparation failed: tool lookup exploded");
}

TEST_F(MapPreviewFlow, APreviewClosedWhilePreparingIgnoresTheResult) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  EXPECT_FALSE(preview->Ensure(Battle(1, "Map2"), maps, &jobs_));
  preview.reset();
  jobs_.Stop(true);
  EXPECT_EQ(jobs_.RunMainThreadCallbacks(0), 1u);
  EXPECT_EQ(LogCount("loaded"), 0);
}

// Switching A -> B -> A while A runs: the results of the first A and of B
// arrive after the second A was asked for, and are dropped.
TEST_F(MapPreviewFlow, OnlyTheNewestRequestReportsBack) {
  auto preview = Make();
  const std::string a = (temp_.path() / "A.sdz").string();
  const std::string b = (temp_.path() / "B.sdz").string();
  test::WriteFile(a, std::string(100, 'a'));
  test::WriteFile(b, std::string(100, 'b'));
  const std::vector<MapRecord> maps = {Record("A", "A.sdz", a), Record("B", "B.sdz", b)};
  EXPECT_FALSE(preview->Ensure(Battle(1, "A"), maps, &jobs_));
  EXPECT_FALSE(preview->Ensure(Battle(2, "B"), maps, &jobs_));
  EXPECT_FALSE(preview->Ensure(Battle(1, "A"), maps, &jobs_));
  jobs_.Stop(true);
  EXPECT_EQ(jobs_.RunMainThreadCallbacks(0), 3u);
  EXPECT_EQ(LogCount("[Marvolund] map viewer unavailable: "), 1);
  EXPECT_THAT(preview->Status(), HasSubstr(a));
  EXPECT_FALSE(preview->IsPending());
}

}  // namespace
