// Faction icons read from a real game archive through Debian's unitsync
// library: the fixture game's sidepics, found by the faction's name key, and
// any picture of the folder as the last resort.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lobby_view/faction_icons.h"
#include "lobby/content/content_records.h"
#include "lobby/content/content_scanner.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/settings.h"
#include "tests/support/read_file.h"
#include "tests/support/real_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unitsync_leaks.h"

namespace fs = std::filesystem;
using namespace palvestrine;

TEST(FactionIconsThroughUnitsync, TheFixtureGamesSidepicsComeFromItsArchive) {
  if (!test::RunningOffline()) return;
  test::TempDir temp;
  test::ScopedEnv env;
  const fs::path data = test::MakeEngineDataFolder(temp.path(), env);
  ASSERT_FALSE(data.empty()) << test::ReadFile(temp.path() / "fixtures.log");
  Settings settings;
  settings.content_paths = {data};
  const LocalContentDatabase database = LocalContentScanner().Scan(settings);
  const auto game = std::find_if(database.games.begin(), database.games.end(),
                                 [](const GameRecord& g) { return g.archive_or_tag == "TestGame-1.0.sdz"; });
  ASSERT_NE(game, database.games.end());

  FactionIconSources sources;
  sources.gameName = "TestGame 1.0";
  sources.database = &database;
  sources.settings = &settings;
  sources.ownFolders = {temp.path() / "own"};
  std::vector<IconPicture> uploaded;
  std::vector<std::string> logged;
  bool warningShown = false;
  auto find = [&](const std::string& faction) {
    return FindFactionIcon(
        sources, faction,
        [&](const IconPicture& p) {
          uploaded.push_back(p);
          return static_cast<unsigned>(uploaded.size());
        },
        [&](const std::string& line) { logged.push_back(line); }, warningShown);
  };

  // The sidepics are flat 16x16 squares: red for Alpha, blue for Beta. A
  // picture of one colour is the icon itself and keeps it.
  const struct {
    const char* faction;
    bool red;
  } cases[] = {{"Alpha", true}, {"BETA", false}};
  for (const auto& c : cases) {
    const FactionIconEntry entry = find(c.faction);
    EXPECT_EQ(entry.source, "unitsync:" + game->name) << c.faction;
    ASSERT_TRUE(entry.valid) << c.faction;
    const IconPicture& picture = uploaded.back();
    EXPECT_EQ(picture.width, 16);
    EXPECT_EQ(picture.height, 16);
    const int red = picture.pixels[0];
    const int blue = picture.pixels[2];
    EXPECT_GT(c.red ? red - blue : blue - red, 100) << c.faction << " " << red << "," << blue;
    EXPECT_EQ(picture.pixels[3], 255) << c.faction;
  }
  // A faction without a picture of its own gets one the folder lists.
  const size_t before = uploaded.size();
  EXPECT_EQ(find("Gamma").source, "unitsync:" + game->name);
  EXPECT_EQ(uploaded.size(), before + 1);
  EXPECT_FALSE(warningShown) << (logged.empty() ? "" : logged.front());
  EXPECT_EQ(logged.back(), "[Marvolund] faction icon 'Gamma' source=unitsync:" + game->name + "\n");
  UnloadUnitsyncLibrary();
}
