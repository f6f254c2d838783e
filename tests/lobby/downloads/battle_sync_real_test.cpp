// A battle missing its engine, game and map made ready end to end: the engine
// from a loopback release mirror, the game through the real pr-downloader and
// the fixture rapid repository, the map from a loopback map mirror. And the
// real pr-downloader cancelled half way through a slow repository. Runs
// inside offline.sh, so nothing but loopback is reachable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lobby/content/content_scanner.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/downloads/download_manager.h"
#include "platform/child_process.h"
#include "platform/write_confinement.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_gone.h"
#include "tests/support/rapid_repository.h"
#include "tests/support/read_file.h"
#include "tests/support/real_engine.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

// Syncs that go through the real pr-downloader alone, into `t`/write.
Settings RapidOnlySettings(const fs::path& t) {
  Settings settings;
  settings.content_paths = {t / "write"};
  settings.working_directory = t / "work";
  settings.pr_downloader_executable = "/usr/games/pr-downloader";
  settings.engine_mirror_url.clear();
  settings.map_mirror_url.clear();
  return settings;
}

// A battle that misses only its game.
BattleInfo MissingGame(const std::string& game) {
  BattleInfo battle;
  battle.id = 7;
  battle.gameName = game;
  battle.engineLocal = battle.mapLocal = true;
  battle.missingContent = {"game/mod: " + game};
  return battle;
}

// Queues the battle's sync and waits for its end; every event it reported.
std::vector<DownloadEvent> SyncToTheEnd(DownloadManager& manager, const BattleInfo& battle, const Settings& settings) {
  std::string message;
  EXPECT_EQ(manager.QueueMissingContent(battle, settings, message), Running) << message;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(240));
  while (manager.State() == Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return manager.DrainEvents();
}

std::string EventTexts(const std::vector<DownloadEvent>& events) {
  std::string all;
  for (const DownloadEvent& e : events) all += e.text + "\n";
  return all;
}

bool GameIsLocal(const std::string& game, const fs::path& write) {
  return ContentSyncChecker().CheckBattle(MissingGame(game), LocalContentScanner().ScanFolders({write})).gameLocal;
}

TEST(BattleSyncReal, MissingEngineGameAndMapArriveAndTheBattleIsReady) {
  if (!test::RunningOffline()) return;
  test::TempDir temp;
  const fs::path t = temp.path();
  const fs::path write = t / "write";
  const std::string log = (t / "fixtures.log").string();
  ASSERT_TRUE(test::MakeSyncSources(t, log)) << test::ReadFile(log);
  // The engine mirror: a release archive.
  test::WriteFile(t / "engine-files" / "spring", "#!/bin/sh\nexit 0\n");
  fs::permissions(t / "engine-files" / "spring", fs::perms::owner_all);
  fs::create_directories(t / "site" / "engines" / "105.0");
  ASSERT_EQ(test::RunProgram({"/usr/bin/tar", "-czf",
                              (t / "site" / "engines" / "105.0" / "recoil_105.0_amd64-linux.tar.gz").string(), "-C",
                              (t / "engine-files").string(), "."}),
            0);
  test::LoopbackHttpServer mirror(t / "site");
  test::RapidRepository rapid(t / "repo");
  ASSERT_GT(rapid.port(), 0);
  ASSERT_EQ(rapid.Seed(write, log), 0);

  test::ScopedEnv env;
  env.Set("HOME", (t / "home").string()).Set("PATH", "/usr/bin:/bin");
  Settings settings;
  settings.content_paths = {write};
  settings.working_directory = t / "work";
  settings.pr_downloader_executable = "/usr/games/pr-downloader";
  settings.engine_mirror_url = mirror.url() + "/engines";
  settings.map_mirror_url = mirror.url() + "/maps";

  BattleInfo battle;
  battle.id = 5;
  battle.engineVersion = "105.0";
  battle.gameName = "TestGame 1.0";
  battle.mapName = "TestMap";
  const ContentSyncChecker checker;
  const LocalContentScanner scanner;
  battle = checker.CheckBattle(battle, scanner.ScanFolders({write}));
  ASSERT_EQ(battle.missingContent.size(), 3u);

  DownloadManager manager;
  std::string message;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(180));
  auto finish = [&] {
    while (manager.State() == Running && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return manager.DrainEvents();
  };
  ASSERT_EQ(manager.QueueMissingContent(battle, settings, message), Running);
  std::vector<DownloadEvent> events = finish();
  std::string all;
  for (const DownloadEvent& e : events) all += e.text + "\n";
  ASSERT_FALSE(events.empty());
  // The engine's mirror is not the release host: the engine waits for the
  // player's word, and the real pr-downloader is not asked for it instead.
  EXPECT_EQ(events.back().text,
            "sync failed\nengine 105.0 failed: the archive recoil_105.0_amd64-linux.tar.gz could not be verified: it "
            "comes from a mirror that is not the release host, which gives no checksum\narrived: game TestGame "
            "1.0\narrived: map TestMap\nthe engine 105.0 could not be verified; it is installed only if you confirm")
      << all;
  EXPECT_TRUE(events.back().needsConfirmation);
  EXPECT_TRUE(events.back().rescan);
  EXPECT_THAT(all, ::testing::HasSubstr("game download TestGame 1.0: pr-downloader"));
  EXPECT_THAT(all, ::testing::HasSubstr("map download TestMap: 100%"));
  EXPECT_THAT(all, ::testing::Not(::testing::HasSubstr("--download-engine")));
  EXPECT_FALSE(fs::exists(write / "engine" / "105.0"));

  ASSERT_EQ(manager.QueueUnverifiedEngine(settings, message), Running) << message;
  events = finish();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "sync complete; rescanning local content\narrived: engine 105.0");

  EXPECT_TRUE(fs::exists(write / "engine" / "105.0" / "spring"));
  EXPECT_TRUE(fs::exists(write / "maps" / "TestMap.sd7"));
  // pr-downloader's work folder went once its work was in place.
  for (const std::string& name : test::FolderEntries(write)) EXPECT_NE(name.rfind(".pr-downloader-", 0), 0u) << name;
  const BattleInfo after = checker.CheckBattle(battle, scanner.ScanFolders({write}));
  EXPECT_TRUE(after.missingContent.empty()) << ::testing::PrintToString(after.missingContent);
  EXPECT_EQ(after.syncState, 1);
}

