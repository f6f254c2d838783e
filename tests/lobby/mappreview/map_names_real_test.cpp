// Maps known by their own names: real map archives made by the fixture
// scripts, named by the scan from their map info, checked against what
// Debian's real unitsync calls them, and matched by the one rule in the sync
// check, the preview's map choice and the mirror's marks.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/ascii_text.h"
#include "lobby/content/content_scanner.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/mirror_index_view.h"
#include "lobby/mappreview/files/map_info_text.h"
#include "lobby/mappreview/files/seven_zip_extract.h"
#include "lobby/mappreview/map_preview.h"
#include "lobby/session/settings.h"
#include "platform/dynamic_library.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_file.h"
#include "tests/support/real_engine.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/unitsync_leaks.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

const MapRecord* ByFile(const LocalContentDatabase& db, const std::string& fileName) {
  for (const MapRecord& map : db.maps)
    if (map.file_name == fileName) return &map;
  return nullptr;
}

// What the loaded unitsync library calls each map it finds.
std::set<std::string> UnitsyncMapNames() {
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  std::lock_guard<std::mutex> lock(lib.mutex);
  auto count = reinterpret_cast<int (*)()>(platform::FindLibrarySymbol(lib.module, "GetMapCount"));
  auto name = reinterpret_cast<const char* (*)(int)>(platform::FindLibrarySymbol(lib.module, "GetMapName"));
  std::set<std::string> names;
  if (!count || !name) return names;
  for (int i = 0, n = count(); i < n; ++i) names.insert(name(i));
  return names;
}

}  // namespace

