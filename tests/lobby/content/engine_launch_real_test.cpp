// Debian's real engine accepts the written start script: it loads it and
// connects to the given host and port.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "lobby/content/content_scanner.h"
#include "lobby/content/engine_launcher.h"
#include "lobby/content/start_script.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"
#include "tests/support/read_file.h"
#include "tests/support/real_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"

using namespace palvestrine;
namespace fs = std::filesystem;

// The whole path from settings to a running engine: the scan finds the engine, the writer makes
// the script, and the launcher starts the one with the other. What the engine did is then read
// from two sides, the packet at the fake host and the lines in its own log.
TEST(RealEngine, AcceptsTheWrittenStartScriptAndConnectsToTheHost) {
  if (!test::RunningOffline()) return;
  test::TempDir dir;
  test::ScopedEnv env;
  const fs::path data = test::MakeEngineDataFolder(dir.path(), env);
  ASSERT_FALSE(data.empty()) << test::ReadFile(dir.path() / "fixtures.log");
  env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());

  // The host's port goes into the battle, and from there into the script, so the same number must
  // turn up in the launch message and in the engine's log.
  test::FakeBattleHost host;
  ASSERT_GT(host.Port(), 0);
  Settings settings;
  settings.username = "[AB]tester";
  settings.content_paths = {data};
  settings.working_directory = dir.path() / "work";
  settings.script_directory = dir.path() / "scripts";
  // The scan reads the settings, so the content folder has to be set before it. No engine is
  // configured, which leaves the scan's result as the sole source for version 106.0.
  const LocalContentDatabase database = LocalContentScanner().Scan(settings);
  BattleInfo battle;
  battle.id = 7;
  battle.hostIp = "127.0.0.1";
  battle.hostPort = host.Port();
  battle.engineVersion = "106.0";
  battle.scriptPassword = "5cr1pt0k";
  battle.mapName = "TestMap 1.0";
  battle.gameName = "TestGame 1.0";

  std::string error;
  const fs::path script = StartScriptWriter().WriteBattleScript(battle, settings, error);
  ASSERT_FALSE(script.empty()) << error;
  EngineLaunchResult launch = EngineLauncher().Launch(battle, database, settings, script);
  ASSERT_TRUE(launch.ok) << launch.message;
  EXPECT_EQ(launch.message, "launched " + (data / "engine" / "106.0" / "spring").string() + " to 127.0.0.1:" +
                                std::to_string(host.Port()) + " with " + script.string() + " data " + data.string());

  // The engine's first packet reaches the host named in the script.
  std::string packet;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(300));
  // The wait ends with a packet, at the deadline or as soon as the engine is no longer running, so
  // an engine that fails early does not cost the full time.
  while (packet.empty() && std::chrono::steady_clock::now() < deadline &&
         launch.process.Poll().state == platform::ChildState::Running)
    packet = host.Receive(200);
  const fs::path log = dir.path() / "work" / "engine.log";
  ASSERT_FALSE(packet.empty()) << "no packet from the engine; engine.log:\n" << test::ReadFile(log);
  EXPECT_NE(packet.find("[AB]tester"), std::string::npos);

  const std::string loading = "[StartScript] Loading StartScript from: " + script.string();
  const std::string connecting = "[NetProto::InitClient] connecting to IP 127.0.0.1 on port " +
                                 std::to_string(host.Port()) + " using name [AB]tester";
  std::string text;
  // The packet can arrive before the log line is on disk. The log is therefore read up to 200
  // times, 50 ms apart, which allows about ten seconds.
  for (int i = 0; i < 200; ++i) {
    text = test::ReadFile(log);
    if (text.find(connecting) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << "engine.log, the script's lines:\n" << test::StartScriptLines(text);
  EXPECT_NE(text.find(loading), std::string::npos) << text;
  EXPECT_NE(text.find(connecting), std::string::npos) << text;

  // Ended by its own process id; the exit is a signal, not a code.
  EXPECT_EQ(launch.process.Poll().state, platform::ChildState::Running);
  EXPECT_TRUE(launch.process.Terminate(10));
  EXPECT_EQ(launch.process.Poll().state, platform::ChildState::Signalled);
  // SIGTERM, not SIGKILL: the engine ended on the first, polite request. Poll keeps giving the
  // final state when it is asked again.
  EXPECT_EQ(launch.process.Poll().signal, SIGTERM);
}