// How a slow game download ends without finishing.
struct UnfinishedRun {
  const char* name;
  const char* relay;  // the mirror in front of the rapid repository
  bool cancel;        // the player cancels; else it is ended as too slow
  int stallSeconds;
  DownloadState state;
  const char* verdict;
};

void PrintTo(const UnfinishedRun& run, std::ostream* out) { *out << run.name; }

class BattleSyncUnfinished : public ::testing::TestWithParam<UnfinishedRun> {};

// The game comes slowly (the rapid repository behind a mirror that drips);
// meanwhile the player copies a map and a game in. The run is cancelled, or
// ended as too slow: pr-downloader ends, and the package it had written
// (which would make the game look installed), its partial pool file and its
// work folder go; the player's files and what was there before stay.
TEST_P(BattleSyncUnfinished, TakesBackOnlyWhatTheRunMade) {
  if (!test::RunningOffline()) return;
  const UnfinishedRun& run = GetParam();
  test::TempDir temp;
  const fs::path t = temp.path();
  const fs::path write = t / "write";
  const std::string log = (t / "fixtures.log").string();
  const fs::path game = t / "content" / "TestGame.sdd";
  ASSERT_EQ(test::RunProgram(
                {test::FixtureScript("make-game.sh"), (t / "content").string(), "TestGame", "1.0", "--unpacked"}, log),
            0)
      << test::ReadFile(log);
  // Bytes that do not compress, so the pool file takes minutes to drip.
  std::string filler(400000, '\0');
  std::mt19937 random(7);
  for (char& c : filler) c = static_cast<char>(random());
  test::WriteFile(game / "filler.bin", filler);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("rapid-repo.py"), "build", (t / "repo").string(), "--game",
                              "TestGame:1.0", "--tag", "fixture:test", game.string()},
                             log),
            0)
      << test::ReadFile(log);
  test::RapidRepository rapid(t / "repo");
  ASSERT_GT(rapid.port(), 0);
  fs::create_directories(t / "site");
  test::LoopbackHttpServer slow(t / "site");
  ASSERT_EQ(test::RunProgram({test::FixtureScript("rapid-repo.py"), "seed", write.string(),
                              slow.url() + "/" + run.relay + "/" + std::to_string(rapid.port()) + "/fixture"},
                             log),
            0)
      << test::ReadFile(log);
  // What the install folder held before.
  test::WriteFile(write / "maps" / "Before.sd7", "an older map");
  test::WriteFile(write / "pool" / "00" / "0123456789abcdef0123456789abcd.gz", "another game's file");
  // pr-downloader, saying its process id (it writes nowhere but its run's
  // folder; the sync log keeps what it says).
  const std::string prd = (t / "prd.sh").string();
  test::WriteFile(prd, "#!/bin/sh\necho \"pid $$\"\nexec /usr/games/pr-downloader \"$@\"\n");
  fs::permissions(prd, fs::perms::owner_all);

  test::ScopedEnv env;
  env.Set("HOME", (t / "home").string()).Set("PATH", "/usr/bin:/bin");
  Settings settings;
  settings.content_paths = {write};
  settings.working_directory = t / "work";
  settings.pr_downloader_executable = prd;
  settings.engine_mirror_url = "";
  settings.map_mirror_url = "";
  settings.download_stall_seconds = run.stallSeconds;
  BattleInfo battle;
  battle.id = 6;
  battle.gameName = "TestGame 1.0";
  battle.engineLocal = battle.mapLocal = true;
  battle.missingContent = {"game/mod: TestGame 1.0"};

  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMissingContent(battle, settings, message), Running);
  // What the run made in the install folder, at any depth (its own hidden
  // folder included).
  auto made = [&](auto&& kind) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(write, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (kind(it->path())) return true;
    return false;
  };
  auto partial = [&] {
    return made([](const fs::path& p) {
      return p.extension() == ".tmp" && p.parent_path().parent_path().filename() == "pool";
    });
  };
  auto package = [&] {
    return made([](const fs::path& p) { return p.extension() == ".sdp" && p.parent_path().filename() == "packages"; });
  };
  auto runFolders = [&] {
    std::vector<std::string> found;
    for (const std::string& name : test::FolderEntries(write))
      if (name.rfind(".pr-downloader-", 0) == 0) found.push_back(name);
    return found;
  };
  auto wait = [](const std::function<bool()>& condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(seconds));
    while (!condition() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return condition();
  };
  ASSERT_TRUE(wait(partial, 120)) << [&] {
    const std::vector<DownloadEvent> events = manager.DrainEvents();
    return events.empty() ? std::string("no event") : events.back().text;
  }();
  EXPECT_TRUE(package());
  EXPECT_THAT(runFolders(), ::testing::SizeIs(1));
  // The player copies content in while the game comes.
  test::WriteFile(write / "maps" / "Player.sd7", "the player's map");
  test::WriteFile(write / "games" / "Player.sdz", "the player's game");
  if (run.cancel) {
    ASSERT_TRUE(manager.CancelRunning(message));
  }
  ASSERT_TRUE(wait([&] { return manager.State() != Running; }, run.cancel ? 60 : 120 + 4 * run.stallSeconds));
  EXPECT_EQ(manager.State(), run.state);
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  pid_t pid = 0;
  for (const DownloadEvent& e : events)
    if (e.text.rfind("sync: pid ", 0) == 0) pid = static_cast<pid_t>(std::atoi(e.text.c_str() + 10));
  ASSERT_GT(pid, 0) << EventTexts(events);
  EXPECT_TRUE(test::ProcessGone(pid));
  EXPECT_FALSE(partial());
  EXPECT_FALSE(package());
  EXPECT_THAT(runFolders(), ::testing::IsEmpty());
  EXPECT_THAT(test::FolderEntries(write / "maps"), ::testing::ElementsAre("Before.sd7", "Player.sd7"));
  EXPECT_THAT(test::FolderEntries(write / "games"), ::testing::ElementsAre("Player.sdz"));
  EXPECT_EQ(test::ReadFile(write / "maps" / "Player.sd7"), "the player's map");
  EXPECT_EQ(test::ReadFile(write / "games" / "Player.sdz"), "the player's game");
  EXPECT_EQ(test::ReadFile(write / "maps" / "Before.sd7"), "an older map");
  EXPECT_EQ(test::ReadFile(write / "pool" / "00" / "0123456789abcdef0123456789abcd.gz"), "another game's file");
  EXPECT_THAT(events.back().text, ::testing::MatchesRegex(run.verdict));
  const BattleInfo after = ContentSyncChecker().CheckBattle(battle, LocalContentScanner().ScanFolders({write}));
  EXPECT_FALSE(after.gameLocal);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, BattleSyncUnfinished,
    ::testing::Values(UnfinishedRun{"CancelledByThePlayer", "relay", true, 60, Cancelled, "sync cancelled"},
                      UnfinishedRun{"EndedAsTooSlow", "slow-relay", false, 20, Failed,
                                    "sync failed\ngame TestGame 1\\.0 failed: pr-downloader too slow: .*"}),
    [](const ::testing::TestParamInfo<UnfinishedRun>& param) { return std::string(param.param.name); });

