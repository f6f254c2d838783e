// The unitsync library: the real one of Debian's spring package against a
// fixture game, a stand-in library for the failure paths, and the search.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/log.h"
#include "lobby/content/content_records.h"
#include "lobby/content/content_scanner.h"
#include "lobby/content/engine_trust.h"
#include "lobby/content/side_lists.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unitsync_leaks.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace palvestrine;

namespace {

int CountLogLines(const std::string& part) {
  int count = 0;
  for (const Log::Entry& entry : Log::GetHistory())
    if (entry.message.find(part) != std::string::npos) ++count;
  return count;
}

GameRecord Game(const std::string& name, const std::string& archive, std::vector<std::string> factions = {}) {
  GameRecord game;
  game.name = name;
  game.archive_or_tag = archive;
  game.display_name = name;
  game.path = fs::path("/nowhere/games") / archive;
  game.factions = std::move(factions);
  return game;
}

class Unitsync : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowsPlatform(false);
    UnloadUnitsyncLibrary();
    UnitsyncLibrary::Instance().refused.clear();
    for (const char* name : {"WINEPREFIX", "LOCALAPPDATA", "USERPROFILE", "FAKE_UNITSYNC_FAIL_INIT",
                             "FAKE_UNITSYNC_SIDES", "FAKE_UNITSYNC_ENDLESS_ERRORS"})
      env_.Unset(name);
    home_ = temp_.path() / "home";
    fs::create_directories(home_);
    env_.Set("HOME", home_.string())
        .Set("SPRING_DATADIR", (temp_.path() / "data").string())
        .Set("SPRING_WRITEDIR", (temp_.path() / "data" / "write").string())
        .Set("FAKE_UNITSYNC_LOG", CallLog().string())
        .Set("FAKE_UNITSYNC_GAME", "");
  }
  void TearDown() override {
    UnloadUnitsyncLibrary();
    SetWindowsPlatform(false);
  }

  fs::path CallLog() const { return temp_.path() / "calls.log"; }
  std::vector<std::string> Calls() const { return test::ReadLines(CallLog()); }

  // The stand-in library copied under `name` into <data>/engine/1.0/.
  fs::path InstallFake(const fs::path& data, const char* name, const char* source = FAKE_UNITSYNC_PATH) {
    const fs::path file = data / "engine" / "1.0" / name;
    fs::create_directories(file.parent_path());
    // A new file, never the old one rewritten in place: the loader knows a
    // library by its file, and one still loaded would be handed back.
    fs::remove(file);
    fs::copy_file(source, file);
    return file;
  }

  test::TempDir temp_;
  test::ScopedEnv env_;
  fs::path home_;
};

}  // namespace

