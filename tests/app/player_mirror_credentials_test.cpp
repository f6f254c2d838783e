// The whole program as a player uses it with mirror addresses that carry a
// user name and password, each spelled another way ('/', '#', '?' written
// %2F, %23, %3F, '@' in the password, no user, a user alone, blanks and
// quotes):
// the map mirror (in the settings file) and the engine mirror (from the
// environment) ask for them. The index and a map arrive through curl, wget
// or the built-in download in turn; the Downloads, Settings and Log pages,
// the session log, the info log, every other file the program writes, the
// tools' arguments and environments and the program's own environment never
// hold the password, while the settings file keeps the address as written,
// owner-only. An address that cannot be used as written says so on both
// pages and starts no tool: among them a '/', '#' or '?' written as it is
// before the '@', and an '@' in the mirror's query, which curl would read as
// another host than this program. The rapid repository list pr-downloader is
// pointed at reaches it without the user name and password its address
// carries, and the Settings page says they stay behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lobby/client/services/lobby_tab.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/dumped_player.h"
#include "tests/support/fake_lobby_server.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using palvestrine::LobbyTab;
using testing::HasSubstr;
using testing::Not;

namespace {

enum class Route { Curl, Wget, Builtin };

struct Row {
  const char* name;
  std::string written;  // between "://" and the host
  std::string user, password;
  Route route;
  std::string problem = "";  // why the map mirror's address cannot be used as written
};

const std::string kUnclearHost = "it is unclear which host it names";
const Row kRows[] = {
    {"slash", "mapuser:S3c/retPW", "mapuser", "S3c/retPW", Route::Curl, kUnclearHost},
    {"hash", "mapuser:S3c#retPW", "mapuser", "S3c#retPW", Route::Wget, kUnclearHost},
    {"question_mark", "mapuser:S3c?retPW", "mapuser", "S3c?retPW", Route::Builtin, kUnclearHost},
    {"at_in_query", "mapuser:S3cretPW@127.0.0.1:1/maps/?tok=x", "mapuser", "S3cretPW", Route::Curl, kUnclearHost},
    {"at", "mapuser:S3c@retPW", "mapuser", "S3c@retPW", Route::Wget},
    {"percent_encoded", "mapuser:S3c%2Fret%23PW%40%3f", "mapuser", "S3c/ret#PW@?", Route::Builtin},
    {"no_user", ":S3c%2FretPW", "", "S3c/retPW", Route::Wget},
    {"user_only", "S3cretUser", "S3cretUser", "", Route::Builtin},
    {"blanks_quotes", "mapuser:%20S3c\"ret\\PW%20", "mapuser", " S3c\"ret\\PW ", Route::Curl},
    {"colon_in_user", "map%3Auser:S3cretPW", "map:user", "S3cretPW", Route::Curl, "its user name holds a ':'"},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const std::vector<std::string> kMaps = {"Alpha_Ridge.sd7", "Comet_Crater.sd7"};

class PlayerMirrorCredentials : public ::testing::TestWithParam<Row> {
 protected:
  PlayerMirrorCredentials() {
    server_.SendLine("TASSERVER 0.38 * 8201 0").AwaitLine("LOGIN").SendLine("ACCEPTED bob");
    std::string listing;
    for (const std::string& name : kMaps) {
      test::WriteFile(site_.path() / "maps" / name, test::ArchiveBytes(test::kSevenZipHead, 4000));
      listing += "<a href=\"" + name + "\">" + name + "</a>\n";
    }
    test::WriteFile(site_.path() / "maps" / "index.html", listing);
  }
  const Row& R() const { return GetParam(); }
  fs::path Regions() const { return player_->Regions(); }
  fs::path SettingsFile() const { return player_->SettingsFile(); }
  fs::path MapsFolder() const { return dir_.path() / "content" / "maps"; }
  fs::path Record() const { return outside_.path() / "record"; }
  std::string Origin() const { return "127.0.0.1:" + std::to_string(mirror_->port()); }
  // What must never be shown, logged or handed on: the password as meant
  // and as written, and a user name that stands alone.
  std::vector<std::string> Secrets() const {
    std::vector<std::string> secrets;
    const size_t colon = R().written.find(':');
    if (!R().password.empty()) secrets.push_back(R().password);
    if (colon != std::string::npos) secrets.push_back(R().written.substr(colon + 1));
    if (R().password.empty()) secrets.push_back(R().user);
    return secrets;
  }

  void Start() {
    mirror_ = std::make_unique<test::LoopbackHttpServer>(site_.path(), false, R().user + ":" + R().password);
    // The tool of the row runs through a wrapper that keeps its command
    // line and environment as /proc shows them; no other tool is on PATH.
    const fs::path bin = outside_.path() / "bin";
    fs::create_directories(bin);
    std::string tools;
    if (R().route != Route::Builtin) {
      const std::string tool = R().route == Route::Curl ? "curl" : "wget";
      const fs::path wrapper = bin / tool;
      test::WriteFile(
          wrapper,
          "#!/bin/sh\n{ echo RUN; /usr/bin/tr '\\000' '\\n' < /proc/$$/cmdline; echo ENV; /usr/bin/tr '\\000' '\\n' < "
          "/proc/$$/environ; } >> '" +
              Record().string() + "'\nexec /usr/bin/" + tool + " \"$@\"\n");
      ::chmod(wrapper.c_str(), 0755);
      tools = ", \"" + tool + "_executable\": \"" + wrapper.string() + "\"";
    }
    // The map mirror as the player wrote it into the settings file.
    std::string written;
    for (const char c : R().written) {
      if (c == '"' || c == '\\') written += '\\';
      written += c;
    }
    storedMirror_ = "\"map_mirror_url\": \"http://" + written + "@" + Origin() + "/maps/\"";
    player_ = std::make_unique<test::DumpedPlayer>(
        dir_.path(), server_.port(),
        std::vector<std::string>{
            "PATH=" + (outside_.path() / "empty").string(), "SPRING_CONTENT_PATH=" + (dir_.path() / "content").string(),
            "SPRING_MAP_MIRROR_URL=", "SPRING_ENGINE_MIRROR_URL=https://" + R().written + "@" + Origin() + "/engines"},
        true, storedMirror_ + tools);
    ::chmod(player_->SettingsFile().c_str(), 0644);
    settingsBefore_ = test::ReadFile(player_->SettingsFile());
    ASSERT_TRUE(player_->player->WaitForWindow(120s)) << player_->player->Output();
  }
  // The frame's texts run together, so that a secret a wrap cut in two is
  // still found.
  std::string Drawn() const { return test::JoinedDumpedTexts(Regions(), ""); }
  // Whether the frame draws the text, wrapped at a blank or within a word.
  bool Shows(const std::string& text) const { return test::DumpShowsWrapped(Regions(), text); }
  bool WaitForShown(const std::string& text) {
    return test::WaitFor([&] { return Shows(text); }, 60s);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> names;
    for (const test::DumpedRegion& r : test::ReadDumpedRegions(Regions()))
      if (r.action == "SelectMirrorRow") names.push_back(r.text);
    return names;
  }
  void ExpectNoSecretIn(const std::string& what, const std::string& where) const {
    for (const std::string& secret : Secrets()) EXPECT_THAT(what, Not(HasSubstr(secret))) << where;
  }
  // Neither the page nor a toast over it draws a secret.
  void ExpectNoSecretDrawn(const std::string& where) const {
    ExpectNoSecretIn(Drawn(), where);
    for (const std::string& toast : player_->Notifications()) ExpectNoSecretIn(toast, where + ", a toast");
  }

  test::TempDir dir_;
  test::TempDir outside_;  // the wrappers and their record, apart from the program's files
  test::TempDir site_;
  std::unique_ptr<test::LoopbackHttpServer> mirror_;
  test::FakeLobbyServer server_;
  std::unique_ptr<test::DumpedPlayer> player_;
  std::string settingsBefore_;
  std::string storedMirror_;  // the settings file's map mirror line as written
};

TEST_P(PlayerMirrorCredentials, ThePasswordIsUsedAndNeverShownLoggedOrHandedOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(server_.WaitForLineStartingWith("LOGIN bob ", 60s));
  const std::string mapMirror = "http://" + Origin() + "/maps/";
  const std::string engineMirror = "https://" + Origin() + "/engines";

  // Downloads: the index came through the mirror's door.
  ASSERT_TRUE(player_->ShowPage(LobbyTab::Downloads));
  if (R().problem.empty()) {
    ASSERT_TRUE(test::WaitFor([&] { return Listed() == kMaps; }, 90s)) << Drawn() << player_->player->Output();
  } else {
    // Said where the player looks, and no tool is started.
    EXPECT_TRUE(WaitForShown("The map mirror address cannot be used as written: " + R().problem)) << Drawn();
  }
  ExpectNoSecretDrawn("the Downloads page with its index");

  // Log: the refresh's lines, without the credential.
  ASSERT_TRUE(player_->ShowPage(LobbyTab::Log));
  EXPECT_TRUE(WaitForShown(R().problem.empty()
                               ? "map mirror refresh complete: 2 maps"
                               : "map mirror refresh failed: the map mirror address cannot be used as written"))
      << Drawn();
  ExpectNoSecretDrawn("the Log page after the refresh");

  // A map follows.
  if (R().problem.empty()) {
    ASSERT_TRUE(player_->ShowPage(LobbyTab::Downloads));
    ASSERT_TRUE(player_->Click("SelectMirrorRow", 1, "Comet_Crater.sd7"));
    ASSERT_TRUE(player_->Click("DownloadSelected", 0));
    ASSERT_TRUE(test::WaitFor(
        [&] {
          ExpectNoSecretDrawn("the Downloads page while the map comes");
          return test::ReadFile(MapsFolder() / "Comet_Crater.sd7") ==
                 test::ReadFile(site_.path() / "maps" / "Comet_Crater.sd7");
        },
        90s))
        << Drawn();
    ExpectNoSecretDrawn("the Downloads page");
  }

  // Settings: both addresses without their credential; a toggle saves.
  ASSERT_TRUE(player_->ShowPage(LobbyTab::Settings));
  ASSERT_TRUE(WaitForShown(mapMirror)) << Drawn();
  EXPECT_TRUE(WaitForShown(engineMirror)) << Drawn();
  if (!R().problem.empty()) {
    EXPECT_TRUE(WaitForShown("(the engine mirror address cannot be used as written: ")) << Drawn();
  }
  ExpectNoSecretDrawn("the Settings page");
  ASSERT_TRUE(player_->Click("ToggleUnreadyOnGameEnd", 0));

  // Log again, after the map and the save.
  ASSERT_TRUE(player_->ShowPage(LobbyTab::Log));
  EXPECT_TRUE(WaitForShown("unready on game end enabled")) << Drawn();
  ExpectNoSecretDrawn("the Log page");

  // The program's own environment, as other programs read it.
  const std::string ownEnvironment =
      test::ReadFile("/proc/" + std::to_string(player_->player->child().pid()) + "/environ");
  EXPECT_THAT(ownEnvironment, HasSubstr("PALVESTRINE_HOST=127.0.0.1"));
  ExpectNoSecretIn(ownEnvironment, "the program's environment");
  EXPECT_EQ(player_->player->KeyUntilItQuits("F10"), 0) << player_->player->Output();

  // The tool's command lines and environments.
  if (R().route != Route::Builtin && R().problem.empty()) {
    const std::vector<std::string> lines = test::ReadLines(Record());
    EXPECT_GE(std::count(lines.begin(), lines.end(), "RUN"), 2) << "the index and the map";
    const std::string record = test::ReadFile(Record());
    EXPECT_THAT(record, HasSubstr("/maps/Comet_Crater.sd7\nENV\n"));
    EXPECT_THAT(record, HasSubstr("\nHOME="));
    ExpectNoSecretIn(record, "a tool's command line or environment");
  }
  if (!R().problem.empty()) {
    EXPECT_FALSE(fs::exists(Record()));
  }

  // Every file the program wrote but the settings file: the session log,
  // the info log, caches, what the tools left.
  const std::string sessionLog = player_->SessionLog();
  EXPECT_THAT(sessionLog, HasSubstr(mapMirror));
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
    if (!entry.is_regular_file() || entry.path() == SettingsFile()) continue;
    ++files;
    ExpectNoSecretIn(test::ReadFile(entry.path()), entry.path().string());
  }
  EXPECT_GT(files, 3u);
  ExpectNoSecretIn(player_->player->Output(), "the program's output");

  // The settings file keeps the address as written, owner-only.
  const std::string settings = test::ReadFile(SettingsFile());
  EXPECT_NE(settings, settingsBefore_) << "the toggle saved it";
  EXPECT_THAT(settings, HasSubstr(storedMirror_));
  struct stat info {};
  ASSERT_EQ(::stat(SettingsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The command line and environment of the running program whose command
// line holds `part`, as another program of the user reads them; empty
// while none runs.
std::string RunningCommand(const std::string& part) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string command = test::ReadFile(entry.path() / "cmdline");
    if (command.find(part) == std::string::npos) continue;
    const std::string environment = test::ReadFile(entry.path() / "environ");
    if (!environment.empty()) return command + '\n' + environment;
  }
  return {};
}

// pr-downloader reads its repository list from its environment: a
// password in that address would be there for any program of the user.
TEST(PlayerRapidMasterCredentials, ThePasswordStaysWithTheProgram) {
  test::TempDir dir, outside;
  const std::string secret = "S3c@retPW";
  const std::string master = "http://127.0.0.1:1/repos.gz";
  // A pr-downloader that waits for the test to have read it, then fails.
  const fs::path tool = outside.path() / "pr-downloader";
  const fs::path release = outside.path() / "release";
  test::WriteFile(tool, "#!/bin/sh\nwhile [ ! -e '" + release.string() + "' ]; do /bin/sleep 0.1; done\nexit 1\n");
  ::chmod(tool.c_str(), 0755);
  auto server = test::RoomServer(0, {test::BattleOpened(7, "host", "A game")}, {});
  test::DumpedPlayer p(dir.path(), server->port(),
                       {"SPRING_CONTENT_PATH=" + (dir.path() / "content").string(), "PR_DOWNLOADER=" + tool.string(),
                        "SPRING_ENGINE_MIRROR_URL=http://127.0.0.1:1/engines"},
                       true,
                       "\"rapid_repo_source\": \"dovrak\", \"rapid_repo_master_url\": \"http://mapuser:" + secret +
                           "@127.0.0.1:1/repos.gz\"");
  ASSERT_TRUE(p.player->WaitForWindow(120s)) << p.player->Output();
  ASSERT_TRUE(server->WaitForLineStartingWith("LOGIN bob ", 60s));
  ASSERT_TRUE(p.ShowPage(LobbyTab::Settings));
  // Wrapped at a blank or within a word.
  const std::string note = "PRD_RAPID_REPO_MASTER=" + master +
                           " (its user name and password stay here: pr-downloader would read them from its "
                           "environment)";
  EXPECT_TRUE(test::WaitFor([&] { return test::DumpShowsWrapped(p.Regions(), note); }, 30s)) << p.Texts();
  ASSERT_TRUE(p.ShowPage(LobbyTab::Battles));
  ASSERT_TRUE(p.Click("SelectBattleRow", 7));
  ASSERT_TRUE(test::WaitFor([&] { return test::MirrorIndexRefreshEnded(p.SessionLog()); }, 60s)) << p.SessionLog();
  ASSERT_TRUE(p.Click("SyncBattle", 0));
  std::string running;
  ASSERT_TRUE(test::WaitFor([&] { return !(running = RunningCommand(tool.string())).empty(); },
                            test_time::Scaled(std::chrono::seconds(90))))
      << p.SessionLog();
  test::WriteFile(release, "");
  EXPECT_THAT(running, HasSubstr("PRD_RAPID_REPO_MASTER=" + master + std::string(1, '\0')));
  EXPECT_THAT(running, Not(HasSubstr(secret)));
  EXPECT_TRUE(
      test::WaitFor([&] { return p.SessionLog().find("user name and password stay here") != std::string::npos; }, 60s))
      << p.SessionLog();
  EXPECT_THAT(p.SessionLog(), Not(HasSubstr(secret)));
  EXPECT_THAT(test::JoinedDumpedTexts(p.Regions(), ""), Not(HasSubstr(secret)));
  // The sync's popups close first.
  ASSERT_TRUE(p.player->Key("Escape") && p.player->Key("Escape"));
  EXPECT_EQ(p.player->KeyUntilItQuits("F10"), 0) << p.player->Output();
}

INSTANTIATE_TEST_SUITE_P(Spellings, PlayerMirrorCredentials, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