// Where a repository's list leads pr-downloader to write outside its folder.
enum class Hostility {
  FetchedList,        // the list the run fetches names a package by a path
  StoredList,         // such a list is in the install folder already
  RepositoryAddress,  // the list of repositories gives one an address with ".."
};

struct HostileRun {
  const char* name;
  Hostility hostility;
  // The verdict's reason, PORT standing for the repository's port.
  const char* reason;
  bool prDownloaderRuns;
};

void PrintTo(const HostileRun& run, std::ostream* out) { *out << run.name; }

constexpr const char* kPackageByPath =
    "the rapid repository 127.0.0.1-PORT/fixture is refused: its list names a package by a path out of "
    "pr-downloader's folder (line 1: \"../../../";

class BattleSyncHostile : public ::testing::TestWithParam<HostileRun> {};

// Whatever a repository says, pr-downloader writes and deletes nothing
// outside its run's folder: a package of the player's outside every content
// folder, which the hostile list points at, stays as it was, nothing is made
// beside it, and the sync refuses the repository in plain words. Nothing of
// the run is kept.
TEST_P(BattleSyncHostile, PrDownloaderChangesNothingOutsideItsFolder) {
  if (!test::RunningOffline()) return;
  const HostileRun& run = GetParam();
  // A list the run fetches is acted on within the run: only the
  // confinement keeps its writes in, and the checks after it keep nothing.
  if (run.hostility == Hostility::FetchedList && !platform::CanConfineWrites())
    GTEST_SKIP() << "this kernel offers no Landlock";
  test::TempDir temp;
  const fs::path t = temp.path();
  const fs::path write = t / "write";
  const std::string log = (t / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), (t / "content").string(), "TestGame", "1.0"}, log),
            0)
      << test::ReadFile(log);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("rapid-repo.py"), "build", (t / "repo").string(), "--game",
                              "TestGame:1.0", "--tag", "fixture:test", (t / "content" / "TestGame-1.0.sdz").string()},
                             log),
            0)
      << test::ReadFile(log);
  const fs::path player = t / "player";
  const fs::path outside = player / (std::string(32, 'a') + ".sdp");
  test::WriteFile(outside, "the player's package");
  if (run.hostility != Hostility::RepositoryAddress) {
    ASSERT_TRUE(test::NamePackageByPath(t / "repo", "fixture", "TestGame 1.0", outside, log)) << test::ReadFile(log);
  }
  test::RapidRepository rapid(t / "repo");
  ASSERT_GT(rapid.port(), 0);
  const std::string port = std::to_string(rapid.port());
  if (run.hostility == Hostility::RepositoryAddress) {
    std::string address = "http://127.0.0.1:" + port + "/fixture/";
    for (int i = 0; i < 40; ++i) address += "../";
    address += (player / "fixture").relative_path().string();
    ASSERT_EQ(test::RunProgram({test::FixtureScript("rapid-repo.py"), "seed", write.string(), address}, log), 0)
        << test::ReadFile(log);
  } else {
    ASSERT_EQ(rapid.Seed(write, log), 0) << test::ReadFile(log);
  }
  if (run.hostility == Hostility::StoredList) {
    // As an earlier run of pr-downloader left it.
    const fs::path stored = write / "rapid" / ("127.0.0.1-" + port) / "fixture";
    fs::create_directories(stored);
    fs::copy_file(t / "repo" / "fixture" / "versions.gz", stored / "versions.gz");
  }

  test::ScopedEnv env;
  env.Set("HOME", (t / "home").string()).Set("PATH", "/usr/bin:/bin");
  DownloadManager manager;
  const std::vector<DownloadEvent> events = SyncToTheEnd(manager, MissingGame("TestGame 1.0"), RapidOnlySettings(t));
  const std::string all = EventTexts(events);
  ASSERT_FALSE(events.empty());

  EXPECT_EQ(test::ReadFile(outside), "the player's package");
  EXPECT_EQ(test::FolderEntries(player), std::vector<std::string>{outside.filename().string()});
  std::string reason = run.reason;
  reason.replace(reason.find("PORT"), 4, port);
  EXPECT_THAT(events.back().text, ::testing::StartsWith("sync failed\ngame TestGame 1.0 failed: " + reason)) << all;
  EXPECT_EQ(all.find("sync running: ") != std::string::npos, run.prDownloaderRuns) << all;
  // Where pr-downloader cannot be confined, the sync says so.
  EXPECT_EQ(all.find("cannot keep pr-downloader's writes inside its work folder") != std::string::npos,
            !platform::CanConfineWrites())
      << all;
  EXPECT_FALSE(fs::exists(write / "packages")) << all;
  for (const std::string& name : test::FolderEntries(write)) EXPECT_NE(name.rfind(".pr-downloader-", 0), 0u) << name;
  EXPECT_FALSE(GameIsLocal("TestGame 1.0", write));
}