// The real library through a data folder laid out by the fixture script,
// with the tiny fixture game (two sides, Alpha and Beta).
TEST_F(Unitsync, RealLibraryMountsTheFixtureGameGivesItsSidesAndReadsItsFiles) {
  const fs::path content = temp_.path() / "content";
  const fs::path data = temp_.path() / "data";
  const std::string log = (temp_.path() / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0"}, log), 0);
  ASSERT_EQ(
      test::RunProgram({test::FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0", "--unpacked"}, log),
      0);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-datadir.sh"), data.string(), "--game",
                              (content / "TestGame-1.0.sdz").string()},
                             log),
            0)
      << test::ReadFile(log);
  Settings settings;
  settings.content_paths = {data};
  const LocalContentDatabase db = LocalContentScanner().Scan(settings);
  ASSERT_EQ(db.engines.size(), 1u);
  const auto game = std::find_if(db.games.begin(), db.games.end(),
                                 [](const GameRecord& g) { return g.archive_or_tag == "TestGame-1.0.sdz"; });
  ASSERT_NE(game, db.games.end());

  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(lib.loadedPath, db.engines[0].executable.parent_path() / "libunitsync.so");
  EXPECT_TRUE(lib.initialised);
  void* const module = lib.module;
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(lib.module, module);
  // Nothing is written beside the library on Linux.
  EXPECT_FALSE(fs::exists(lib.loadedPath.parent_path() / "springsettings.cfg"));

  {
    std::lock_guard<std::mutex> lock(lib.mutex);
    ASSERT_TRUE(MountGameArchive(*game));
    ASSERT_EQ(lib.GetSideCount(), 2);
    EXPECT_EQ(std::string(lib.GetSideName(0)), "Alpha");
    EXPECT_EQ(std::string(lib.GetSideName(1)), "Beta");

    // A file of the game read through the virtual file system.
    const std::string expected = test::ReadFile(content / "TestGame.sdd" / "gamedata" / "sidedata.lua");
    ASSERT_FALSE(expected.empty());
    const int file = lib.OpenFileVFS("gamedata/sidedata.lua");
    ASSERT_GE(file, 0);
    ASSERT_EQ(lib.FileSizeVFS(file), static_cast<int>(expected.size()));
    std::string bytes(expected.size(), '\0');
    EXPECT_EQ(lib.ReadFileVFS(file, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    lib.CloseFileVFS(file);
    EXPECT_EQ(bytes, expected);

    // The side pictures, listed from the game archive only.
    ASSERT_NE(lib.InitDirListVFS, nullptr);
    ASSERT_NE(lib.FindFilesVFS, nullptr);
    std::vector<std::string> pictures;
    char name[1024];
    for (int handle = lib.InitDirListVFS("sidepics/", "*", "M"); handle > 0 || (handle == 0 && pictures.empty());) {
      handle = lib.FindFilesVFS(handle, name, sizeof name);
      if (handle == 0) break;
      pictures.emplace_back(name);
    }
    std::sort(pictures.begin(), pictures.end());
    EXPECT_THAT(pictures, ElementsAre("sidepics/alpha.png", "sidepics/beta.png"));

    // Unknown archive name, known game name: mounted on the second try.
    GameRecord byName = Game("TestGame 1.0", "Missing-9.sdz");
    EXPECT_TRUE(MountGameArchive(byName));
    EXPECT_EQ(lib.GetSideCount(), 2);
    EXPECT_FALSE(MountGameArchive(Game("Nothing 1", "Nothing-1.sdz")));
  }

  // The scan knows no factions for an archive; the names come from unitsync.
  EXPECT_THAT(game->factions, IsEmpty());
  EXPECT_THAT(SideListForGame("TestGame 1.0", settings, db), ElementsAre("Alpha", "Beta"));

  // A later search that finds no library leaves the loaded one as it is.
  Settings elsewhere;
  elsewhere.content_paths = {temp_.path() / "empty"};
  EXPECT_FALSE(EnsureUnitsyncLoaded(elsewhere, LocalContentDatabase{}));
  EXPECT_TRUE(lib.initialised);
  EXPECT_EQ(lib.module, module);

  UnloadUnitsyncLibrary();
  EXPECT_EQ(lib.module, nullptr);
  EXPECT_FALSE(lib.initialised);
}

// A game that arrives while the library is loaded (a sync downloads it into
// the data folder, a rescan finds it) gives its own sides, not the built-in
// "ARM" and "CORE": the library looks at the data folders again.
TEST_F(Unitsync, AGameThatArrivesAfterTheLibraryLoadedGivesItsOwnSides) {
  const fs::path content = temp_.path() / "content";
  const fs::path data = temp_.path() / "data";
  const std::string log = (temp_.path() / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0"}, log), 0);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-datadir.sh"), data.string()}, log), 0) << test::ReadFile(log);
  Settings settings;
  settings.content_paths = {data};
  LocalContentDatabase db = LocalContentScanner().Scan(settings);
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_THAT(SideListForGame("TestGame 1.0", settings, db), ElementsAre("ARM", "CORE")) << "not here yet";

  fs::copy_file(content / "TestGame-1.0.sdz", data / "games" / "TestGame-1.0.sdz");
  db = LocalContentScanner().Scan(settings);
  ASSERT_EQ(db.games.size(), 1u);
  EXPECT_THAT(SideListForGame("TestGame 1.0", settings, db), ElementsAre("Alpha", "Beta"));
  UnloadUnitsyncLibrary();
}

// The library lists its archives once, at Init: it starts again when the
// local content changed since, and only then.
TEST_F(Unitsync, TheLibraryStartsAgainOnlyWhenTheContentChanged) {
  const fs::path data = temp_.path() / "data";
  InstallFake(data, "libunitsync.so");
  Settings settings;
  settings.content_paths = {data};
  LocalContentDatabase db;
  db.games = {Game("Game 1", "game-1.sdz")};
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_THAT(Calls(), ElementsAre("Init 0 0"));
  db.games.push_back(Game("Game 2", "game-2.sdz"));
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  db.maps = {{"Map", "Map.sd7", "abc", data / "maps" / "Map.sd7"}};
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_THAT(Calls(), ElementsAre("Init 0 0", "UnInit", "Init 0 0", "UnInit", "Init 0 0"));
  // Starting again fails: the library is not used, and that is said once.
  env_.Set("FAKE_UNITSYNC_FAIL_INIT", "gone");
  db.maps.clear();
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_FALSE(UnitsyncLibrary::Instance().initialised);
  EXPECT_EQ(CountLogLines("is not used: Init failed: gone"), 1);
}

