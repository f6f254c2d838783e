// Archive names as Debian's real engine compares them: it reads one archive
// per file name without case across its data folders. The content check
// calls the map of the archive it ignores missing, and agrees with the
// engine's own library on every layout; the engine itself starts the map the
// check calls ready and stops on the other (exit 21). A map from the mirror
// whose file name another data folder holds without case takes another
// name, and the engine then reads both maps. The archives the engine reads
// at all are those of the program's one list of archive kinds, and no other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ascii_text.h"
#include "lobby/content/archive_names.h"
#include "lobby/content/content_scanner.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/mappreview/files/map_info_text.h"
#include "lobby/mappreview/files/seven_zip_extract.h"
#include "lobby/session/settings.h"
#include "platform/dynamic_library.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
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
using ::testing::HasSubstr;

namespace {

const char* const kMaps[] = {"Canyon 1.0", "Canyon 2.0"};

// Two maps whose archives are both made as Canyon.sd7: "Canyon 1.0" and
// "Canyon 2.0", the engine data folder of MakeEngineDataFolder, and the
// engine started as the program starts it: its data and write folder both
// the content folder, HOME the test's.
class ArchiveNamesReal : public ::testing::Test {
 protected:
  bool Make() {
    data_ = test::MakeEngineDataFolder(dir_.path(), env_);
    if (data_.empty()) return false;
    const std::string log = (dir_.path() / "fixtures.log").string();
    const std::string make = test::FixtureScript("make-map.sh");
    for (const char* version : {"1.0", "2.0"}) {
      if (test::RunProgram({make, "--version", version, (dir_.path() / version).string(), "Canyon"}, log) != 0)
        return false;
    }
    env_.Set("HOME", Home().string()).Set("SPRING_DATADIR", data_.string()).Set("SPRING_WRITEDIR", data_.string());
    settings_.content_paths = {data_};
    sevenZip_ = FindSevenZipExecutable();
    return !sevenZip_.empty();
  }
  fs::path Home() const { return dir_.path() / "home"; }
  fs::path Archive(const char* version) const { return dir_.path() / version / "Canyon.sd7"; }
  // Places "Canyon 1.0" and "Canyon 2.0" at these paths below the test's
  // folder ("data/..." is the content folder), nothing else of them.
  void Place(const std::string& first, const std::string& second) {
    std::error_code ec;
    for (const fs::path& folder : {Home() / ".spring", Home() / ".config"}) fs::remove_all(folder, ec);
    for (const auto& entry : fs::directory_iterator(data_ / "maps"))
      if (entry.path().filename() != "TestMap.sd7") fs::remove_all(entry.path(), ec);
    fs::remove_all(data_ / "cache", ec);
    const std::pair<std::string, const char*> places[] = {{first, "1.0"}, {second, "2.0"}};
    for (const auto& [where, version] : places) {
      const fs::path to = dir_.path() / where;
      fs::create_directories(to.parent_path());
      fs::copy_file(Archive(version), to, fs::copy_options::overwrite_existing);
    }
  }
  LocalContentDatabase Scan() const {
    return LocalContentScanner([&](const fs::path& archive) { return ReadArchiveMapInfo(archive, sevenZip_); })
        .Scan(settings_);
  }
  // The Canyon maps the check calls ready.
  std::set<std::string> ReadyMaps(const LocalContentDatabase& db) const {
    std::set<std::string> ready;
    for (const char* name : kMaps) {
      BattleInfo battle;
      battle.mapName = name;
      if (ContentSyncChecker().CheckBattle(battle, db).mapLocal) ready.insert(name);
    }
    return ready;
  }
  // The Canyon maps the engine's own library reads.
  std::set<std::string> EngineMaps(const LocalContentDatabase& db) const {
    std::set<std::string> names;
    if (!EnsureUnitsyncLoaded(settings_, db)) {
      ADD_FAILURE() << UnitsyncLibrary::Instance().lastError;
      return names;
    }
    {
      UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
      std::lock_guard<std::mutex> lock(lib.mutex);
      auto count = reinterpret_cast<int (*)()>(platform::FindLibrarySymbol(lib.module, "GetMapCount"));
      auto name = reinterpret_cast<const char* (*)(int)>(platform::FindLibrarySymbol(lib.module, "GetMapName"));
      for (int i = 0, n = count ? count() : 0; i < n; ++i) {
        const std::string map = name(i);
        if (map.rfind("Canyon", 0) == 0) names.insert(map);
      }
    }
    UnloadUnitsyncLibrary();
    return names;
  }
  test::TempDir dir_;
  test::ScopedEnv env_;
  fs::path data_;
  Settings settings_;
  std::string sevenZip_;
};

}  // namespace

