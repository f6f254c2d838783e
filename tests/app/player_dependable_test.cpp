// What a player meets when the lobby server says no, as the player sees it:
// the real program against the scripted lobby server, the reason in the
// desktop's window title (the program runs in full-window mode, with no title
// bar of its own).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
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