TEST_F(Unitsync, WithoutALibrarySidesComeFromTheGamesFactionsThenTheBuiltInLists) {
  Settings settings;
  settings.content_paths = {temp_.path() / "data"};
  LocalContentDatabase db;
  db.data_dirs = {temp_.path() / "data"};
  db.games = {Game("Plain 1.0", "Plain-1.0.sdz"), Game("Unpacked", "Unpacked.sdd", {"Ardent", "Bastion"}),
              Game("Plain 1.0", "Plain-1.0-copy.sdz", {"First", "Second"})};
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_THAT(SideListForGame("Unpacked 2", settings, db), ElementsAre("Ardent", "Bastion"));
  // The first matching record without factions passes to the next match.
  EXPECT_THAT(SideListForGame("Plain 1.0", settings, db), ElementsAre("First", "Second"));
  EXPECT_THAT(SideListForGame("Metal Factions 1.0", settings, db), ElementsAre("AVEN", "GEAR", "CLAW", "SPHERE"));
  EXPECT_THAT(SideListForGame("Zero-K 1", settings, db), ElementsAre("Robots"));
  EXPECT_THAT(SideListForGame("Velmarch 1.4", settings, db),
              ElementsAre("ARM", "CORE", "Ardent", "Bastion", "Cinder", "Drift"));
  EXPECT_THAT(SideListForGame("Beyond All Reason test-123", settings, db), ElementsAre("ARM", "CORE"));
  EXPECT_THAT(SideListForGame("Something Else 3", settings, db), ElementsAre("ARM", "CORE"));
  EXPECT_THAT(SideListForGame("", settings, db), ElementsAre("ARM", "CORE"));

  // Names from game files cannot carry a tab (another script tag) or other
  // control characters; a list of only blanks counts as none.
  db.games = {Game("Tricky 1", "Tricky-1.sdz", {"Red\tgame/startpostype=3", " \r "}),
              Game("Tricky 1", "Tricky-1-copy.sdz", {"\t"})};
  EXPECT_THAT(SideListForGame("Tricky 1", settings, db), ElementsAre("Red game/startpostype=3"));
  db.games = {Game("Tricky 1", "Tricky-1-copy.sdz", {"\t"})};
  EXPECT_THAT(SideListForGame("Tricky 1", settings, db), ElementsAre("ARM", "CORE"));
}

TEST_F(Unitsync, GameRecordsMatchBattleGamesByNameKey) {
  GameRecord mygame = Game("mygame-1.2", "mygame-1.2.sd7");
  EXPECT_TRUE(GameRecordMatchesName(mygame, "MyGame 1.2"));
  EXPECT_TRUE(GameRecordMatchesName(mygame, "mygame"));  // the battle's key inside the record's
  EXPECT_TRUE(GameRecordMatchesName(Game("Velmarch", "v.sdz"), "Velmarch 1.4"));  // and the other way
  EXPECT_FALSE(GameRecordMatchesName(mygame, ""));
  EXPECT_FALSE(GameRecordMatchesName(mygame, "--"));
  EXPECT_FALSE(GameRecordMatchesName(mygame, "Other 1.2"));
  // A record whose names hold no letters or digits is no game in particular.
  GameRecord blank = Game("___", "");
  blank.display_name = "";
  EXPECT_FALSE(GameRecordMatchesName(blank, "Velmarch 1.4"));
}

