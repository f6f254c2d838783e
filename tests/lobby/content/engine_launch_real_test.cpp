// Debian's real engine accepts the written start script: it loads it and
// connects to the given host and port. The test runs itself again inside
// offline.sh (a network namespace with only loopback), where it plays the
// battle's host on a UDP port of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "lobby/content/content_scanner.h"
#include "lobby/content/engine_launcher.h"
#include "lobby/content/start_script.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"
#include "platform/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
namespace fs = std::filesystem;

namespace {

const char* const kInsideVariable = "MARVOLUND_ENGINE_TEST_OFFLINE";

// Runs the current test again under offline.sh; its output goes to ours.
void RunThisTestOffline() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  platform::ChildOptions options;
  options.program = test::FixtureScript("offline.sh");
  options.arguments = {options.program, fs::read_symlink("/proc/self/exe").string(),
                       std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()};
  options.environment = platform::CurrentEnvironment();
  platform::SetEnvironmentVariable(options.environment, kInsideVariable, "1");
  options.captureOutput = true;
  platform::ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start(options, &error)) << error;
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (child.Poll().state == platform::ChildState::Running && std::chrono::steady_clock::now() < deadline) {
    output += child.ReadOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  child.Terminate(5);
  output += child.ReadOutput();
  std::cout << output;
  EXPECT_EQ(child.Poll().state, platform::ChildState::Exited);
  EXPECT_EQ(child.Poll().exitCode, 0);
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos);
}

// The three "export NAME='value'" lines of make-datadir.sh.
void ExportDataFolderVariables(const std::string& lines, test::ScopedEnv& env) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (line.rfind("export ", 0) != 0 || eq == std::string::npos || line.size() < eq + 3) continue;
    env.Set(line.substr(7, eq - 7), line.substr(eq + 2, line.size() - eq - 3));
  }
}

// A UDP socket on 127.0.0.1 at a free port: the battle's host.
struct FakeHost {
  int fd = -1;
  int port = 0;
  FakeHost() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socklen_t length = sizeof address;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      port = ntohs(address.sin_port);
    }
  }
  ~FakeHost() {
    if (fd >= 0) ::close(fd);
  }
  // The first datagram that arrives within `timeoutMs`; empty when none.
  std::string Receive(int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return {};
    char buffer[2048];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }
};

// The engine's lines that tell what it made of the script.
std::string ScriptLines(const std::string& log) {
  std::istringstream in(log);
  std::string picked;
  for (std::string line; std::getline(in, line);) {
    if (line.find("[StartScript]") != std::string::npos || line.find("[CPreGame]") != std::string::npos ||
        line.find("[NetProto") != std::string::npos)
      picked += line + "\n";
  }
  return picked;
}

}  // namespace

TEST(RealEngine, AcceptsTheWrittenStartScriptAndConnectsToTheHost) {
  if (!std::getenv(kInsideVariable)) {
    RunThisTestOffline();
    return;
  }
  test::TempDir dir;
  const fs::path content = dir.path() / "content";
  const fs::path data = dir.path() / "data";
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-map.sh"), content.string(), "TestMap", "2"},
                             (dir.path() / "fixtures.log").string()),
            0);
  ASSERT_EQ(test::RunProgram({test::FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0"},
                             (dir.path() / "fixtures.log").string()),
            0);
  const test::ProcessResult made =
      test::RunProcess(test::FixtureScript("make-datadir.sh"),
                       {"make-datadir.sh", data.string(), "--map", (content / "TestMap.sd7").string(), "--game",
                        (content / "TestGame-1.0.sdz").string()},
                       platform::CurrentEnvironment());
  ASSERT_EQ(made.exitCode, 0);
  test::ScopedEnv env;
  ExportDataFolderVariables(made.output, env);
  ASSERT_EQ(std::getenv("SPRING_DATADIR"), data.string());
  env.Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
  // The engine flushes its log at every line, so what it printed is in
  // engine.log when the test ends it.
  test::WriteFile(data / "springsettings.cfg", "LogFlushLevel = 0\n");

  FakeHost host;
  ASSERT_GT(host.port, 0);
  Settings settings;
  settings.username = "[AB]tester";
  settings.content_paths = {data};
  settings.working_directory = dir.path() / "work";
  settings.script_directory = dir.path() / "scripts";
  const LocalContentDatabase database = LocalContentScanner().Scan(settings);
  BattleInfo battle;
  battle.id = 7;
  battle.hostIp = "127.0.0.1";
  battle.hostPort = host.port;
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
                                std::to_string(host.port) + " with " + script.string() + " data " + data.string());

  // The engine's first packet reaches the host named in the script.
  std::string packet;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (packet.empty() && std::chrono::steady_clock::now() < deadline &&
         launch.process.Poll().state == platform::ChildState::Running)
    packet = host.Receive(200);
  const fs::path log = dir.path() / "work" / "engine.log";
  ASSERT_FALSE(packet.empty()) << "no packet from the engine; engine.log:\n" << test::ReadFile(log);
  EXPECT_NE(packet.find("[AB]tester"), std::string::npos);

  const std::string loading = "[StartScript] Loading StartScript from: " + script.string();
  const std::string connecting = "[NetProto::InitClient] connecting to IP 127.0.0.1 on port " +
                                 std::to_string(host.port) + " using name [AB]tester";
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text = test::ReadFile(log);
    if (text.find(connecting) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cout << "engine.log, the script's lines:\n" << ScriptLines(text);
  EXPECT_NE(text.find(loading), std::string::npos) << text;
  EXPECT_NE(text.find(connecting), std::string::npos) << text;

  // Ended by its own process id; the exit is a signal, not a code.
  EXPECT_EQ(launch.process.Poll().state, platform::ChildState::Running);
  EXPECT_TRUE(launch.process.Terminate(10));
  EXPECT_EQ(launch.process.Poll().state, platform::ChildState::Signalled);
  EXPECT_EQ(launch.process.Poll().signal, SIGTERM);
}