TEST(MapOwnNames, RealArchivesAreNamedAsUnitsyncNamesThemAndMatchedByThatName) {
  test::TempDir temp;
  test::ScopedEnv env;
  const fs::path content = temp.path() / "content";
  const fs::path data = temp.path() / "data";
  env.Set("HOME", (data / "home").string())
      .Set("SPRING_DATADIR", data.string())
      .Set("SPRING_WRITEDIR", (data / "write").string());
  const std::string log = (temp.path() / "fixtures.log").string();
  const std::string make = test::FixtureScript("make-map.sh");
  ASSERT_EQ(test::RunProgram({make, content.string(), "TestMap"}, log), 0) << test::ReadFile(log);
  // A name that holds its version already is not given it twice.
  ASSERT_EQ(test::RunProgram({make, "--version", "2.1", content.string(), "Foo-2.1"}, log), 0);
  ASSERT_EQ(test::RunProgram({make, "--version", "3", content.string(), "Delta"}, log), 0);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-datadir.sh"), data.string(), "--map",
                              (content / "TestMap.sd7").string(), "--map", (content / "Foo-2.1.sdz").string()},
                             log),
            0)
      << test::ReadFile(log);
  // Delta unpacked, as a folder; and an archive whose map info cannot be
  // read, which keeps the file-name match.
  const std::string sevenZip = FindSevenZipExecutable();
  ASSERT_FALSE(sevenZip.empty());
  ASSERT_EQ(test::RunProgram({sevenZip, "x", "-y", "-o" + (data / "maps" / "Delta.sdd").string(), "--",
                              (content / "Delta.sdz").string()},
                             log),
            0);
  std::string broken = "\x37\x7a\xbc\xaf\x27\x1c";
  broken.resize(2048, 'x');
  test::WriteFile(data / "maps" / "Broken_Map.sd7", broken);

  Settings settings;
  settings.content_paths = {data};
  const LocalContentDatabase db = LocalContentScanner([&](const fs::path& archive) {
                                    return ReadArchiveMapInfo(archive, sevenZip);
                                  }).Scan(settings);
  ASSERT_EQ(db.maps.size(), 4u);
  const struct {
    const char* file;
    const char* ownName;
  } named[] = {
      {"TestMap.sd7", "TestMap 1.0"}, {"Foo-2.1.sdz", "Foo-2.1"}, {"Delta.sdd", "Delta 3"}, {"Broken_Map.sd7", ""}};
  std::set<std::string> ours;
  for (const auto& row : named) {
    const MapRecord* map = ByFile(db, row.file);
    ASSERT_NE(map, nullptr) << row.file;
    EXPECT_EQ(map->map_name, row.ownName) << row.file;
    if (*row.ownName) ours.insert(row.ownName);
  }
  // Without a reader only the folder is named.
  const LocalContentDatabase unread = LocalContentScanner().Scan(settings);
  EXPECT_EQ(ByFile(unread, "TestMap.sd7")->map_name, "");
  EXPECT_EQ(ByFile(unread, "Delta.sdd")->map_name, "Delta 3");

  // The engine's own library names the same maps the same way.
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db)) << UnitsyncLibrary::Instance().lastError;
  EXPECT_EQ(UnitsyncMapNames(), ours);
  UnloadUnitsyncLibrary();

  // One rule for the sync check, the preview's choice and the mirror marks:
  // a map whose own name is read is the battle's only by that name, byte for
  // byte, as the engine loads it (the engine test below shows it refuses the
  // others); a map whose own name is unknown goes by its file.
  const struct {
    const char* battleMap;
    bool local;
    const char* previewFile;  // "" none
  } battles[] = {
      {"TestMap 1.0", true, "TestMap.sd7"},
      {"testmap 1.0", false, ""},
      {"TestMap", false, ""},
      {"Foo-2.1", true, "Foo-2.1.sdz"},
      {"Delta 3", true, "Delta.sdd"},
      {"Delta", false, ""},
      {"Delta 2", false, ""},
      {"Broken Map", true, "Broken_Map.sd7"},
      {"Broken Map 1.0", false, ""},
      {"TestMap.sd7", false, ""},
  };
  for (const auto& row : battles) {
    SCOPED_TRACE(row.battleMap);
    BattleInfo battle;
    battle.mapName = row.battleMap;
    EXPECT_EQ(ContentSyncChecker().CheckBattle(battle, db).mapLocal, row.local);
    const LocalMapChoice choice = ChooseLocalMap(db.maps, row.battleMap);
    EXPECT_EQ(choice.index < 0 ? std::string() : db.maps[static_cast<size_t>(choice.index)].file_name, row.previewFile);
  }
  std::vector<MapIndexEntry> index;
  for (const char* name :
       {"TestMap.sd7", "testmap_1.0.sd7", "Foo-2.1.sdz", "foo.sdz", "broken_map.sdz", "Delta_3.sd7", "Other.sd7"})
    index.push_back({name, "", ""});
  const std::vector<char> flags = MirrorMapLocalFlags(db, index);
  EXPECT_EQ(flags, (std::vector<char>{1, 1, 1, 0, 1, 1, 0}));
  for (size_t i = 0; i < index.size(); ++i) EXPECT_EQ(flags[i] != 0, IsMirrorMapLocal(db, index[i])) << index[i].name;
}

// Debian's real engine loads a battle's map by its own name alone: for the
// names the check calls missing it stops with the archive not found, and the
// check says why the local file does not do.
TEST(MapOwnNames, TheEngineRefusesTheMapNamesTheCheckCallsMissing) {
  if (!test::RunningOffline()) return;
  test::TempDir temp;
  test::ScopedEnv env;
  const fs::path data = test::MakeEngineDataFolder(temp.path(), env);
  ASSERT_FALSE(data.empty()) << test::ReadFile(temp.path() / "fixtures.log");
  const std::string sevenZip = FindSevenZipExecutable();
  ASSERT_FALSE(sevenZip.empty());
  Settings settings;
  settings.content_paths = {data};
  const LocalContentDatabase db = LocalContentScanner([&](const fs::path& archive) {
                                    return ReadArchiveMapInfo(archive, sevenZip);
                                  }).Scan(settings);
  for (const std::string name : {"TestMap", "testmap 1.0"}) {
    SCOPED_TRACE(name);
    BattleInfo battle;
    battle.mapName = name;
    const BattleInfo checked = ContentSyncChecker().CheckBattle(battle, db);
    EXPECT_FALSE(checked.mapLocal);
    EXPECT_EQ(checked.mapMissingReason,
              "the local TestMap.sd7 is the map \"TestMap 1.0\"; the engine loads a map only by its exact name");
    // The engine stops at once; the time limit only guards against a hang.
    std::string said;
    EXPECT_NE(test::RunEngineOnMap(data, temp.path(), name, 300, said), 0);
    EXPECT_THAT(said, ::testing::HasSubstr("Dependent archive \"" + AsciiLower(name) + "\" not found"));
  }
}