TEST_F(Unitsync, AFileThatIsNoLibraryIsReportedOnceAndTheSidesFallBack) {
  const fs::path data = temp_.path() / "data";
  const fs::path fake = data / "engine" / "1.0" / "libunitsync.so";
  test::WriteFile(fake, "not a shared library");
  Settings settings;
  settings.content_paths = {data};
  LocalContentDatabase db;
  db.data_dirs = {data};
  db.games = {Game("TestGame 1.0", "TestGame-1.0.sdz", {"Alpha-ish"})};
  const std::string report = "unitsync library " + fake.string() + " is not used: cannot be loaded";

  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_THAT(SideListForGame("TestGame 1.0", settings, db), ElementsAre("Alpha-ish"));
  EXPECT_EQ(CountLogLines(report), 1);
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  EXPECT_EQ(lib.module, nullptr);
  EXPECT_EQ(lib.loadedPath, fake);

  // Replaced by another file: tried (and reported) again.
  test::WriteFile(fake, "still not a shared library, but longer");
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(CountLogLines(report), 2);
}

// What a killed engine unpack leaves (engine/.<version>.part-XXXXXX, the
// real library cut short in it, an engine beside) is neither an engine nor
// a library to load, however old; the finished engine's library is.
TEST_F(Unitsync, AnEngineLeftHalfUnpackedInAHiddenFolderIsNeverSearched) {
  const fs::path data = temp_.path() / "data";
  const fs::path staging = data / "engine" / ".105.0.part-Ab12Cd";
  const std::string real = test::ReadFile("/usr/lib/spring/libunitsync.so");
  ASSERT_GT(real.size(), 65536u);
  test::WriteFile(staging / "libunitsync.so", real.substr(0, real.size() / 3));
  test::WriteFile(staging / "spring", "#!/bin/sh\nexit 0\n");
  fs::permissions(staging / "spring", fs::perms::owner_all);
  fs::last_write_time(staging, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  Settings settings;
  settings.content_paths = {data};
  const LocalContentDatabase db = LocalContentScanner().ScanFolders({data});
  EXPECT_THAT(db.engines, IsEmpty());

  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(UnitsyncLibrary::Instance().loadedPath, fs::path());
  EXPECT_EQ(FindUnitsyncLibrary({data / "engine", data}), fs::path());

  const fs::path finished = InstallFake(data, "libunitsync.so");
  EXPECT_EQ(FindUnitsyncLibrary({data / "engine"}), finished);
  EXPECT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(UnitsyncLibrary::Instance().loadedPath, finished);
}

// An engine installed on the player's word (its folder marked) is run for
// its battles, never loaded into the program: side lists take a verified
// engine's library, else none.
TEST_F(Unitsync, AnEngineInstalledOnThePlayersWordIsNeverLoaded) {
  const fs::path data = temp_.path() / "data";
  const fs::path unverified = data / "engine" / "0.9";
  fs::create_directories(unverified);
  fs::copy_file(FAKE_UNITSYNC_PATH, unverified / "libunitsync.so");
  test::WriteFile(unverified / "spring", "#!/bin/sh\nexit 0\n");
  fs::permissions(unverified / "spring", fs::perms::owner_all);
  ASSERT_TRUE(MarkEngineUnverified(unverified, "it comes from a mirror that is not the release host"));
  const fs::path verified = InstallFake(data, "libunitsync.so");
  Settings settings;
  settings.content_paths = {data};
  const LocalContentDatabase db = LocalContentScanner().ScanFolders({data});
  ASSERT_EQ(db.engines.size(), 1u);
  EXPECT_TRUE(db.engines[0].unverified);

  EXPECT_EQ(FindUnitsyncLibrary(UnitsyncSearchFolders(settings, db)), verified);
  EXPECT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(UnitsyncLibrary::Instance().loadedPath, verified);

  UnloadUnitsyncLibrary();
  fs::remove_all(verified.parent_path());
  settings.engine_executable = (unverified / "spring").string();
  EXPECT_EQ(FindUnitsyncLibrary(UnitsyncSearchFolders(settings, db)), fs::path());
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(UnitsyncLibrary::Instance().module, nullptr);
}

TEST_F(Unitsync, ALibraryWithoutTheEntryPointsOrFailingInitIsNotUsed) {
  const fs::path data = temp_.path() / "data";
  Settings settings;
  settings.content_paths = {data};
  LocalContentDatabase db;
  db.games = {Game("TestGame 1.0", "TestGame-1.0.sdz", {"Fallback"})};
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();

  const fs::path partial = InstallFake(data, "libunitsync.so", FAKE_PARTIAL_UNITSYNC_PATH);
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(lib.module, nullptr);
  EXPECT_EQ(CountLogLines("unitsync library " + partial.string() +
                          " is not used: not a unitsync library (missing GetSideName, OpenFileVFS, CloseFileVFS, "
                          "ReadFileVFS, FileSizeVFS)"),
            1);
  EXPECT_THAT(Calls(), IsEmpty());

  fs::remove_all(data);
  env_.Set("FAKE_UNITSYNC_FAIL_INIT", "no base content found");
  const fs::path failing = InstallFake(data, "libunitsync.so");
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(lib.module, nullptr);
  EXPECT_FALSE(lib.initialised);
  EXPECT_EQ(CountLogLines("unitsync library " + failing.string() + " is not used: Init failed: no base content found"),
            1);
  EXPECT_THAT(Calls(), ElementsAre("Init 0 0"));  // tried once, never UnInit after a failed Init
  EXPECT_THAT(SideListForGame("TestGame 1.0", settings, db), ElementsAre("Fallback"));
}

// A broken library is not trusted with the program's time: the sides it
// claims are read up to the cap, and an error queue that never runs dry is
// left after the first errors.
TEST_F(Unitsync, ABrokenLibraryNeitherHoldsTheProgramNorFloodsTheSides) {
  const fs::path data = temp_.path() / "data";
  Settings settings;
  settings.content_paths = {data};
  LocalContentDatabase db;
  GameRecord game = Game("Game 1", "game-1.sdz");
  db.games = {game};
  env_.Set("FAKE_UNITSYNC_GAME", "game-1.sdz").Set("FAKE_UNITSYNC_SIDES", "2147483647");
  InstallFake(data, "libunitsync.so");
  const std::vector<std::string> sides = SideListForGame("Game 1", settings, db);
  // Side 1 has no name; the others are Red, Blue and "Side N".
  ASSERT_EQ(sides.size(), static_cast<size_t>(kMaxUnitsyncSides - 1));
  EXPECT_EQ(sides.front(), "Red");
  EXPECT_EQ(sides.back(), "Side " + std::to_string(kMaxUnitsyncSides - 1));

  UnloadUnitsyncLibrary();
  fs::remove_all(data);
  env_.Set("FAKE_UNITSYNC_FAIL_INIT", "no base content found").Set("FAKE_UNITSYNC_ENDLESS_ERRORS", "again");
  const fs::path failing = InstallFake(data, "libunitsync.so");
  EXPECT_FALSE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_FALSE(UnitsyncLibrary::Instance().initialised);
  EXPECT_EQ(CountLogLines("unitsync library " + failing.string() + " is not used: Init failed: again"), 1);
}

TEST_F(Unitsync, MountTriesEachNameOfTheGameAndSkipsEmptySideNames) {
  const fs::path data = temp_.path() / "data";
  InstallFake(data, "libunitsync.so");
  Settings settings;
  settings.content_paths = {data};
  LocalContentDatabase db;
  GameRecord game = Game("Game 1", "game-1.sdz", {"Unused"});
  game.path = data / "games" / "g.sdz";
  db.games = {game};
  env_.Set("FAKE_UNITSYNC_GAME", "g.sdz");

  EXPECT_THAT(SideListForGame("Game 1", settings, db), ElementsAre("Red", "Blue"));
  EXPECT_THAT(Calls(), ElementsAre("Init 0 0", "RemoveAllArchives", "AddAllArchives game-1.sdz", "RemoveAllArchives",
                                   "AddAllArchives Game 1", "RemoveAllArchives", "AddAllArchives g.sdz"));

  // The whole path is the last name tried.
  env_.Set("FAKE_UNITSYNC_GAME", game.path.string());
  {
    std::lock_guard<std::mutex> lock(UnitsyncLibrary::Instance().mutex);
    EXPECT_TRUE(MountGameArchive(game));
  }
  UnloadUnitsyncLibrary();
  EXPECT_EQ(Calls().back(), "UnInit");
}

TEST_F(Unitsync, WindowsConventionsPointTheLibraryAtTheDataFolderOnlyInUserFolders) {
  SetWindowsPlatform(true);
  const fs::path data = temp_.path() / "data";
  env_.Set("LOCALAPPDATA", (temp_.path() / "local").string());
  Settings settings;  // no content folder: the default data folder is named
  LocalContentDatabase db;
  db.data_dirs = {data};
  const fs::path library = InstallFake(data, "unitsync.dll");
  test::WriteFile(library.parent_path() / "springsettings.cfg", "XResolution=1024\n  springdata = C:\\old\n");

  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, db));
  EXPECT_EQ(UnitsyncLibrary::Instance().loadedPath, library);
  EXPECT_THAT(test::ReadLines(library.parent_path() / "springsettings.cfg"),
              ElementsAre("XResolution=1024", "SpringData=" + ToWindowsPath(temp_.path() / "local" / "Spring") + ";" +
                                                  ToWindowsPath(library.parent_path())));
  UnloadUnitsyncLibrary();

  // A library outside the data folders and the profile (a program folder):
  // used, but nothing is written beside it.
  const fs::path program = temp_.path() / "programs" / "Spring";
  fs::create_directories(program);
  fs::copy_file(FAKE_UNITSYNC_PATH, program / "unitsync.dll");
  test::WriteFile(program / "spring.exe", "");
  settings.engine_executable = (program / "spring.exe").string();
  ASSERT_TRUE(EnsureUnitsyncLoaded(settings, LocalContentDatabase{}));
  EXPECT_EQ(UnitsyncLibrary::Instance().loadedPath, program / "unitsync.dll");
  EXPECT_FALSE(fs::exists(program / "springsettings.cfg"));
}