INSTANTIATE_TEST_SUITE_P(
    Repositories, BattleSyncHostile,
    ::testing::Values(HostileRun{"ListFetchedByTheRun", Hostility::FetchedList, kPackageByPath, true},
                      HostileRun{"ListAlreadyInTheInstallFolder", Hostility::StoredList, kPackageByPath, false},
                      HostileRun{"RepositoryAddressWithDots", Hostility::RepositoryAddress,
                                 "the rapid repository list repos.springrts.com is refused: it gives repository "
                                 "\"fixture\" an address out of pr-downloader's folder (line 1: "
                                 "\"http://127.0.0.1:PORT/fixture/../../../",
                                 false}),
    [](const ::testing::TestParamInfo<HostileRun>& param) { return std::string(param.param.name); });

// TestGame 1.0 and OtherGame 2.0 as folders in `t`/content (their files
// alike but for modinfo.lua), and the rapid repository `t`/repo with
// TestGame (fixture:test) and, with `both`, OtherGame (fixture:other).
bool MakeTwoGames(const fs::path& t, bool both, const std::string& log) {
  const fs::path content = t / "content";
  for (const char* game : {"TestGame", "OtherGame"})
    if (test::RunProgram({test::FixtureScript("make-game.sh"), content.string(), game,
                          std::string(game) == "TestGame" ? "1.0" : "2.0", "--unpacked"},
                         log) != 0)
      return false;
  return test::RunProgram({test::FixtureScript("rapid-repo.py"), "build", (t / "repo").string(), "--game",
                           "TestGame:1.0", "--tag", "fixture:test", (content / "TestGame.sdd").string()},
                          log) == 0 &&
         (!both || test::RunProgram({test::FixtureScript("rapid-repo.py"), "build", (t / "repo").string(), "--game",
                                     "OtherGame:2.0", "--tag", "fixture:other", (content / "OtherGame.sdd").string()},
                                    log) == 0);
}

