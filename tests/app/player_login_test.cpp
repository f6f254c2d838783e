// The whole program as a player meets it, against the scripted lobby server:
// the player clicks the user name field (found in the view's layout dump),
// types the name, Tab, the password and Enter; with stored credentials it logs
// in at start-up and comes back after the server drops it; it quits on F10,
// and never lets the password or its digest reach a log, nor the password the
// settings file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/lobby_window/focus_field.h"
#include "framework/core/environment.h"
#include "lobby/session/password_digest.h"
#include "tests/support/display_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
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
  // The program's whole environment: private user folders, the test display,
  // the scripted server, a map mirror where nothing listens; then `extra`.
  std::vector<std::string> ServerEnvironment(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.insert(env.end(),
               {"PALVESTRINE_HOST=127.0.0.1", "PALVESTRINE_PORT=" + std::to_string(server_.port()),
                "SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps", "MARVOLUND_VIEW_REGIONS=" + RegionsFile().string()});
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }
  // The view's layout dump: its title line and the region of an action and argument.
  fs::path RegionsFile() const { return dir_.path() / "view-regions.txt"; }
  std::string DumpedTitle() const {
    std::istringstream lines(test::ReadFile(RegionsFile()));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("title ", 0) == 0) return line.substr(6);
    return "";
  }
  // The centre of the region in window pixels; false when the dump has none.
  bool RegionCentre(const std::string& action, int arg, long& x, long& y) const {
    std::istringstream lines(test::ReadFile(RegionsFile()));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string kind, name;
      int a = 0;
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (!(words >> kind >> name >> a >> x1 >> y1 >> x2 >> y2) || kind != "region" || name != action || a != arg)
        continue;
      x = std::lround(((x1 + x2) / 2 + 1.0) / 2.0 * 1600);
      y = std::lround((1.0 - (y1 + y2) / 2) / 2.0 * 900);
      return true;
    }
    return false;
  }
  // Starts the program and waits for its window.
  void Start(const std::vector<std::string>& env) {
    player_ = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                    std::vector<std::string>{"marvolund"}, dir_.path(), env);
    ASSERT_TRUE(player_->WaitForWindow(120s)) << player_->Output();
  }
  fs::path SettingsFile() const { return dir_.path() / "config" / "Marvolund" / "marvolund.json"; }
  fs::path LogsDir() const { return dir_.path() / "data" / "Marvolund" / "logs"; }
  // The session log, complete once the program has ended.
  std::string SessionLog() const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(LogsDir(), ec))
      if (e.path().filename().string().rfind("ostrel-", 0) == 0) return test::ReadFile(e.path());
    return "";
  }
  int Logins() const {
    int logins = 0;
    for (const std::string& line : server_.Received()) logins += line.rfind("LOGIN ", 0) == 0;
    return logins;
  }
  // Quits with F10; the session log is complete afterwards.
  void Quit() { EXPECT_EQ(player_->KeyUntilItQuits("F10"), 0) << player_->Output() << player_->XdoLog(); }
  void ExpectNoSecretIn(const std::string& text, const std::string& where) {
    EXPECT_THAT(text, Not(HasSubstr("hunter2"))) << where;
    EXPECT_THAT(text, Not(HasSubstr(digest_))) << where;
  }

  test::TempDir dir_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DisplayPlayer> player_;
  const std::string digest_ = palvestrine::PasswordDigest("hunter2");
};

}  // namespace