TEST(UnitsyncSearch, FoldersComeFromTheEngineExecutablesThenTheDataFolders) {
  std::vector<fs::path> folders;
  UnitsyncCandidatePaths(folders, "");
  EXPECT_THAT(folders, IsEmpty());
  UnitsyncCandidatePaths(folders, "/e/engine/106.0/spring");
  EXPECT_THAT(folders, ElementsAre("/e/engine/106.0", "/e/engine/106.0/lib", "/e/engine", "/e/engine/lib"));

  test::ScopedEnv env;
  env.Set("HOME", "/home/a");
  SetWindowsPlatform(false);
  Settings settings;
  settings.engine_executable = "/opt/spring/spring";
  LocalContentDatabase db;
  db.engines = {EngineRecord{"105", "/d/engine/105/spring", EnginePlatformLinux}};
  db.data_dirs = {"/d"};
  EXPECT_THAT(UnitsyncSearchFolders(settings, db),
              ElementsAre("/opt/spring", "/opt/spring/lib", "/opt", "/opt/lib", "/d/engine/105", "/d/engine/105/lib",
                          "/d/engine", "/d/engine/lib", "/home/a/.spring/engine", "/home/a/.spring/engines",
                          "/d/engine", "/d/engines", "/d/engine/windows64", "/d/engine/win64"));
}