// A map info over the cap still names its map: the name stands at its top,
// and only the cap is read of it, in every kind of map.
TEST(MapOwnNames, AMapInfoOverTheCapIsNamedFromItsStart) {
  test::TempDir temp;
  const std::string log = (temp.path() / "fixtures.log").string();
  const fs::path folder = temp.path() / "Huge.sdd";
  test::WriteFile(folder / "mapinfo.lua", "local mapinfo = {\n  name = 'Huge', version = '2',\n  description = [[" +
                                              std::string(kMaxMapInfoBytes + (1u << 20), 'x') +
                                              "]],\n}\nreturn mapinfo\n");
  const std::string sevenZip = FindSevenZipExecutable();
  ASSERT_FALSE(sevenZip.empty());
  const std::pair<const char*, const char*> kinds[] = {{"-tzip", "Huge.sdz"}, {"-t7z", "Huge.sd7"}};
  for (const auto& [type, name] : kinds) {
    const std::string archive = (temp.path() / name).string();
    ASSERT_EQ(test::RunProgram({sevenZip, "a", type, "-y", archive, (folder / "*").string()}, log), 0)
        << test::ReadFile(log);
    const std::string text = ReadArchiveMapInfo(archive, sevenZip);
    EXPECT_EQ(text.size(), kMaxMapInfoBytes) << archive;
    EXPECT_EQ(MapOwnNameFromMapInfo(text), "Huge 2") << archive;
  }
  EXPECT_EQ(MapOwnNameFromMapInfo(ReadFolderMapInfo(folder)), "Huge 2");
}

TEST(MapOwnNames, TheMapInfoOfAZipIsFoundInAnyCaseAtTheTopOnly) {
  test::TempDir temp;
  const std::string log = (temp.path() / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-map.sh"), temp.path().string(), "Lake"}, log), 0);
  const std::string sevenZip = FindSevenZipExecutable();
  const std::string text = ReadArchiveMapInfo(temp.path() / "Lake.sdz", "");
  EXPECT_EQ(MapOwnNameFromMapInfo(text), "Lake 1.0");
  EXPECT_EQ(ReadArchiveMapInfo(temp.path() / "Lake.sd7", sevenZip), text);
  // No 7-Zip tool: a .sd7 is not read.
  EXPECT_EQ(ReadArchiveMapInfo(temp.path() / "Lake.sd7", ""), "");
  // Upper case at the top is found; one inside a folder is not.
  const fs::path upper = temp.path() / "upper";
  const fs::path nested = temp.path() / "nested";
  test::WriteFile(upper / "MAPINFO.LUA", text);
  test::WriteFile(nested / "sub" / "mapinfo.lua", text);
  for (const fs::path& folder : {upper, nested}) {
    const std::string archive = (folder.string() + ".sdz");
    ASSERT_EQ(test::RunProgram({sevenZip, "a", "-tzip", "-y", archive, (folder / "*").string()}, log), 0)
        << test::ReadFile(log);
  }
  EXPECT_EQ(ReadArchiveMapInfo(upper.string() + ".sdz", ""), text);
  EXPECT_EQ(ReadArchiveMapInfo(nested.string() + ".sdz", ""), "");
  EXPECT_EQ(ReadFolderMapInfo(upper), text);
  EXPECT_EQ(ReadFolderMapInfo(nested), "");
  // Not an archive at all.
  test::WriteFile(temp.path() / "junk.sdz", "PK junk");
  EXPECT_EQ(ReadArchiveMapInfo(temp.path() / "junk.sdz", sevenZip), "");
}