TEST_F(PlayerLogin, TypedIntoTheLoginPage) {
  Start(ServerEnvironment());
  long x = 0, y = 0;
  const int username = static_cast<int>(palvestrine::FocusField::Username);
  ASSERT_TRUE(test::WaitFor([&] { return RegionCentre("FocusField", username, x, y); }, 60s)) << player_->Output();
  ASSERT_TRUE(test::WaitFor([&] { return DumpedTitle().rfind("disconnected", 0) == 0; }, 30s)) << DumpedTitle();
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release()) << player_->XdoLog();
  // The field holds "guest": emptied, then the name, Tab, the password, Enter.
  for (const char* key : {"End", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "b", "o", "b", "Tab",
                          "h", "u", "n", "t", "e", "r", "2", "Return"})
    ASSERT_TRUE(player_->Key(key)) << key;

  ASSERT_TRUE(server_.WaitForLine("LOGIN bob " + digest_ + " 0 * Marvolund 0.1\t0\tu sp", 60s))
      << testing::PrintToString(server_.Received());
  ASSERT_TRUE(test::WaitFor([&] { return DumpedTitle().rfind("connected | logged in", 0) == 0; }, 30s))
      << DumpedTitle();
  ASSERT_TRUE(RegionCentre("SelectTab", 1, x, y));
  ASSERT_TRUE(player_->MoveTo(x, y) && player_->Press() && player_->Release());
  ASSERT_TRUE(player_->Key("Escape"));
  Quit();

  // The exchange as the Log page listed it (each line also went to the log file).
  const std::string log = SessionLog();
  for (const char* line :
       {"[Marvolund] connecting to 127.0.0.1:", "[Marvolund] CONNECTED 127.0.0.1:",
        "[Marvolund] < TASSERVER 0.38 * 8201 0", "[Marvolund] > LOGIN bob ******** 0 *", "[Marvolund] < ACCEPTED bob"})
    EXPECT_THAT(log, HasSubstr(line));
  ExpectNoSecretIn(log, "session log");
  const std::string settings = test::ReadFile(SettingsFile());
  EXPECT_THAT(settings, HasSubstr("\"username\": \"bob\""));
  EXPECT_THAT(settings, Not(HasSubstr("hunter2")));
}

// The fields edit at a caret: Ctrl+A takes the whole default text, the
// arrows and Home move the caret, and typing goes in where it stands.
TEST_F(PlayerLogin, TheFieldsEditWhereTheCaretStands) {
  Start(ServerEnvironment());
  long x = 0, y = 0;
  const int username = static_cast<int>(palvestrine::FocusField::Username);
  ASSERT_TRUE(test::WaitFor([&] { return RegionCentre("FocusField", username, x, y); }, 60s)) << player_->Output();
  ASSERT_TRUE(test::WaitFor([&] { return DumpedTitle().rfind("disconnected", 0) == 0; }, 30s)) << DumpedTitle();
  ASSERT_TRUE(player_->Click(x, y)) << player_->XdoLog();
  // "guest" selected whole and replaced by "bb"; "o" goes between the b's.
  // The password typed without its first letter, which Home lets in.
  for (const char* key : {"ctrl+a", "b", "b", "Left", "o", "Tab", "u", "n", "t", "e", "r", "2", "Home", "h", "Return"})
    ASSERT_TRUE(player_->Key(key)) << key;
  ASSERT_TRUE(server_.WaitForLine("LOGIN bob " + digest_ + " 0 * Marvolund 0.1\t0\tu sp", 60s))
      << testing::PrintToString(server_.Received());
  EXPECT_EQ(Logins(), 1) << testing::PrintToString(server_.Received());
  Quit();
}

TEST_F(PlayerLogin, StoredCredentialsLogInAtStartAndAgainAfterTheServerDropsTheSession) {
  test::WriteFile(SettingsFile(), "{\"username\": \"bob\", \"password_digest\": \"" + digest_ + "\"}");
  Start(ServerEnvironment());
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob " + digest_ + " 0 * Marvolund", 60s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));

  server_.CloseNow();
  ASSERT_TRUE(server_.WaitForConnections(2, 30s));
  ASSERT_TRUE(test::WaitFor([&] { return Logins() == 2; }, 30s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));
  Quit();

  const std::string log = SessionLog();
  EXPECT_THAT(log, HasSubstr("[Marvolund] auto connecting as bob"));
  EXPECT_THAT(log, HasSubstr("[Marvolund] > LOGIN bob ******** 0 *"));
  EXPECT_THAT(log, HasSubstr("[Marvolund] auto reconnecting to lobby server"));
  ExpectNoSecretIn(log, "session log");
  ExpectNoSecretIn(test::ReadFile(LogsDir() / "infolog.txt"), "info log");
  const std::string settings = test::ReadFile(SettingsFile());
  EXPECT_THAT(settings, HasSubstr(digest_)) << "the stored digest stays stored";
  EXPECT_THAT(settings, Not(HasSubstr("\"password\"")));
}

