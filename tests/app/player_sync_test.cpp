// The whole program as a player brings a battle's content and starts the
// game: the scripted lobby server lists a battle whose game and map are not
// here; the player joins it; the Sync page lists both as missing; Sync fetches the game through
// the real pr-downloader from the fixture rapid repository and the map from a
// loopback map mirror, and the battle becomes ready; Launch into the running
// battle asks its autohost to let the player in, and the answer starts the
// real spring-headless, whose engine.log shows the start script it read. All of
// it runs inside offline.sh, so nothing but loopback is reachable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "framework/core/environment.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/rapid_repository.h"
#include "tests/support/read_file.h"
#include "tests/support/real_engine.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

class PlayerSync : public ::testing::Test {
 protected:
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  std::vector<std::string> Texts() const { return test::ReadDumpedTexts(RegionsFile()); }
  bool Shows(const std::string& text) const {
    const std::vector<std::string> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  bool ShowsStartingWith(const std::string& prefix) const {
    for (const std::string& text : Texts())
      if (text.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The window's status title, from the layout dump.
  std::string Title() const {
    std::istringstream lines(test::ReadFile(RegionsFile()));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("title ", 0) == 0) return line.substr(6);
    return "";
  }
  std::string AllTexts() const {
    std::string all;
    for (const std::string& text : Texts()) all += text + "\n";
    return all;
  }
  // The centre of the region of that action and argument, in window pixels;
  // the leftmost one when there are several (the page's, not the side
  // panel's).
  bool Find(const std::string& action, int arg, long& x, long& y) const {
    const test::DumpedRegion* found = nullptr;
    const std::vector<test::DumpedRegion> regions = test::ReadDumpedRegions(RegionsFile());
    for (const test::DumpedRegion& r : regions)
      if (r.action == action && r.arg == arg && (!found || r.x1 < found->x1)) found = &r;
    if (found) test::RegionCentrePixels(*found, 1600, 900, x, y);
    return found != nullptr;
  }
  // Waits for the control and clicks it.
  void Click(const std::string& action, int arg = 0) {
    long x = 0, y = 0;
    ASSERT_TRUE(test::WaitFor([&] { return Find(action, arg, x, y); }, 30s)) << action << "\n" << AllTexts();
    ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  }
  // The program against the lobby server on `serverPort`, with `data` its
  // content folder and `mapMirror` its map mirror.
  void StartProgram(const fs::path& data, int serverPort, const std::string& mapMirror) {
    const fs::path t = dir_.path();
    std::vector<std::string> env = {"HOME=" + (data / "home").string(),
                                    "XDG_DATA_HOME=" + (t / "xdg-data").string(),
                                    "XDG_CONFIG_HOME=" + (t / "xdg-config").string(),
                                    "XDG_CACHE_HOME=" + (t / "xdg-cache").string(),
                                    "PATH=/usr/bin:/bin",
                                    "SDL_AUDIODRIVER=dummy",
                                    "DISPLAY=" + EnvironmentValueOr("DISPLAY", ""),
                                    "ASAN_OPTIONS=detect_leaks=0",
                                    "PALVESTRINE_HOST=127.0.0.1",
                                    "PALVESTRINE_PORT=" + std::to_string(serverPort),
                                    "PALVESTRINE_USER=tester",
                                    "PALVESTRINE_PASSWORD=hunter2",
                                    "PALVESTRINE_WORKDIR=" + (t / "work").string(),
                                    "PALVESTRINE_SCRIPTDIR=" + (t / "scripts").string(),
                                    "SPRING_CONTENT_PATH=" + data.string(),
                                    "PR_DOWNLOADER=/usr/games/pr-downloader",
                                    "SPRING_MAP_MIRROR_URL=" + mapMirror,
                                    "SPRING_ENGINE_MIRROR_URL=http://127.0.0.1:1/engines",
                                    "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()};
    if (!EnvironmentValueOr("XAUTHORITY", "").empty())
      env.push_back("XAUTHORITY=" + EnvironmentValueOr("XAUTHORITY", ""));
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, t, env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  }
  // Joins battle 7, the only one, from the side panel, and opens the Sync
  // page, where its state is `state` ("partial").
  void JoinAndOpenSync(test::FakeLobbyServer& server, const std::string& state) {
    ASSERT_TRUE(server.WaitForLineStartingWith("LOGIN tester ", 60s));
    Click("JoinBattle");
    ASSERT_TRUE(server.WaitForLineStartingWith("JOINBATTLE 7 ", 30s));
    ASSERT_TRUE(test::WaitFor([&] { return Title().find(" | room 7") != std::string::npos; }, 30s)) << Title();
    // The join's last confirmation may still switch to the room after the
    // click; a player clicks the tab again.
    ASSERT_TRUE(test::WaitFor(
        [&] {
          Click("SelectTab", 5);
          return test::WaitFor([&] { return Shows("Selected battle sync: " + state); }, 5s);
        },
        60s))
        << AllTexts();
  }
  std::string SessionLog() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.path() / "xdg-data" / "Marvolund" / "logs", ec))
      if (e.path().filename().string().rfind("ostrel-", 0) == 0) return test::ReadFile(e.path());
    return "";
  }

