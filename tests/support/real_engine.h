#pragma once
// Runs of Debian's real engine from a test: the test runs itself again inside
// offline.sh (a network namespace with only loopback), makes a data folder
// with a map, a game and the engine link, and plays the battle's host on a
// UDP port of its own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace test {

inline const char* const kOfflineVariable = "MARVOLUND_ENGINE_TEST_OFFLINE";

// True inside the offline run. Outside, runs the current test again under
// offline.sh, shows its output and checks that it passed: the caller then
// returns.
inline bool RunningOffline() {
  if (std::getenv(kOfflineVariable)) return true;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::vector<std::string> environment = platform::CurrentEnvironment();
  platform::SetEnvironmentVariable(environment, kOfflineVariable, "1");
  const std::string script = FixtureScript("offline.sh");
  const ProcessResult run = RunProcess(script,
                                       {script, std::filesystem::read_symlink("/proc/self/exe").string(),
                                        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
                                       environment, "", test_time::Scaled(std::chrono::seconds(540)));
  std::cout << run.output;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos);
  return false;
}

// An engine data folder made by the fixture scripts in `dir`/data, with the
// map "TestMap 1.0" and the game "TestGame 1.0". HOME, SPRING_DATADIR and
// SPRING_WRITEDIR point into it (through `env`). The engine flushes its log
// at every line there, so what it printed is in engine.log when a test ends
// it. Returns the data folder; empty when a fixture script failed.
inline std::filesystem::path MakeEngineDataFolder(const std::filesystem::path& dir, ScopedEnv& env) {
  const std::filesystem::path content = dir / "content";
  const std::filesystem::path data = dir / "data";
  const std::string log = (dir / "fixtures.log").string();
  if (RunProgram({FixtureScript("make-map.sh"), content.string(), "TestMap", "2"}, log) != 0) return {};
  if (RunProgram({FixtureScript("make-game.sh"), content.string(), "TestGame", "1.0"}, log) != 0) return {};
  const ProcessResult made = RunProcess(FixtureScript("make-datadir.sh"),
                                        {"make-datadir.sh", data.string(), "--map", (content / "TestMap.sd7").string(),
                                         "--game", (content / "TestGame-1.0.sdz").string()},
                                        platform::CurrentEnvironment());
  if (made.exitCode != 0) {
    std::cerr << made.output;
    return {};
  }
  // Its output: export NAME='value' lines (its listing of the folder is passed over).
  std::istringstream in(made.output);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (line.rfind("export ", 0) != 0 || eq == std::string::npos || line.size() < eq + 3) continue;
    env.Set(line.substr(7, eq - 7), line.substr(eq + 2, line.size() - eq - 3));
  }
  WriteFile(data / "springsettings.cfg", "LogFlushLevel = 0\n");
  return data;
}

// A UDP socket on 127.0.0.1 at a free port: the battle's host.
class FakeBattleHost {
 public:
  FakeBattleHost() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socklen_t length = sizeof address;
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
      port_ = ntohs(address.sin_port);
    }
  }
  ~FakeBattleHost() {
    if (fd_ >= 0) ::close(fd_);
  }
  FakeBattleHost(const FakeBattleHost&) = delete;
  FakeBattleHost& operator=(const FakeBattleHost&) = delete;

  int Port() const { return port_; }
  // The first datagram that arrives within `timeoutMs` (a hang guard,
  // stretched by the test time scale); empty when none.
  std::string Receive(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(test_time::ScaledSeconds(timeoutMs / 1000.0) * 1000.0)) != 1) return {};
    char buffer[2048];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Runs the engine through run-engine.sh on a battle of one player hosting on
// `map` with the fixture game "TestGame 1.0", in the data folder of
// MakeEngineDataFolder, its start script and log written in `work`. Returns
// its exit status; `said` gets what it logged. `guardSeconds` guards against
// a hang (stretched by the test time scale).
inline int RunEngineOnMap(const std::filesystem::path& data, const std::filesystem::path& work, const std::string& map,
                          double guardSeconds, std::string& said) {
  const std::filesystem::path script = work / "script.txt";
  WriteFile(script, "[GAME]\n{\n  Mapname=" + map +
                        ";\n  Gametype=TestGame 1.0;\n  IsHost=1;\n  HostIP=127.0.0.1;\n  HostPort=8452;\n"
                        "  MyPlayerName=tester;\n  StartPosType=0;\n  GameStartDelay=1;\n  RecordDemo=0;\n"
                        "  NumPlayers=1;\n  NumTeams=1;\n  NumAllyTeams=1;\n"
                        "  [PLAYER0] { Name=tester; Spectator=0; Team=0; }\n"
                        "  [TEAM0] { TeamLeader=0; AllyTeam=0; Side=Alpha; }\n  [ALLYTEAM0] { NumAllies=0; }\n}\n");
  const std::string log = (work / "engine-run.log").string();
  const std::string limit = std::to_string(static_cast<int>(test_time::ScaledSeconds(guardSeconds)));
  const int status = RunProgram({FixtureScript("run-engine.sh"), data.string(), script.string(), limit}, log);
  std::ifstream engineLog(data / "write" / "run-engine.log"), scriptLog(log);
  said = std::string(std::istreambuf_iterator<char>(engineLog), {}) +
         std::string(std::istreambuf_iterator<char>(scriptLog), {});
  return status;
}

// The engine's log lines that tell what it made of the start script.
inline std::string StartScriptLines(const std::string& log) {
  std::istringstream in(log);
  std::string picked;
  for (std::string line; std::getline(in, line);) {
    if (line.find("[StartScript]") != std::string::npos || line.find("[CPreGame]") != std::string::npos ||
        line.find("[NetProto") != std::string::npos)
      picked += line + "\n";
  }
  return picked;
}

}  // namespace test