// The repository of MakeTwoGames served on loopback, and TestGame 1.0
// synced from it into `t`/write by the real pr-downloader.
class BattleSyncTwoGames : public ::testing::Test {
 protected:
  // Only inside offline.sh.
  void SyncTheFirstGame(bool both) {
    ASSERT_TRUE(MakeTwoGames(t_, both, log_)) << test::ReadFile(log_);
    rapid_.emplace(t_ / "repo");
    ASSERT_GT(rapid_->port(), 0);
    ASSERT_EQ(rapid_->Seed(write_, log_), 0) << test::ReadFile(log_);
    env_.Set("HOME", (t_ / "home").string()).Set("PATH", "/usr/bin:/bin");
    const std::vector<DownloadEvent> events = SyncToTheEnd(manager_, MissingGame("TestGame 1.0"), settings_);
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().text, "sync complete; rescanning local content\narrived: game TestGame 1.0")
        << EventTexts(events);
  }

  test::TempDir temp_;
  const fs::path t_ = temp_.path();
  const fs::path write_ = t_ / "write";
  const std::string log_ = (t_ / "fixtures.log").string();
  std::optional<test::RapidRepository> rapid_;
  test::ScopedEnv env_;
  const Settings settings_ = RapidOnlySettings(t_);
  DownloadManager manager_;
};

