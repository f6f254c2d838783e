// What a player meets when the lobby server says no, as the player sees it:
// the real program against the scripted lobby server, the reason in the
// desktop's window title (the program runs in full-window mode, with no title
// bar of its own).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/fixtures.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

using namespace std::chrono_literals;
using testing::HasSubstr;

TEST(PlayerDependable, TheReasonALoginFailedIsInTheWindowTitle) {
  struct Case {
    const char* name;
    // The server's script; without one nothing listens on the port.
    std::vector<std::string> script;
    std::string title;
    // The settings file after the program quit holds this digest.
    std::string storedPassword;
  };
  const std::vector<Case> cases = {
      {"a wrong password",
       {"TASSERVER 0.38 * 8201 0", "DENIED Bad username/password"},
       "login denied: Bad username/password",
       "stored"},
      {"no server running", {}, ": connection refused", "stored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::FakeLobbyServer server;
    int port = test::UnusedLoopbackPort();
    if (!c.script.empty()) {
      server.SendLine(c.script[0]).AwaitLine("LOGIN");
      for (size_t i = 1; i < c.script.size(); ++i) server.SendLine(c.script[i]);
      port = server.port();
    }
    const auto settingsFile = dir.path() / "config" / "Marvolund" / "marvolund.json";
    test::WriteFile(settingsFile,
                    "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("stored") + "\"}");
    std::vector<std::string> env = test::ProgramEnvironment(dir.path());
    env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(port),
                           "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps"});
    test::DisplayPlayer player(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund"}, dir.path(), env);
    ASSERT_TRUE(player.WaitForWindow(120s)) << player.Output();
    EXPECT_TRUE(test::WaitFor([&] { return player.Title().find(c.title) != std::string::npos; }, 60s))
        << player.Title();
    EXPECT_THAT(player.Title(), HasSubstr("Marvolund | "));
    EXPECT_EQ(player.KeyUntilItQuits("F10"), 0) << player.Output();
    EXPECT_THAT(test::ReadFile(settingsFile), HasSubstr(palvestrine::PasswordDigest(c.storedPassword)));
  }
}

// The host hears the truth about sync, and maps are known by their own
// names: the battle's map "TestMap 1.0" is missing, the player downloads it
// from the room (the mirror's file is TestMap_1.0.sd7), the program finds it
// by the name inside the archive, and the server receives an unsynced status
// first and a synced one after the download; when the host switches to the
// bare file name "TestMap" (which names no map the engine knows) the status
// goes back to unsynced.
namespace {

// The sync values (1 synced, 2 unsynced) of the MYBATTLESTATUS lines received.
std::vector<int> SyncSent(const test::FakeLobbyServer& server) {
  std::vector<int> values;
  for (const std::string& line : server.Received()) {
    if (line.rfind("MYBATTLESTATUS ", 0) != 0) continue;
    values.push_back(static_cast<int>((std::stoul(line.substr(15)) >> 22) & 3));
  }
  return values;
}

}  // namespace