  test::TempDir dir_;
  std::unique_ptr<test::DisplayPlayer> player_;
};

}  // namespace

TEST_F(PlayerSync, ABattleMissingItsGameAndMapIsSyncedAndLaunched) {
  if (!test::RunningOffline()) return;
  const fs::path t = dir_.path();
  const std::string fixtureLog = (t / "fixtures.log").string();
  // The content the battle needs, kept away from the data folder: the game in
  // a rapid repository, the map on the mirror.
  ASSERT_TRUE(test::MakeSyncSources(t, fixtureLog)) << test::ReadFile(fixtureLog);
  // The server names the map by its own name and version, as the engine
  // does; the mirror's file carries the version.
  fs::rename(t / "site" / "maps" / "TestMap.sd7", t / "site" / "maps" / "TestMap_1.0.sd7");
  test::WriteFile(t / "site" / "maps" / "index.html", "<a href=\"TestMap_1.0.sd7\">TestMap_1.0.sd7</a>\n");
  // The data folder holds the engine only.
  const fs::path data = t / "data";
  const test::ProcessResult made = test::RunProcess(test::FixtureScript("make-datadir.sh"),
                                                    {"make-datadir.sh", data.string()}, platform::CurrentEnvironment());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  test::WriteFile(data / "springsettings.cfg", "LogFlushLevel = 0\n");
  std::string engineVersion;
  for (const auto& e : fs::directory_iterator(data / "engine")) engineVersion = e.path().filename().string();
  ASSERT_FALSE(engineVersion.empty());

  test::LoopbackHttpServer mirror(t / "site");
  test::RapidRepository rapid(t / "repo");
  ASSERT_GT(rapid.port(), 0);
  ASSERT_EQ(rapid.Seed(data, fixtureLog), 0);

  // The battle's host: a UDP port the engine connects to.
  test::FakeBattleHost host;
  ASSERT_GT(host.Port(), 0);
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED tester")
      .SendLine("ADDUSER Host NL 0 7 SPADS")
      .SendLine("BATTLEOPENED 7 0 0 Host 127.0.0.1 " + std::to_string(host.Port()) + " 16 0 0 -1234 spring\t" +
                engineVersion + "\tTestMap 1.0\tFixture battle\tTestGame 1.0")
      // The host is in game: the battle runs, and its autohost lets the
      // player in.
      .SendLine("CLIENTSTATUS Host 1")
      .SendLine("LOGININFOEND");
  server.Reply("JOINBATTLE", {"JOINEDBATTLE 7 Host", "JOINBATTLE 7 hash", "JOINEDBATTLE 7 tester"});
  server.Reply("SAYBATTLE", {"SAIDBATTLE Host Adding player tester in game"});

  ASSERT_NO_FATAL_FAILURE(StartProgram(data, server.port(), mirror.url() + "/maps"));

  // The battle (the only row, so the selected one) is joined from the side
  // panel; the room opens, then the Sync page: the battle lacks its game and
  // its map; its engine is here, usable, in the engine table.
  ASSERT_NO_FATAL_FAILURE(JoinAndOpenSync(server, "partial"));
  EXPECT_TRUE(Shows("map: TestMap 1.0")) << AllTexts();
  EXPECT_TRUE(Shows("game/mod: TestGame 1.0")) << AllTexts();
  EXPECT_FALSE(ShowsStartingWith("engine: ")) << AllTexts();
  EXPECT_TRUE(Shows(engineVersion)) << AllTexts();
  EXPECT_TRUE(ShowsStartingWith("linux")) << AllTexts();
  long x = 0, y = 0;
  EXPECT_TRUE(Find("UseEngine", 0, x, y));
  EXPECT_FALSE(Find("DownloadBattleEngine", 0, x, y)) << "its engine is local";

  // The start-up refresh of the mirror index holds the download manager for
  // a moment; Sync waits for it.
  ASSERT_TRUE(test::WaitFor([&] { return ShowsStartingWith("Progress: map mirror refresh complete"); }, 60s))
      << AllTexts();
  Click("SyncBattle");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Battle sync complete"); }, 150s)) << AllTexts();
  Click("ClosePopup");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Selected battle sync: ready"); }, 60s)) << AllTexts();
  EXPECT_FALSE(ShowsStartingWith("map: ")) << AllTexts();
  EXPECT_TRUE(fs::exists(data / "maps" / "TestMap_1.0.sd7"));

  // Launch: the host is in game, so the autohost is asked to let the player
  // in; its answer starts the real engine, which reads the written script
  // and calls the host.
  Click("LaunchBattle");
  ASSERT_TRUE(server.WaitForLine("SAYBATTLE !joinAs #1", 30s)) << testing::PrintToString(server.Received());
  const fs::path engineLog = t / "work" / "engine.log";
  const std::string connecting =
      "[NetProto::InitClient] connecting to IP 127.0.0.1 on port " + std::to_string(host.Port()) + " using name tester";
  std::string text;
  ASSERT_TRUE(test::WaitFor(
      [&] {
        text = test::ReadFile(engineLog);
        return text.find(connecting) != std::string::npos;
      },
      240s))
      << "engine.log:\n"
      << text;
  EXPECT_THAT(text,
              HasSubstr("[StartScript] Loading StartScript from: " + (t / "scripts" / "script-battle-7.txt").string()));
  // The host's socket keeps the datagram: read once the engine says it
  // connects, so that a slow engine start is not taken for a silent engine.
  EXPECT_FALSE(host.Receive(60000).empty()) << "no packet from the engine";
  std::cout << "engine.log, the script's lines:\n" << test::StartScriptLines(text);

  // F10 quits from the room's chat field, and the program ends the engine it
  // started.
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
  const std::string log = SessionLog();
  for (const std::string& line : {std::string("[Marvolund] sync queued for battle 7"),
                                  std::string("[Marvolund] game download TestGame 1.0: 100%"),
                                  std::string("[Marvolund] map download TestMap 1.0: 100%"),
                                  std::string("[Marvolund] sync complete; rescanning local content"),
                                  std::string("[Marvolund] SPADS reconnect authorized; launching locally"),
                                  std::string("[Marvolund] launch auth: using script password"),
                                  std::string("[Marvolund] launched " + (data / "engine" / engineVersion).string())})
    EXPECT_THAT(log, HasSubstr(line));
}

