// The whole program as a player meets it, against the scripted lobby server:
// it connects and logs in at start-up with stored credentials, comes back
// after the server drops it, quits on F10, and never lets the password or its
// digest reach a log or the settings file in clear.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lobby/session/password_digest.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/player_session.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace {

class PlayerLogin : public ::testing::Test {
 protected:
  PlayerLogin() {
    server_.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
    server_.Reply("JOIN", {"JOIN main", "CLIENTS main bob"});
  }
  // The server's address, and nothing of the player's own environment.
  std::vector<std::string> ServerEnvironment(std::vector<std::string> extra = {}) {
    extra.push_back("PALVESTRINE_HOST=127.0.0.1");
    extra.push_back("PALVESTRINE_PORT=" + std::to_string(server_.port()));
    return player_.Environment(extra);
  }
  int Logins() const {
    int logins = 0;
    for (const std::string& line : server_.Received()) logins += line.rfind("LOGIN ", 0) == 0;
    return logins;
  }
  // Quits with F10; the session log is complete afterwards.
  void Quit() {
    EXPECT_EQ(player_.TypeF10UntilItQuits(), 0) << player_.Output() << player_.XdotoolOutput();
  }
  void ExpectNoSecretIn(const std::string& text, const std::string& where) {
    EXPECT_THAT(text, Not(HasSubstr("hunter2"))) << where;
    EXPECT_THAT(text, Not(HasSubstr(digest_))) << where;
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  test::PlayerSession player_{dir_.path()};
  const std::string digest_ = palvestrine::PasswordDigest("hunter2");
};

}  // namespace

TEST_F(PlayerLogin, StoredCredentialsLogInAtStartAndAgainAfterTheServerDropsTheSession) {
  test::WriteFile(player_.SettingsFile(), "{\"username\": \"bob\", \"password_digest\": \"" + digest_ + "\"}");
  ASSERT_TRUE(player_.Start(ServerEnvironment())) << player_.Output();
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob " + digest_ + " 0 * Marvolund", 60s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));

  server_.CloseNow();
  ASSERT_TRUE(server_.WaitForConnections(2, 30s));
  ASSERT_TRUE(test::WaitFor([&] { return Logins() == 2; }, 30s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));
  Quit();

  const std::string log = player_.SessionLog();
  EXPECT_THAT(log, HasSubstr("[Marvolund] auto connecting as bob"));
  EXPECT_THAT(log, HasSubstr("[Marvolund] > LOGIN bob ******** 0 *"));
  EXPECT_THAT(log, HasSubstr("[Marvolund] auto reconnecting to lobby server"));
  ExpectNoSecretIn(log, "session log");
  ExpectNoSecretIn(player_.InfoLog(), "info log");
  const std::string settings = test::ReadFile(player_.SettingsFile());
  EXPECT_THAT(settings, HasSubstr(digest_)) << "the stored digest stays stored";
  EXPECT_THAT(settings, Not(HasSubstr("\"password\"")));
}

TEST_F(PlayerLogin, APasswordFromTheEnvironmentLogsInAndIsNeverSaved) {
  ASSERT_TRUE(player_.Start(ServerEnvironment({"PALVESTRINE_USER=bob", "PALVESTRINE_PASSWORD=hunter2"})))
      << player_.Output();
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob " + digest_ + " 0 * Marvolund", 60s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));
  Quit();

  ExpectNoSecretIn(player_.SessionLog(), "session log");
  // The login saved the settings: the user name, and neither the password nor its digest.
  const std::string settings = test::ReadFile(player_.SettingsFile());
  EXPECT_THAT(settings, HasSubstr("\"username\": \"bob\""));
  ExpectNoSecretIn(settings, "settings file");
}