// Whichever archive of a name the engine reads, the check calls that one's
// map ready and the other's missing, saying which archive the engine reads
// instead: beside each other, across data folders, deeper in a folder.
TEST_F(ArchiveNamesReal, TheCheckAgreesWithTheEngineOnWhichArchiveOfANameItReads) {
  ASSERT_TRUE(Make()) << test::ReadFile(dir_.path() / "fixtures.log");
  const struct {
    std::string first, second;  // where "Canyon 1.0" and "Canyon 2.0" lie
  } layouts[] = {
      {"data/maps/canyon.sd7", "data/maps/Canyon.sd7"},
      {"data/maps/Canyon.sd7", "data/maps/canyon.sd7"},
      {"data/maps/CANYON.sd7", "data/maps/cAnyon.sd7"},
      {"home/.spring/maps/Canyon.sd7", "data/maps/canyon.sd7"},
      {"home/.spring/maps/canyon.sd7", "home/.config/spring/maps/Canyon.sd7"},
      {"data/maps/Canyon.sd7", "home/.spring/maps/Canyon.sd7"},
      {"data/maps/sub/deep/Canyon.sd7", "data/maps/canyon.sd7"},
      {"data/maps/Canyon.sd7", "data/maps/Canyon 2.0.sd7"},  // no clash: both are read
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.first + " and " + layout.second);
    Place(layout.first, layout.second);
    const LocalContentDatabase db = Scan();
    const std::set<std::string> ready = ReadyMaps(db);
    EXPECT_EQ(ready, EngineMaps(db));
    for (const char* name : kMaps) {
      if (ready.count(name)) continue;
      BattleInfo battle;
      battle.mapName = name;
      EXPECT_THAT(ContentSyncChecker().CheckBattle(battle, db).mapMissingReason,
                  HasSubstr("the engine ignores the local "));
    }
  }
}

// The engine itself: the map the check calls missing stops its start with
// exit 21, the one it calls ready is played.
TEST_F(ArchiveNamesReal, TheEnginePlaysTheMapTheCheckCallsReadyAndStopsOnTheOther) {
  if (!test::RunningOffline()) return;
  ASSERT_TRUE(Make()) << test::ReadFile(dir_.path() / "fixtures.log");
  // A game that quits by itself, so that the engine ends after the map loads.
  const std::string log = (dir_.path() / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), (dir_.path() / "game").string(), "TestGame", "1.0",
                              "--quit-after", "2"},
                             log),
            0)
      << test::ReadFile(log);
  fs::copy_file(dir_.path() / "game" / "TestGame-1.0.sdz", data_ / "games" / "TestGame-1.0.sdz",
                fs::copy_options::overwrite_existing);
  Place("data/maps/canyon.sd7", "data/maps/Canyon.sd7");
  const LocalContentDatabase db = Scan();
  const std::set<std::string> ready = ReadyMaps(db);
  ASSERT_EQ(ready.size(), 1u);
  for (const char* name : kMaps) {
    SCOPED_TRACE(name);
    std::string said;
    // A hang guard: the engine ends by itself, at once or after the game.
    const int status = test::RunEngineOnMap(data_, dir_.path(), name, 400, said);
    if (ready.count(name)) {
      EXPECT_EQ(status, 0) << said;
      EXPECT_THAT(said, HasSubstr("using map \"" + std::string(name) + "\" (loaded=1"));
    } else {
      EXPECT_EQ(status, 21) << said;
      EXPECT_THAT(said, HasSubstr("Dependent archive \"" + AsciiLower(name) + "\" not found"));
    }
  }
}