TEST(PlayerDependable, TheHostHearsTheTruthAboutSyncAndADownloadedMapIsFoundByItsName) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  const fs::path t = dir.path();
  const std::string log = (t / "fixtures.log").string();
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-map.sh"), (t / "made").string(), "TestMap"}, log), 0)
      << test::ReadFile(log);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), (t / "made").string(), "TestGame", "1.0"}, log), 0);
  // The data folder: the engine and the game, not the map.
  const fs::path data = t / "spring";
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-datadir.sh"), data.string(), "--game",
                              (t / "made" / "TestGame-1.0.sdz").string()},
                             log),
            0)
      << test::ReadFile(log);
  std::string engineVersion;
  for (const auto& e : fs::directory_iterator(data / "engine")) engineVersion = e.path().filename().string();
  fs::create_directories(t / "site" / "maps");
  fs::copy_file(t / "made" / "TestMap.sd7", t / "site" / "maps" / "TestMap_1.0.sd7");
  test::WriteFile(t / "site" / "maps" / "index.html", "<a href=\"TestMap_1.0.sd7\">TestMap_1.0.sd7</a>\n");
  test::LoopbackHttpServer mirror(t / "site");

  test::FakeLobbyServer server;
  server.SendLine("TASSERVER 0.38 * 8201 0")
      .AwaitLine("LOGIN")
      .SendLine("ACCEPTED bob")
      .SendLine("ADDUSER Host DE 0 1 SPADS")
      .SendLine("ADDUSER bob DE 0 4 Marvolund")
      .SendLine("BATTLEOPENED 7 0 0 Host 10.0.0.5 8452 16 0 0 -1234 spring\t" + engineVersion +
                "\tTestMap 1.0\tTruth\tTestGame 1.0")
      .SendLine("LOGININFOEND")
      .SendLine("JOINBATTLE 7 hash")
      .SendLine("JOINEDBATTLE 7 bob")
      .SendLine("REQUESTBATTLESTATUS");
  const fs::path regions = t / "view-regions.txt";
  test::WriteFile(t / "config" / "Marvolund" / "marvolund.json",
                  "{\"username\": \"bob\", \"password_digest\": \"" + palvestrine::PasswordDigest("hunter2") + "\"}");
  std::vector<std::string> env = test::ProgramEnvironment(t);
  env.insert(env.end(), {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server.port()),
                         "SPRING_MAP_MIRROR_URL=" + mirror.url() + "/maps", "SPRING_CONTENT_PATH=" + data.string(),
                         "MARVOLUND_VIEW_REGIONS=" + regions.string()});
  test::DisplayPlayer player(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund"}, t, env);
  ASSERT_TRUE(player.WaitForWindow(120s)) << player.Output();
  const auto shows = [&](const std::string& text) { return test::DumpShowsText(regions, text); };

  // The room lists the map as missing; the host was told "unsynced", never
  // "synced".
  ASSERT_TRUE(test::WaitFor([&] { return shows("map: TestMap 1.0"); }, 60s)) << test::JoinedDumpedTexts(regions, "\n");
  ASSERT_TRUE(test::WaitFor([&] { return !SyncSent(server).empty(); }, 30s));
  // The first scan's end may come after the first status: the engine and
  // game it finds change nothing while the map is missing.
  std::this_thread::sleep_for(1s);
  for (const int sync : SyncSent(server)) EXPECT_EQ(sync, 2);

  // Download map, from the room: found by its name inside the archive, the
  // host is told "synced".
  test::DumpedRegion button;
  ASSERT_TRUE(test::WaitFor([&] { return test::FindLeftmostRegion(regions, "DownloadBattleMap", 0, button); }, 30s));
  long x = 0, y = 0;
  test::RegionCentrePixels(button, 1600, 900, x, y);
  ASSERT_TRUE(player.Click(x, y)) << player.XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return SyncSent(server).back() == 1; }, 90s))
      << test::JoinedDumpedTexts(regions, "\n") << player.Output();
  EXPECT_TRUE(fs::exists(data / "maps" / "TestMap_1.0.sd7"));
  EXPECT_TRUE(test::WaitFor([&] { return !shows("map: TestMap 1.0") && !shows("Missing content"); }, 30s))
      << test::JoinedDumpedTexts(regions, "\n");

  // The host switches to the archive's file name: no map of that name here.
  server.Push("UPDATEBATTLEINFO 7 0 0 99 TestMap\n");
  ASSERT_TRUE(test::WaitFor([&] { return SyncSent(server).back() == 2; }, 30s));
  EXPECT_TRUE(test::WaitFor([&] { return shows("map: TestMap"); }, 30s)) << test::JoinedDumpedTexts(regions, "\n");
  const std::vector<int> sent = SyncSent(server);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 1), 1);

  ASSERT_TRUE(player.Key("Escape"));
  EXPECT_EQ(player.KeyUntilItQuits("F10"), 0) << player.Output();
}
