// The whole program as a player meets content that must be held to its
// limits: a map mirror that stops sending (the sync ends with the stall named
// in its verdict, long before the default minute, with a short stall limit
// from marvolund.json), a mirror so slow that the player cancels its
// transfers (from the Sync and the Downloads page), a local map archive whose
// 7-Zip listing declares a map larger than the map reader takes (refused with
// its reason in the room's map box, nothing unpacked, the refusal noted for
// later runs), and a battle whose
// engine is one of several installed ones (the battle's version is launched,
// not the default engine the player chose).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "framework/core/environment.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_gone.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace {

class PlayerContentLimits : public ::testing::Test {
 protected:
  fs::path Content() const { return dir_.path() / "content"; }
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  std::string AllTexts() const { return test::JoinedDumpedTexts(RegionsFile(), "\n"); }
  // What the frame shows as running text: wrapped lines joined by a blank.
  std::string Shown() const { return test::JoinedDumpedTexts(RegionsFile(), " "); }
  bool Shows(const std::string& text) const { return test::DumpShowsText(RegionsFile(), text); }
  bool Find(const std::string& action, int arg, long& x, long& y) const {
    test::DumpedRegion region;
    if (!test::FindLeftmostRegion(RegionsFile(), action, arg, region)) return false;
    test::RegionCentrePixels(region, 1600, 900, x, y);
    return true;
  }
  void Click(const std::string& action, int arg = 0) {
    long x = 0, y = 0;
    ASSERT_TRUE(test::WaitFor([&] { return Find(action, arg, x, y); }, 30s)) << action << "\n" << AllTexts();
    ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  }
  // The centre of a page's control of that action that the open popup
  // leaves uncovered, in window pixels.
  bool PageButtonBesidePopup(const std::string& action, long& x, long& y) const {
    const test::DumpedFrame frame = test::ReadDumpedFrame(RegionsFile());
    const test::DumpedBox* popup = nullptr;
    for (const test::DumpedBox& area : frame.areas)
      if (area.text == "popup") popup = &area;
    if (!popup) return false;
    for (const test::DumpedRegion& r : frame.regions) {
      const double cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
      if (r.action != action || (cx >= popup->x1 && cx <= popup->x2 && cy <= popup->y1 && cy >= popup->y2)) continue;
      test::RegionCentrePixels(r, 1600, 900, x, y);
      return true;
    }
    return false;
  }
  // Opens a page from the tab bar. The room may still be taking the page
  // while it opens, so the click is made again until the page shows.
  void OpenTab(int tab, const std::function<bool()>& shown) {
    bool open = false;
    for (int attempt = 0; attempt < 10 && !open; ++attempt) {
      Click("SelectTab", tab);
      open = test::WaitFor(shown, 6s);
    }
    ASSERT_TRUE(open) << AllTexts();
  }
  // The session logs of every run so far, oldest first.
  std::string SessionLogs() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.path() / "data" / "Marvolund" / "logs", ec))
      if (e.path().filename().string().rfind("ostrel-", 0) == 0) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const std::string& name : names) all += test::ReadFile(name);
    return all;
  }

  void Config(const std::string& json) {
    test::WriteFile(dir_.path() / "config" / "Marvolund" / "marvolund.json", json);
  }
  // An installed engine: a stand-in that notes its version when launched.
  fs::path Engine(const std::string& version) {
    const fs::path exe = Content() / "engine" / version / "spring";
    test::WriteFile(exe, "#!/bin/sh\necho " + version + " >> '" + Launched().string() + "'\n");
    ::chmod(exe.c_str(), 0755);
    return exe;
  }
  fs::path Launched() const { return dir_.path() / "launched"; }
  // A real map "NAME VERSION" made by the fixture script: its .sd7 bytes.
  std::string RealMap(const std::string& name, const std::string& version) {
    const fs::path made = dir_.path() / "made" / version;
    const std::string log = (dir_.path() / "fixtures.log").string();
    const int status =
        test::RunProgram({test::FixtureScript("make-map.sh"), "--version", version, made.string(), name}, log);
    EXPECT_EQ(status, 0) << test::ReadFile(log);
    return test::ReadFile(made / (name + ".sd7"));
  }
  // A loopback map mirror whose maps folder lists the one archive `file`.
  void MirrorOf(const std::string& file, const std::string& bytes) {
    test::WriteFile(site_.path() / "maps" / file, bytes);
    test::WriteFile(site_.path() / "maps" / "index.html", "<a href=\"" + file + "\">" + file + "</a>\n");
    mirror_ = std::make_unique<test::LoopbackHttpServer>(site_.path());
  }
  std::string MirrorUrl() const { return mirror_->url() + "/maps/"; }
  // The player joins the battle on `map` (missing here) and opens the Sync
  // page.
  void JoinOnTheSyncPage(const std::string& map) {
    Engine("105.0");
    Game();
    Battle("105.0", map);
    Start(MirrorUrl());
    Join();
    OpenTab(5, [&] { return Shows("Selected battle sync: missing map"); });
  }
  // Once the mirror's index is in, the player presses Sync; the sync's last
  // word shows.
  void Sync() {
    ASSERT_TRUE(
        test::WaitFor([&] { return Shown().find("Progress: map mirror refresh complete") != std::string::npos; }, 60s))
        << AllTexts();
    Click("SyncBattle");
    ASSERT_TRUE(test::WaitFor([&] { return Shows("Sync failed") || Shows("Battle sync complete"); }, 120s))
        << AllTexts();
  }
  void Game() { test::WriteFile(Content() / "games" / "TestGame 1.0.sdz", test::ArchiveBytes("PK\x03\x04", 4096)); }
  // The server lists one battle and joins the player to it on request.
  // `running`: the host is in game and its autohost lets the player in.
  void Battle(const std::string& engine, const std::string& map, bool running = false) {
    server_.SendLine("TASSERVER 0.38 * 8201 0")
        .AwaitLine("LOGIN")
        .SendLine("ACCEPTED tester")
        .SendLine("ADDUSER Host NL 0 7 SPADS")
        .SendLine("BATTLEOPENED 7 0 0 Host 127.0.0.1 8452 16 0 0 -1234 spring\t" + engine + "\t" + map +
                  "\tLimits battle\tTestGame 1.0")
        .SendLine(running ? "CLIENTSTATUS Host 1" : "CLIENTSTATUS Host 0")
        .SendLine("LOGININFOEND");
    server_.Reply("JOINBATTLE", {"JOINEDBATTLE 7 Host", "JOINBATTLE 7 hash", "JOINEDBATTLE 7 tester"});
    if (running) server_.Reply("SAYBATTLE", {"SAIDBATTLE Host Adding player tester in game"});
  }
  void Start(const std::string& mirror, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.insert(
        env.end(),
        {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()), "PALVESTRINE_USER=tester",
         "PALVESTRINE_PASSWORD=hunter2", "PALVESTRINE_WORKDIR=" + (dir_.path() / "work").string(),
         "PALVESTRINE_SCRIPTDIR=" + (dir_.path() / "scripts").string(), "SPRING_CONTENT_PATH=" + Content().string(),
         "SPRING_MAP_MIRROR_URL=" + mirror, "SPRING_ENGINE_MIRROR_URL=http://127.0.0.1:1/engines",
         "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
    ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN tester ", 60s));
  }
  // Joins the only battle from the side panel; the room opens.
  void Join() {
    Click("JoinBattle");
    ASSERT_TRUE(server_.WaitForLineStartingWith("JOINBATTLE 7 ", 30s));
    ASSERT_TRUE(test::WaitFor([&] { return Shows("Battle chat"); }, 30s)) << AllTexts();
  }
  void Quit() {
    // Escape closes a popup (which keeps F10 from quitting) that a late
    // answer may have opened. A busy machine may close the window before the program has ended: the
    // Escape then finds no window, and the wait below reads the exit.
    // Once the window is gone the program is on its way out: it must end
    // soon after (a hang guard, not a speed check).
    for (int attempt = 0; attempt < 240; ++attempt) {
      player_->Key("Escape");
      int exitCode = player_->KeyUntilItQuits("F10", 1);
      if (exitCode == -2 && test::WindowsOfProcess(player_->child().pid()).empty()) {
        exitCode = player_->child().Wait(10s);
        EXPECT_NE(exitCode, -2) << "the program outlived its window by 10 s\n" << SessionLogs();
      }
      if (exitCode != -2) {
        EXPECT_EQ(exitCode, 0) << player_->Output();
        return;
      }
    }
    ADD_FAILURE() << "the program did not quit on F10\n" << player_->Output();
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
  test::TempDir site_;
  std::unique_ptr<test::LoopbackHttpServer> mirror_;
};

}  // namespace