TEST_F(PlayerLogin, APasswordFromTheEnvironmentLogsInAndIsNeverSaved) {
  Start(ServerEnvironment({"PALVESTRINE_USER=bob", "PALVESTRINE_PASSWORD=hunter2"}));
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob " + digest_ + " 0 * Marvolund", 60s));
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 30s));
  Quit();

  ExpectNoSecretIn(SessionLog(), "session log");
  // The login saved the settings: the user name, and neither the password nor its digest.
  const std::string settings = test::ReadFile(SettingsFile());
  EXPECT_THAT(settings, HasSubstr("\"username\": \"bob\""));
  ExpectNoSecretIn(settings, "settings file");
}

// A login burst of 5,000 users from a server that holds the client to the
// real server's flood limit (2,000 bytes a second over 10 s, then the
// connection is cut) and never answers a rank request: the requests go out
// paced under the limit, a line the player types goes out before the ones
// still waiting, the server never cuts the client, and one login holds.
TEST_F(PlayerLogin, OneLoginHoldsUnderTheFloodLimitAtFiveThousandUsers) {
  std::string burst;
  for (int i = 0; i < 5000; ++i) burst += "ADDUSER player" + std::to_string(i) + " DE 0 " + std::to_string(i) + "\n";
  server_.SendBytes(burst + "LOGININFOEND\n").FloodLimit(2000, 10);
  test::WriteFile(SettingsFile(), "{\"username\": \"bob\", \"password_digest\": \"" + digest_ + "\"}");
  Start(ServerEnvironment());
  const auto requests = [&] {
    int n = 0;
    for (const std::string& line : server_.Received()) n += line.rfind("GETUSERINFO ", 0) == 0;
    return n;
  };
  ASSERT_TRUE(server_.WaitForLine("JOIN main", 60s)) << testing::PrintToString(server_.Received());
  ASSERT_TRUE(test::WaitFor([&] { return requests() >= 100; }, 60s)) << requests();

  // The player's line, while thousands of requests wait.
  long x = 0, y = 0;
  const int chatTab = static_cast<int>(palvestrine::LobbyTab::Chat);
  const int chatField = static_cast<int>(palvestrine::FocusField::ChatInput);
  ASSERT_TRUE(test::WaitFor([&] { return RegionCentre("SelectTab", chatTab, x, y); }, 30s));
  ASSERT_TRUE(player_->Click(x, y)) << player_->XdoLog();
  ASSERT_TRUE(test::WaitFor([&] { return RegionCentre("FocusField", chatField, x, y); }, 30s));
  ASSERT_TRUE(player_->Click(x, y)) << player_->XdoLog();
  for (const char* key : {"h", "i", "Return"}) ASSERT_TRUE(player_->Key(key)) << key;
  ASSERT_TRUE(server_.WaitForLine("SAY main hi", 30s)) << testing::PrintToString(server_.Received());
  EXPECT_LT(requests(), 5000) << "requests still waited when the typed line went";

  // More requests than one window of the limit holds.
  ASSERT_TRUE(test::WaitFor([&] { return requests() >= 1000; }, 180s)) << requests();
  EXPECT_EQ(server_.FloodCuts(), 0);
  EXPECT_LE(server_.MostBytesInFloodWindow(), 20000u);
  EXPECT_EQ(server_.Connections(), 1);
  EXPECT_EQ(Logins(), 1);
  ASSERT_TRUE(player_->Key("Escape"));
  Quit();
}