TEST(UnitsyncSearch, TheLibraryIsFoundBesideTheFolderOrByExactNameBelowIt) {
  test::TempDir temp;
  const fs::path engines = temp.path() / "engine";
  test::WriteFile(engines / "a" / "LibUnitsync.so", "case differs");
  test::WriteFile(engines / "b" / "106.0" / "libunitsync.so", "found by the walk");
  fs::create_directories(temp.path() / "walked");
  fs::create_directory_symlink(engines / "b", temp.path() / "walked" / "linked");
  test::WriteFile(temp.path() / "other" / "libunitsync.so", "direct");
  SetWindowsPlatform(false);
  EXPECT_EQ(FindUnitsyncLibrary({temp.path() / "missing", engines / "a", engines}),
            engines / "b" / "106.0" / "libunitsync.so");
  EXPECT_EQ(FindUnitsyncLibrary({temp.path() / "other", engines}), temp.path() / "other" / "libunitsync.so");
  // Links to folders are not entered by the walk.
  EXPECT_EQ(FindUnitsyncLibrary({temp.path() / "nothing", engines / "a", temp.path() / "walked"}), fs::path());
  EXPECT_EQ(FindUnitsyncLibrary({}), fs::path());

  SetWindowsPlatform(true);
  test::WriteFile(engines / "c" / "x" / "libunitsync.dll", "walk");
  test::WriteFile(engines / "d" / "Unitsync.dll", "case differs");
  test::WriteFile(engines / "e" / "unitsync.dll", "direct");
  EXPECT_EQ(FindUnitsyncLibrary({engines / "c"}), engines / "c" / "x" / "libunitsync.dll");
  EXPECT_EQ(FindUnitsyncLibrary({engines / "d", engines / "e"}), engines / "e" / "unitsync.dll");
  EXPECT_EQ(FindUnitsyncLibrary({engines / "b"}), fs::path());
  SetWindowsPlatform(false);
}
