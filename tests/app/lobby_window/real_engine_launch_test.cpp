// The lobby window launches Debian's real engine into a listed battle whose
// content the local scan found, and reports its end once the test has ended
// it by its process id.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>

#include <gtest/gtest.h>

#include "lobby/content/content_scanner.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/read_file.h"
#include "tests/support/real_engine.h"
#include "tests/support/test_time.h"

using namespace palvestrine;
namespace fs = std::filesystem;

TEST_F(LobbyWindowTest, LaunchesTheRealEngineIntoASyncedBattleAndReportsItsEnd) {
  if (!test::RunningOffline()) return;
  test::ScopedEnv env;
  const fs::path data = test::MakeEngineDataFolder(home.dir.path(), env);
  ASSERT_FALSE(data.empty()) << test::ReadFile(home.dir.path() / "fixtures.log");
  window.client.settings.username = "tester";
  window.client.settings.content_paths = {data};
  window.client.settings.working_directory = home.dir.path() / "work";
  window.client.localContent.TakeOver(LocalContentScanner().Scan(window.client.settings));

  test::FakeBattleHost host;
  ASSERT_GT(host.Port(), 0);
  // The local check knows the map by its archive's name. (The client's start
  // script names no map: the host tells the engine.)
  // Its host is in game: the battle runs.
  Feed({"ADDUSER Host NL 0 7 SPADS", "CLIENTSTATUS Host 1",
        "BATTLEOPENED 7 0 0 Host 127.0.0.1 " + std::to_string(host.Port()) +
            " 16 0 0 -1234 spring\t106.0\tTestMap\tFixture battle\tTestGame 1.0"});
  ASSERT_EQ(window.client.lobbyState.battles.size(), 1u);
  ASSERT_EQ(window.client.lobbyState.battles[0].syncState, SyncStateReady);
  // In its room, and its autohost has let the player in.
  Feed({"JOINBATTLE 7 hash"});
  window.client.autohost.EndReconnectRequest(true);
  window.actions.launch.Activate();
  const int pid = window.client.engineRun.Pid();
  ASSERT_GT(pid, 0) << Logged().back();

  // A hang guard: on a loaded machine the engine's start takes minutes.
  std::string packet;
  const auto end = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(300));
  while (packet.empty() && window.client.engineRun.Pid() > 0 && std::chrono::steady_clock::now() < end) {
    packet = host.Receive(200);
    window.Draw(0, 0);
  }
  const fs::path log = home.dir.path() / "work" / "engine.log";
  ASSERT_FALSE(packet.empty()) << "no packet from the engine; engine.log:\n" << test::ReadFile(log);
  const std::string connecting =
      "[NetProto::InitClient] connecting to IP 127.0.0.1 on port " + std::to_string(host.Port()) + " using name tester";
  std::string text;
  test::WaitFor(
      [&] {
        text = test::ReadFile(log);
        return text.find(connecting) != std::string::npos;
      },
      std::chrono::seconds(30));
  std::cout << "engine.log, the script's lines:\n" << test::StartScriptLines(text);
  EXPECT_NE(text.find(connecting), std::string::npos) << text;

  // Ended by its own process id; the window's frame reports it.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  test::WaitFor(
      [&] {
        window.Draw(0, 0);
        return window.client.engineRun.Pid() <= 0;
      },
      std::chrono::seconds(60));
  EXPECT_EQ(window.client.engineRun.Pid(), -1);
  EXPECT_EQ(Logged().back(), "engine process " + std::to_string(pid) + " killed by signal 15 (Terminated)");
}