TEST_F(PlayerContentLimits, AStalledMirrorEndsTheSyncWithTheStallInItsVerdict) {
  // The battle lacks only its map; the mirror sends headers and 100 bytes of
  // every file, then nothing.
  test::TempDir site;
  test::WriteFile(site.path() / "maps" / "TestMap.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  test::WriteFile(site.path() / "maps" / "index.html", "<a href=\"TestMap.sd7\">TestMap.sd7</a>\n");
  test::LoopbackHttpServer mirror(site.path());
  Config(R"({"download_stall_seconds": 2})");
  Engine("105.0");
  Game();
  Battle("105.0", "TestMap");
  Start(mirror.url() + "/stall/maps");
  Join();
  OpenTab(5, [&] { return Shows("Selected battle sync: missing map"); });
  // The start-up refresh of the mirror index (a page shorter than what the
  // mirror sends before it stalls) holds the download manager for a moment.
  ASSERT_TRUE(
      test::WaitFor([&] { return Shown().find("Progress: map mirror refresh complete") != std::string::npos; }, 60s))
      << AllTexts();
  Click("SyncBattle");
  // The verdict comes once the stall limit from marvolund.json has passed.
  ASSERT_TRUE(test::WaitFor([&] { return AllTexts().find("Sync failed") != std::string::npos; }, 50s)) << AllTexts();
  const std::string verdict = AllTexts();
  EXPECT_THAT(verdict, HasSubstr("map TestMap failed: stalled: no data for 2 s")) << verdict;
  // Nothing of the broken transfer stays in the maps folder.
  EXPECT_FALSE(fs::exists(Content() / "maps" / "TestMap.sd7"));
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(Content() / "maps", ec)) ADD_FAILURE() << "left behind: " << e.path();
  Click("ClosePopup");
  Quit();
}