// A rapid repository whose list names the battle's game by a path to a
// package of the player's outside every content folder: Sync fails with the
// repository refused in plain words, in the popup on the Sync page; the
// player's file stays as it was and the game is still missing.
TEST_F(PlayerSync, AHostileRepositoryIsRefusedInPlainWords) {
  if (!test::RunningOffline()) return;
  const fs::path t = dir_.path();
  const std::string fixtureLog = (t / "fixtures.log").string();
  ASSERT_TRUE(test::MakeSyncSources(t, fixtureLog)) << test::ReadFile(fixtureLog);
  const fs::path outside = t / "player" / (std::string(32, 'a') + ".sdp");
  test::WriteFile(outside, "the player's package");
  ASSERT_TRUE(test::NamePackageByPath(t / "repo", "fixture", "TestGame 1.0", outside, fixtureLog))
      << test::ReadFile(fixtureLog);
  // The data folder holds the engine and the map.
  const fs::path data = t / "data";
  const test::ProcessResult made =
      test::RunProcess(test::FixtureScript("make-datadir.sh"),
                       {"make-datadir.sh", data.string(), "--map", (t / "content" / "TestMap.sd7").string()},
                       platform::CurrentEnvironment());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  std::string engineVersion;
  for (const auto& e : fs::directory_iterator(data / "engine")) engineVersion = e.path().filename().string();
  test::RapidRepository rapid(t / "repo");
  ASSERT_GT(rapid.port(), 0);
  ASSERT_EQ(rapid.Seed(data, fixtureLog), 0);
  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED tester")
      .SendLine("ADDUSER Host NL 0 7 SPADS")
      .SendLine("BATTLEOPENED 7 0 0 Host 127.0.0.1 8452 16 0 0 -1234 spring\t" + engineVersion +
                "\tTestMap 1.0\tHostile battle\tTestGame 1.0")
      .SendLine("LOGININFOEND");
  server.Reply("JOINBATTLE", {"JOINEDBATTLE 7 Host", "JOINBATTLE 7 hash", "JOINEDBATTLE 7 tester"});
  ASSERT_NO_FATAL_FAILURE(StartProgram(data, server.port(), "http://127.0.0.1:1/maps"));
  ASSERT_NO_FATAL_FAILURE(JoinAndOpenSync(server, "missing game/mod"));
  EXPECT_TRUE(Shows("game/mod: TestGame 1.0")) << AllTexts();

  ASSERT_TRUE(test::WaitFor([&] { return test::MirrorIndexRefreshEnded(SessionLog()); }, 60s)) << SessionLog();
  Click("SyncBattle");
  ASSERT_TRUE(test::WaitFor([&] { return Shows("Sync failed"); }, 150s)) << AllTexts();
  // The popup wraps its long lines wherever the text size puts the break.
  std::string flat = AllTexts();
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  EXPECT_THAT(flat,
              HasSubstr("game TestGame 1.0 failed: the rapid repository 127.0.0.1-" + std::to_string(rapid.port()) +
                        "/fixture is refused: its list names a package by a path out of pr-downloader's folder"));
  Click("ClosePopup");
  ASSERT_TRUE(test::WaitFor([&] { return !Shows("Sync failed"); }, 30s)) << AllTexts();
  EXPECT_TRUE(Shows("game/mod: TestGame 1.0")) << AllTexts();
  EXPECT_EQ(test::ReadFile(outside), "the player's package");
  EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output();
}