// The mirror's Canyon.sd7 ("Canyon 2.0") while another data folder holds
// canyon.sd7 ("Canyon 1.0"): the map comes under a name no data folder
// holds, and the engine's library and the check then both find both maps.
TEST_F(ArchiveNamesReal, AMapFromTheMirrorTakesANameNoDataFolderHoldsWithoutCase) {
  ASSERT_TRUE(Make()) << test::ReadFile(dir_.path() / "fixtures.log");
  test::TempDir site;
  fs::create_directories(site.path() / "maps");
  fs::copy_file(Archive("2.0"), site.path() / "maps" / "Canyon.sd7");
  test::WriteFile(site.path() / "maps" / "index.html", "<a href=\"Canyon.sd7\">Canyon.sd7</a>\n");
  test::LoopbackHttpServer mirror(site.path());
  settings_.map_mirror_url = mirror.url() + "/maps/";
  for (const std::string& local :
       std::vector<std::string>{"home/.spring/maps/canyon.sd7", "data/maps/CANYON.SD7", "data/maps/old/canyon.sd7"}) {
    SCOPED_TRACE(local);
    Place(local, "mirror/unused.sd7");
    BattleInfo battle;
    battle.mapName = "Canyon 2.0";
    std::vector<std::string> lines;
    std::string reason;
    PlacedArchive placed;
    ASSERT_TRUE(DownloadMapFromMirror(battle, settings_, "/usr/bin/curl", "", lines, {}, &reason, &placed)) << reason;
    EXPECT_EQ(placed.path, data_ / "maps" / "Canyon 2.0.sd7");
    EXPECT_EQ(test::ReadFile(placed.path), test::ReadFile(Archive("2.0")));
    EXPECT_EQ(test::ReadFile(dir_.path() / local), test::ReadFile(Archive("1.0")));
    const LocalContentDatabase db = Scan();
    EXPECT_EQ(ReadyMaps(db), (std::set<std::string>{"Canyon 1.0", "Canyon 2.0"}));
    EXPECT_EQ(EngineMaps(db), (std::set<std::string>{"Canyon 1.0", "Canyon 2.0"}));
  }
}

// Which archives the engine reads, decided by its own library: a map packed
// each way the list of archive kinds names, under each extension in either
// case, and under the extensions other lists once held (.7z and .zip: the
// engine ignores them, whatever they hold). The scan and the check agree
// with the engine on each.
TEST_F(ArchiveNamesReal, TheEngineReadsTheArchivesOfTheOneListAndNoOther) {
  ASSERT_TRUE(Make()) << test::ReadFile(dir_.path() / "fixtures.log");
  const std::string log = (dir_.path() / "fixtures.log").string();
  // The map unpacked, with files enough that its rapid package's list is a
  // package's size; and as a rapid package with its pool.
  const fs::path unpacked = dir_.path() / "unpacked" / "Canyon";
  ASSERT_EQ(test::RunProgram({sevenZip_, "x", "-y", "-o" + unpacked.string(), Archive("1.0").string()}, log), 0)
      << test::ReadFile(log);
  for (int i = 0; i < 300; ++i)
    test::WriteFile(unpacked / "doc" / ("part" + std::to_string(i) + ".txt"), std::to_string(i));
  const fs::path repo = dir_.path() / "repo";
  ASSERT_EQ(test::RunProgram({test::FixtureScript("rapid-repo.py"), "build", repo.string(), "--game", "Canyon:1.0",
                              "--tag", "fx:canyon", unpacked.string()},
                             log),
            0)
      << test::ReadFile(log);
  fs::path package;
  for (const auto& entry : fs::directory_iterator(repo / "fx" / "packages")) package = entry.path();
  // Each way the map comes in a file or folder, by the form it has.
  auto place = [&](ArchiveForm form, const fs::path& to) {
    switch (form) {
      case ArchiveForm::SevenZip: fs::copy_file(Archive("1.0"), to); break;
      case ArchiveForm::Zip: fs::copy_file(dir_.path() / "1.0" / "Canyon.sdz", to); break;
      case ArchiveForm::Folder: fs::copy(unpacked, to, fs::copy_options::recursive); break;
      case ArchiveForm::Package:
        fs::copy_file(package, to);
        fs::copy(repo / "fx" / "pool", data_ / "pool", fs::copy_options::recursive);
        break;
    }
  };
  struct Row {
    std::string extension;
    ArchiveForm form;
  };
  // Upper case for a file and a folder.
  std::vector<Row> rows = {{".7z", ArchiveForm::SevenZip},
                           {".zip", ArchiveForm::Zip},
                           {".SD7", ArchiveForm::SevenZip},
                           {".SDD", ArchiveForm::Folder}};
  for (const ArchiveKind& kind : kArchiveKinds) rows.push_back({kind.extension, kind.form});
  // Named by the map's own name: the scan reads no name from a package.
  for (const Row& row : rows) {
    const std::string name = "Canyon 1.0" + row.extension;
    SCOPED_TRACE(name);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_ / "maps"))
      if (entry.path().filename() != "TestMap.sd7") fs::remove_all(entry.path(), ec);
    fs::remove_all(data_ / "pool", ec);
    fs::remove_all(data_ / "cache", ec);
    place(row.form, data_ / "maps" / name);
    const LocalContentDatabase db = Scan();
    const std::set<std::string> read = EngineMaps(db);
    EXPECT_EQ(read, HasArchiveExtension(name) ? std::set<std::string>{"Canyon 1.0"} : std::set<std::string>{});
    EXPECT_EQ(ReadyMaps(db), read);
  }
}