// The mirror sends 2 KiB a second, just above the speed floor: a 1 MiB map
// would hold the only download worker for over eight minutes. The player
// cancels the battle's sync on the Sync page and a map download on the
// Downloads page: each ends at once with its curl, leaves nothing of the
// map, and is said to be cancelled, not failed; the next download then runs.
TEST_F(PlayerContentLimits, ASlowMirrorsTransfersAreCancelledAndTheWorkerIsFree) {
  test::TempDir site;
  test::WriteFile(site.path() / "maps" / "Slow_Summit.sd7", test::ArchiveBytes(test::kSevenZipHead, 1 << 20));
  test::WriteFile(site.path() / "maps" / "Quick_Quarry.sd7", test::ArchiveBytes(test::kSevenZipHead, 3000));
  test::WriteFile(
      site.path() / "maps" / "index.html",
      "<a href=\"Slow_Summit.sd7\">Slow_Summit.sd7</a>\n<a href=\"Quick_Quarry.sd7\">Quick_Quarry.sd7</a>\n");
  test::LoopbackHttpServer mirror(site.path());
  // curl, noting its process id at each start.
  const fs::path curl = dir_.path() / "curl.sh";
  const fs::path curlPids = dir_.path() / "curl-pids";
  test::WriteFile(curl, "#!/bin/sh\necho $$ >> '" + curlPids.string() + "'\nexec /usr/bin/curl \"$@\"\n");
  ::chmod(curl.c_str(), 0755);
  // Every curl started so far has ended; `started` of them at least.
  auto curlsGone = [&](size_t started) {
    const std::vector<std::string> pids = test::ReadLines(curlPids);
    for (const std::string& pid : pids)
      if (!test::ProcessGone(static_cast<pid_t>(std::atoi(pid.c_str())))) return false;
    return pids.size() >= started;
  };
  const fs::path maps = Content() / "maps";
  auto transferRuns = [&] { return test::WaitFor([&] { return test::ArrivedBytes(maps) > 0; }, 60s); };
  Engine("105.0");
  Game();
  Battle("105.0", "Slow_Summit");
  Start(mirror.url() + "/drip/maps", {"CURL=" + curl.string()});
  Join();

  // The Sync page: the page's cancel beside the progress ends the sync,
  // while the sync's popup is still open over the page.
  OpenTab(5, [&] { return Shows("Selected battle sync: missing map"); });
  ASSERT_TRUE(
      test::WaitFor([&] { return Shown().find("Progress: map mirror refresh complete") != std::string::npos; }, 60s))
      << AllTexts();
  Click("SyncBattle");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Battle sync in progress"); }, 30s)) << AllTexts();
  ASSERT_TRUE(transferRuns()) << AllTexts();
  long x = 0, y = 0;
  ASSERT_TRUE(test::WaitFor([&] { return PageButtonBesidePopup("CancelDownload", x, y); }, 30s)) << AllTexts();
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return Shown().find("Progress: sync cancelled") != std::string::npos; }, 30s))
      << AllTexts();
  Click("ClosePopup");
  ASSERT_TRUE(test::WaitFor([&] { return !Shows("Battle sync in progress"); }, 30s)) << AllTexts();
  EXPECT_TRUE(curlsGone(3));
  EXPECT_THAT(test::FolderEntries(maps), testing::ElementsAre());
  EXPECT_THAT(AllTexts(), Not(HasSubstr("Sync failed")));
  EXPECT_TRUE(Shows("Selected battle sync: missing map")) << AllTexts();

  // The Downloads page: the mirror's map, cancelled from the sync log.
  OpenTab(6, [&] { return Shows("Pellum map downloads"); });
  // The index lists Quick_Quarry.sd7 (row 0), then Slow_Summit.sd7 (row 1).
  Click("SelectMirrorRow", 1);
  Click("DownloadSelected");
  ASSERT_TRUE(transferRuns()) << AllTexts();
  Click("CancelDownload");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Status: map download cancelled: 0/1 maps downloaded"); }, 30s))
      << AllTexts();
  EXPECT_TRUE(curlsGone(4));
  EXPECT_THAT(test::FolderEntries(maps), testing::ElementsAre());
  EXPECT_THAT(AllTexts(), Not(HasSubstr("Sync failed")));

  // The worker is free: the next download starts and arrives.
  Click("SelectMirrorRow", 0);
  Click("DownloadSelected");
  ASSERT_TRUE(test::WaitFor(
      [&] {
        return test::ReadFile(maps / "Quick_Quarry.sd7") == test::ReadFile(site.path() / "maps" / "Quick_Quarry.sd7");
      },
      60s))
      << AllTexts();
  Quit();
}