// A game published after the player's first rapid download: the run's fresh
// repository list replaces the one the first download left, so the game it
// brings is found.
TEST_F(BattleSyncTwoGames, AGamePublishedAfterTheFirstRapidDownloadSyncs) {
  if (!test::RunningOffline()) return;
  SyncTheFirstGame(false);
  if (HasFatalFailure()) return;
  ASSERT_EQ(test::RunProgram({test::FixtureScript("rapid-repo.py"), "build", (t_ / "repo").string(), "--game",
                              "OtherGame:2.0", "--tag", "fixture:other", (t_ / "content" / "OtherGame.sdd").string()},
                             log_),
            0)
      << test::ReadFile(log_);
  // Newer than the copy the first run fetched, also within the same second.
  fs::last_write_time(t_ / "repo" / "fixture" / "versions.gz",
                      fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::vector<DownloadEvent> events = SyncToTheEnd(manager_, MissingGame("OtherGame 2.0"), settings_);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "sync complete; rescanning local content\narrived: game OtherGame 2.0")
      << EventTexts(events);
  EXPECT_TRUE(GameIsLocal("OtherGame 2.0", write_));
  EXPECT_TRUE(GameIsLocal("TestGame 1.0", write_));
}

// The pool file of a content both games share, damaged in the install
// folder after the first game arrived. pr-downloader finds it invalid while
// it brings the second game and removes its link: the install folder's file
// goes too, and the sync runs pr-downloader once more, which fetches it.
TEST_F(BattleSyncTwoGames, ADamagedPoolFileIsFetchedAgain) {
  if (!test::RunningOffline()) return;
  SyncTheFirstGame(true);
  if (HasFatalFailure()) return;
  const fs::path shared = t_ / "content" / "TestGame.sdd" / "gamedata" / "sidedata.lua";
  ASSERT_EQ(test::ReadFile(shared), test::ReadFile(t_ / "content" / "OtherGame.sdd" / "gamedata" / "sidedata.lua"));
  const std::string md5 = test::RunProcess("/usr/bin/md5sum", {"md5sum", shared.string()}, {}).output.substr(0, 32);
  const fs::path relative = fs::path("pool") / md5.substr(0, 2) / (md5.substr(2) + ".gz");
  ASSERT_TRUE(fs::exists(write_ / relative)) << relative;
  test::WriteFile(write_ / relative, "damaged");

  const std::vector<DownloadEvent> events = SyncToTheEnd(manager_, MissingGame("OtherGame 2.0"), settings_);
  ASSERT_FALSE(events.empty());
  const std::string all = EventTexts(events);
  EXPECT_EQ(events.back().text, "sync complete; rescanning local content\narrived: game OtherGame 2.0") << all;
  EXPECT_THAT(all, ::testing::HasSubstr("sync: pr-downloader found the pool file " + relative.generic_string() +
                                        " damaged; it is removed so that it is fetched again"));
  EXPECT_THAT(all, ::testing::HasSubstr("sync: pr-downloader is run once more to fetch what it found damaged"));
  // The repository's file again: gzip data, no longer the damage.
  EXPECT_EQ(test::ReadFile(write_ / relative).substr(0, 2), "\x1f\x8b");
  EXPECT_TRUE(GameIsLocal("OtherGame 2.0", write_));
}

// The real pr-downloader, offline, finds no such game: the verdict gives its
// own reason with its exit status.
TEST(BattleSyncReal, APrDownloaderFailureSaysItsCause) {
  if (!test::RunningOffline()) return;
  test::TempDir temp;
  test::ScopedEnv env;
  env.Set("HOME", (temp.path() / "home").string()).Set("PATH", "/usr/bin:/bin");
  Settings settings;
  settings.content_paths = {temp.path() / "write"};
  settings.pr_downloader_executable = "/usr/games/pr-downloader";
  settings.engine_mirror_url.clear();
  settings.map_mirror_url.clear();
  BattleInfo battle;
  battle.id = 6;
  battle.engineLocal = battle.mapLocal = true;
  battle.gameName = "Nowhere 1.0";
  battle.missingContent = {"game/mod: Nowhere 1.0"};
  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMissingContent(battle, settings, message), Running);
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(180));
  while (manager.State() == Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text,
            "sync failed\ngame Nowhere 1.0 failed: pr-downloader could not fetch it (exit 1: No game found for "
            "Nowhere 1.0)");
}

}  // namespace