TEST_F(PlayerContentLimits, AMapArchiveThatDeclaresTooMuchIsRefusedWithItsReasonAndNothingUnpacked) {
  // 2 KiB that would unpack to a 2 GiB map.
  test::WriteFile(Content() / "maps" / "BombMap.sd7", test::SevenZipBomb("BombMap", 2ull << 30));
  Engine("105.0");
  Game();
  Battle("105.0", "BombMap");
  Start("http://127.0.0.1:1/maps");
  Join();
  // The room's map box says why there is no picture.
  const std::string refusal =
      "map viewer unavailable: Map archive refused: its map maps/BombMap.smf would unpack to 2.0 GiB, more than the "
      "512.0 MiB a map may take";
  ASSERT_TRUE(test::WaitFor([&] { return Shown().find(refusal) != std::string::npos; }, 60s))
      << AllTexts() << player_->Output();
  // Nothing was unpacked: the cache holds only the note of the refusal.
  const fs::path cache = dir_.path() / "home" / ".cache" / "Marvolund" / "map-archives";
  ASSERT_TRUE(fs::is_directory(cache));
  const std::vector<std::string> entries = test::FolderEntries(cache);
  ASSERT_EQ(entries.size(), 1u) << testing::PrintToString(entries);
  EXPECT_THAT(entries[0], testing::EndsWith(".refused"));
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir_.path(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    EXPECT_NE(it->path().filename(), "BombMap.smf") << it->path();
  // The Sync page calls the battle's map missing, and says why: the engine
  // would fail on the refused archive too.
  OpenTab(5, [&] { return Shows("Selected battle sync: missing map"); });
  EXPECT_TRUE(Shows("map: BombMap")) << AllTexts();
  EXPECT_THAT(Shown(), HasSubstr("the program refuses the local BombMap.sd7: its map maps/BombMap.smf would unpack to "
                                 "2.0 GiB, more than the 512.0 MiB a map may take"));
  Quit();
  EXPECT_THAT(SessionLogs(), HasSubstr(refusal));
}

TEST_F(PlayerContentLimits, TheBattlesEngineIsLaunchedWhenSeveralAreInstalled) {
  Engine("105.0");
  const fs::path newer = Engine("106.1");
  Game();
  test::WriteFile(Content() / "maps" / "TestMap.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  Battle("105.0", "TestMap", true);
  Start("http://127.0.0.1:1/maps");
  Join();
  // The player makes 106.1 the default engine on the Sync page (the rows are
  // in version order).
  OpenTab(5, [&] { return Shows("106.1") && Shows("105.0"); });
  Click("UseEngine", 1);
  // The page wraps a long path onto lines of its own, so the log says which
  // engine became the default.
  ASSERT_TRUE(test::WaitFor(
      [&] { return SessionLogs().find("default engine executable set to " + newer.string()) != std::string::npos; },
      30s))
      << AllTexts();
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Selected battle sync: ready"); }, 60s)) << AllTexts();
  Click("LaunchBattle");
  // The battle asks for 105.0, which is here: that one runs.
  ASSERT_TRUE(test::WaitFor([&] { return !test::ReadFile(Launched()).empty(); }, 60s)) << SessionLogs();
  EXPECT_EQ(test::ReadFile(Launched()), "105.0\n");
  Quit();
  const std::string log = SessionLogs();
  EXPECT_THAT(log, HasSubstr("default engine executable set to " + newer.string()));
  EXPECT_THAT(log, HasSubstr("launched " + (Content() / "engine" / "105.0" / "spring").string()));
  EXPECT_THAT(log, Not(HasSubstr("launched " + newer.string())));
}

// The mirror gives the battle's map, an archive the program refuses (its
// listing declares a map of 2 GiB): the sync ends failed with the refusal,
// never "Battle sync complete", and the Sync page says the same after the
// rescan.
TEST_F(PlayerContentLimits, ASyncedMapTheProgramRefusesEndsTheSyncWithTheRefusal) {
  MirrorOf("BombMap.sd7", test::SevenZipBomb("BombMap", 2ull << 30));
  JoinOnTheSyncPage("BombMap");
  Sync();
  EXPECT_FALSE(Shows("Battle sync complete")) << AllTexts();
  EXPECT_THAT(Shown(), HasSubstr("map BombMap failed: the program refuses the downloaded BombMap.sd7"));
  const std::string refusal =
      "its map maps/BombMap.smf would unpack to 2.0 GiB, more than the 512.0 MiB a map may take";
  // The log has the verdict whole (it may be written just after the popup).
  EXPECT_TRUE(test::WaitFor(
      [&] {
        return SessionLogs().find("map BombMap failed: the program refuses the downloaded BombMap.sd7: " + refusal) !=
               std::string::npos;
      },
      30s))
      << SessionLogs();
  // The archive stays where it came, refused; nothing of it was unpacked.
  EXPECT_EQ(test::ReadFile(Content() / "maps" / "BombMap.sd7"), test::SevenZipBomb("BombMap", 2ull << 30));
  Click("ClosePopup");
  ASSERT_TRUE(test::WaitFor(
      [&] { return Shown().find("the program refuses the local BombMap.sd7: " + refusal) != std::string::npos; }, 60s))
      << AllTexts();
  EXPECT_TRUE(Shows("Selected battle sync: missing map")) << AllTexts();
  Quit();
}

// The engine reads one archive of each file name, compared without case,
// across its data folders: here the content folder's Canyon.sd7 ("Canyon
// 3.0") over ~/.spring/maps/canyon.sd7 ("Canyon 1.0"). The Sync page calls
// a battle on Canyon 1.0 missing and says which archive the engine reads;
// its sync brings the mirror's Canyon.sd7 (the bytes of the ignored one)
// under a name no data folder holds, and the battle is ready. Nothing that
// was there changes.
TEST_F(PlayerContentLimits, AnArchiveTheEngineIgnoresIsMissingAndTheSyncTakesAFreeName) {
  const std::string first = RealMap("Canyon", "1.0");
  const std::string third = RealMap("Canyon", "3.0");
  const fs::path ignored = dir_.path() / "home" / ".spring" / "maps" / "canyon.sd7";
  test::WriteFile(ignored, first);
  test::WriteFile(Content() / "maps" / "Canyon.sd7", third);
  MirrorOf("Canyon.sd7", first);
  JoinOnTheSyncPage("Canyon 1.0");
  const std::string reason = "the engine ignores the local " + ignored.string() + ": it reads " +
                             (Content() / "maps" / "Canyon.sd7").string() +
                             " instead (one archive for each file name, compared without case)";
  // The page wraps the reason where it must, a long path too.
  auto withoutBlanks = [](std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
  };
  ASSERT_TRUE(
      test::WaitFor([&] { return withoutBlanks(Shown()).find(withoutBlanks(reason)) != std::string::npos; }, 30s))
      << AllTexts();
  Sync();
  EXPECT_TRUE(Shows("Battle sync complete")) << AllTexts();
  EXPECT_EQ(test::ReadFile(Content() / "maps" / "Canyon 1.0.sd7"), first);
  EXPECT_EQ(test::ReadFile(Content() / "maps" / "Canyon.sd7"), third);
  EXPECT_EQ(test::ReadFile(ignored), first);
  EXPECT_THAT(test::FolderEntries(Content() / "maps"), testing::ElementsAre("Canyon 1.0.sd7", "Canyon.sd7"));
  Click("ClosePopup");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Selected battle sync: ready"); }, 60s)) << AllTexts();
  Quit();
}

// A map from the mirror is previewed; then its unpacked copy in the cache
// is damaged (the map file cut short, the kept preview gone). At the next
// start the copy is made again from the archive: the preview shows, no
// refusal is noted, and the Sync page calls the battle ready.
TEST_F(PlayerContentLimits, ADamagedUnpackedCopyIsMadeAgainAndTheArchiveNotRefused) {
  MirrorOf("Lakeside.sd7", RealMap("Lakeside", "1.0"));
  JoinOnTheSyncPage("Lakeside 1.0");
  Sync();
  ASSERT_TRUE(Shows("Battle sync complete")) << AllTexts();
  Click("ClosePopup");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Selected battle sync: ready"); }, 60s)) << AllTexts();
  OpenTab(4, [&] { return Shows("Battle chat"); });
  ASSERT_TRUE(
      test::WaitFor([&] { return SessionLogs().find("map viewer: loaded 'Lakeside 1.0") != std::string::npos; }, 120s))
      << AllTexts() << SessionLogs();
  Quit();

  // The map's unpacked copy: its .smf cut to half, the kept preview removed.
  const fs::path cache = dir_.path() / "home" / ".cache" / "Marvolund" / "map-archives";
  size_t damaged = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    if (entry.path().extension() == ".smf") {
      fs::resize_file(entry.path(), fs::file_size(entry.path()) / 2);
      ++damaged;
    }
  }
  ASSERT_EQ(damaged, 1u) << testing::PrintToString(test::FolderEntries(cache));
  for (const auto& entry : fs::recursive_directory_iterator(cache))
    if (entry.is_regular_file() && entry.path().extension() != ".smf" && entry.path().extension() != ".smt" &&
        entry.path().filename() != "mapinfo.lua")
      fs::remove(entry.path());

  // The server plays its script again for the next start.
  const size_t firstRun = SessionLogs().size();
  fs::remove(RegionsFile());
  Start(MirrorUrl());
  Join();
  auto secondRun = [&] { return SessionLogs().substr(firstRun); };
  ASSERT_TRUE(
      test::WaitFor([&] { return secondRun().find("map viewer: loaded 'Lakeside 1.0") != std::string::npos; }, 120s))
      << AllTexts() << secondRun();
  OpenTab(5, [&] { return Shows("Selected battle sync: ready"); });
  Quit();
  const std::string logs = secondRun();
  EXPECT_THAT(logs, HasSubstr("could not be read"));
  EXPECT_THAT(logs, HasSubstr("unpacked again from the archive"));
  EXPECT_THAT(logs, Not(HasSubstr("Map archive refused")));
  for (const auto& entry : fs::directory_iterator(cache)) EXPECT_NE(entry.path().extension(), ".refused");
}
