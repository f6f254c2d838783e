#include "lobby/session/settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "framework/core/log.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/password_digest.h"
#include "lobby/session/protocol.h"
#include "lobby/session/user_folders.h"
#include "tests/support/lobby_home.h"
#include "tests/support/read_file.h"

using namespace palvestrine;
namespace fs = std::filesystem;

namespace {

void WriteAll(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every variable the settings read is cleared; HOME and the XDG folders point
// into a fresh folder; the Windows switch is off.
class SettingsTest : public ::testing::Test {
 protected:
  ~SettingsTest() override { SetWindowsPlatform(false); }

  fs::path SettingsFile() const { return dir.path() / "config" / "Marvolund" / "marvolund.json"; }
  fs::path LegacyFile() const { return dir.path() / "config" / "Marvolund" / "palvestrine.json"; }
  fs::path LocalData() const { return dir.path() / "data" / "Marvolund"; }

  test::LobbyHome home;
  test::TempDir& dir = home.dir;
  test::ScopedEnv& env = home.env;
};

}  // namespace

TEST_F(SettingsTest, NoFileAndNoVariablesGiveTheDefaults) {
  std::vector<std::string> problems;
  const Settings s = LoadSettings(&problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(s.server_host, kDefaultServerHost);
  EXPECT_EQ(s.server_port, 8200);
  EXPECT_EQ(s.username, "guest");
  EXPECT_FALSE(HasPassword(s));
  EXPECT_EQ(s.rapid_repo_source, "springrts");
  EXPECT_EQ(s.rapid_repo_master_url, "");
  EXPECT_EQ(s.engine_release_host, "https://github.com");
  EXPECT_EQ(s.engine_release_api_host, "https://api.github.com");
  EXPECT_EQ(s.last_battle_id, -1);
  EXPECT_FALSE(s.auto_launch_on_start || s.unready_on_game_end || s.last_ready || s.last_spectator);
  EXPECT_EQ(s.working_directory, LocalData());
  EXPECT_EQ(s.script_directory, LocalData());
  EXPECT_TRUE(s.content_paths.empty());
  EXPECT_EQ(s.lobby_top_buttons,
            (std::vector<std::string>{"Login", "Log", "Chat", "Battles", "Room", "Sync", "Downloads", "Settings"}));
  EXPECT_FALSE(fs::exists(SettingsFile()));  // loading writes nothing
}

TEST_F(SettingsTest, FoldersFollowTheConventionsInForce) {
  const fs::path homeDir = dir.path() / "home";
  struct Case {
    bool windows;
    std::vector<std::pair<const char*, const char*>> vars;  // nullptr value: unset
    std::string config, data;
  };
  const Case cases[] = {
      {false, {}, (dir.path() / "config/Marvolund").string(), (dir.path() / "data/Marvolund").string()},
      {false,
       {{"XDG_CONFIG_HOME", nullptr}, {"XDG_DATA_HOME", nullptr}},
       (homeDir / ".config/Marvolund").string(),
       (homeDir / ".local/share/Marvolund").string()},
      // Empty or relative XDG values do not count.
      {false,
       {{"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", "relative/data"}},
       (homeDir / ".config/Marvolund").string(),
       (homeDir / ".local/share/Marvolund").string()},
      // The Windows names mean nothing without the switch.
      {false,
       {{"APPDATA", "C:\\Roaming"}, {"XDG_CONFIG_HOME", nullptr}},
       (homeDir / ".config/Marvolund").string(),
       (dir.path() / "data/Marvolund").string()},
      {true,
       {{"APPDATA", "C:\\Roaming"}, {"LOCALAPPDATA", "C:\\Local"}},
       "C:\\Roaming/Marvolund",
       "C:\\Local/Marvolund"},
      {true, {{"APPDATA", "C:\\Roaming"}}, "C:\\Roaming/Marvolund", "C:\\Roaming/Marvolund"},
      {true, {{"LOCALAPPDATA", "C:\\Local"}}, "C:\\Local/Marvolund", "C:\\Local/Marvolund"},
      {true,
       {{"USERPROFILE", "C:\\Users\\bob"}},
       "C:\\Users\\bob/AppData/Roaming/Marvolund",
       "C:\\Users\\bob/AppData/Local/Marvolund"},
      {true,
       {{"WINEPREFIX", "/wine"}, {"USERNAME", "ann"}},
       "/wine/drive_c/users/ann/AppData/Roaming/Marvolund",
       "/wine/drive_c/users/ann/AppData/Local/Marvolund"},
      {true,
       {{"USER", "carl"}},
       (homeDir / ".wine/drive_c/users/carl/AppData/Roaming/Marvolund").string(),
       (homeDir / ".wine/drive_c/users/carl/AppData/Local/Marvolund").string()},
      {true,
       {{"HOME", nullptr}},
       ".wine/drive_c/users/quopel/AppData/Roaming/Marvolund",
       ".wine/drive_c/users/quopel/AppData/Local/Marvolund"},
  };
  for (const Case& c : cases) {
    test::ScopedEnv local;
    for (const auto& [name, value] : c.vars) {
      if (value)
        local.Set(name, value);
      else
        local.Unset(name);
    }
    SetWindowsPlatform(c.windows);
    EXPECT_EQ(RoamingConfigDir().string(), c.config);
    EXPECT_EQ(LocalDataDir().string(), c.data);
    EXPECT_EQ(SettingsFilePath().string(), c.config + "/marvolund.json");
  }
}

TEST_F(SettingsTest, CacheFolderIsPerUserWhateverTheSwitch) {
  const fs::path homeDir = dir.path() / "home";
  for (bool windows : {false, true}) {
    SetWindowsPlatform(windows);
    test::ScopedEnv local;
    local.Set("XDG_CACHE_HOME", (dir.path() / "cache").string()).Set("APPDATA", "C:\\Roaming");
    EXPECT_EQ(UserCacheDir(), dir.path() / "cache" / "Marvolund");
    local.Set("XDG_CACHE_HOME", "relative");
    EXPECT_EQ(UserCacheDir(), homeDir / ".cache" / "Marvolund");
    local.Unset("XDG_CACHE_HOME");
    EXPECT_EQ(UserCacheDir(), homeDir / ".cache" / "Marvolund");
  }
}

TEST_F(SettingsTest, SaveWritesSortedPrivateJsonAndLoadReadsItBack) {
  Settings s;
  s.server_host = "lobby.example.org";
  s.server_port = 8300;
  s.username = "Bj\xc3\xb6rn";
  SetPassword(s, "se\"cr\\et");
  s.registration_email = "bj\"o\\rn@example.org";
  s.engine_executable = "/opt/recoil/spring";
  s.curl_executable = "curl";
  s.rapid_repo_source = "dovrak";
  s.rapid_repo_master_url = kDovrakMasterListUrl;
  s.engine_release_host = "http://127.0.0.1:8080";
  s.engine_release_api_host = "http://127.0.0.1:8081";
  s.last_battle_id = 17;
  s.last_script_password = "0a1b2c3d";
  s.auto_launch_on_start = true;
  s.last_spectator = true;
  s.content_paths = {"/games/one", "/games/two"};
  s.lobby_top_buttons = {"A", "B"};
  std::string error;
  ASSERT_TRUE(SaveSettings(s, &error)) << error;

  const std::string text = test::ReadFile(SettingsFile());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("\n  \"auto_launch_on_start\": true,\n  \"content_paths\": [\n    \"/games/one\","),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Bj\xc3\xb6rn"), std::string::npos);  // non-ASCII is not escaped
  EXPECT_EQ(text.find("se\\\"cr"), std::string::npos);      // no trace of the password itself
  const nlohmann::json doc = nlohmann::json::parse(text);
  EXPECT_EQ(doc.size(), 26u);
  EXPECT_FALSE(doc.contains("password"));
  EXPECT_EQ(doc["password_digest"], PasswordDigest("se\"cr\\et"));
  std::vector<std::string> keys;
  for (const auto& item : doc.items()) keys.push_back(item.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  struct stat info {};
  ASSERT_EQ(::stat(SettingsFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const Settings back = LoadSettings();
  EXPECT_EQ(back.server_host, s.server_host);
  EXPECT_EQ(back.server_port, 8300);
  EXPECT_EQ(back.username, s.username);
  EXPECT_EQ(back.password_digest, s.password_digest);
  EXPECT_EQ(back.registration_email, s.registration_email);
  EXPECT_EQ(back.engine_executable, s.engine_executable);
  EXPECT_EQ(back.curl_executable, "curl");  // not filtered
  EXPECT_EQ(back.rapid_repo_source, "dovrak");
  EXPECT_EQ(back.rapid_repo_master_url, kDovrakMasterListUrl);
  EXPECT_EQ(back.engine_release_host, "http://127.0.0.1:8080");
  EXPECT_EQ(back.engine_release_api_host, "http://127.0.0.1:8081");
  EXPECT_EQ(back.last_battle_id, 17);
  EXPECT_EQ(back.last_script_password, "0a1b2c3d");
  EXPECT_TRUE(back.auto_launch_on_start);
  EXPECT_TRUE(back.last_spectator);
  EXPECT_FALSE(back.last_ready);
  EXPECT_EQ(back.content_paths, s.content_paths);
  EXPECT_EQ(back.lobby_top_buttons, s.lobby_top_buttons);
}

TEST_F(SettingsTest, APlainPasswordFromAnOlderFileBecomesItsDigestAndLeavesTheFile) {
  WriteAll(SettingsFile(), R"({"username": "bob", "password": "hunter2"})");
  Settings s = LoadSettings();
  EXPECT_EQ(s.password_digest, PasswordDigest("hunter2"));
  EXPECT_EQ(BuildLoginCommand(s).substr(0, 35), "LOGIN bob " + PasswordDigest("hunter2") + " ");
  ASSERT_TRUE(SaveSettings(s));
  const std::string text = test::ReadFile(SettingsFile());
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_FALSE(nlohmann::json::parse(text).contains("password"));
  EXPECT_EQ(LoadSettings().password_digest, PasswordDigest("hunter2"));
}

TEST_F(SettingsTest, APasswordFromTheEnvironmentIsUsedButNeverWritten) {
  WriteAll(SettingsFile(), R"({"password_digest": ")" + PasswordDigest("stored") + R"("})");
  env.Set("PALVESTRINE_PASSWORD", "from-env");
  Settings s = LoadSettings();
  EXPECT_EQ(s.password_digest, PasswordDigest("from-env"));
  s.last_ready = true;
  ASSERT_TRUE(SaveSettings(s));
  const nlohmann::json doc = nlohmann::json::parse(test::ReadFile(SettingsFile()));
  EXPECT_EQ(doc["password_digest"], PasswordDigest("stored"));
  EXPECT_EQ(doc["last_ready"], true);

  // A password the user types afterwards is the account's own: saved once the
  // server has accepted it.
  SetTypedPassword(s, "typed");
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_EQ(nlohmann::json::parse(test::ReadFile(SettingsFile()))["password_digest"], PasswordDigest("stored"));
  ConfirmPassword(s);
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_EQ(nlohmann::json::parse(test::ReadFile(SettingsFile()))["password_digest"], PasswordDigest("typed"));
}

TEST_F(SettingsTest, TheOlderFileIsReadOnlyWhenTheNewOneIsMissing) {
  const std::string legacy = R"({"username": "old", "server_port": 8201})";
  WriteAll(LegacyFile(), legacy);
  Settings s = LoadSettings();
  EXPECT_EQ(s.username, "old");
  EXPECT_EQ(s.server_port, 8201);
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_TRUE(fs::exists(SettingsFile()));
  EXPECT_EQ(test::ReadFile(LegacyFile()), legacy);

  WriteAll(SettingsFile(), R"({"username": "new"})");
  EXPECT_EQ(LoadSettings().username, "new");
}

TEST_F(SettingsTest, ACorruptFileGivesDefaultsAMessageAndIsKeptAside) {
  WriteAll(LegacyFile(), R"({"username": "old"})");
  const std::string broken = R"({"username": "bob", "server_port": 83)";
  WriteAll(SettingsFile(), broken);
  std::vector<std::string> problems;
  const Settings s = LoadSettings(&problems);
  EXPECT_EQ(s.username, "guest");  // and the older file was not read
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("not a json object"), std::string::npos) << problems[0];
  EXPECT_NE(Log::GetHistory().back().message.find(problems[0]), std::string::npos);
  fs::path aside = SettingsFile();
  aside += ".corrupt";
  EXPECT_EQ(test::ReadFile(aside), broken);

  for (const char* text : {"[1, 2]", "// comment\n{}", "\"text\""}) {
    WriteAll(SettingsFile(), text);
    problems.clear();
    EXPECT_EQ(LoadSettings(&problems).username, "guest") << text;
    EXPECT_EQ(problems.size(), 1u) << text;
  }
  // An empty file is simply no settings.
  WriteAll(SettingsFile(), "");
  problems.clear();
  EXPECT_EQ(LoadSettings(&problems).server_port, 8200);
  EXPECT_TRUE(problems.empty());
}

// A folder or a FIFO at the settings name (a file left root-owned by a sudo
// run reads the same way for a normal user): reported, the defaults used, and
// no save in this run replaces what is there. A FIFO would hang a plain open.
TEST_F(SettingsTest, AnUnreadableFileIsReportedAndNeverSavedOver) {
  const auto makeFolder = [](const fs::path& p) { fs::create_directories(p / "inside"); };
  const auto makeFifo = [](const fs::path& p) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  };
  for (const bool legacy : {false, true}) {
    for (const auto& make :
         {std::function<void(const fs::path&)>(makeFolder), std::function<void(const fs::path&)>(makeFifo)}) {
      fs::remove_all(dir.path() / "config");
      const fs::path target = legacy ? LegacyFile() : SettingsFile();
      make(target);
      std::vector<std::string> problems;
      Settings s = LoadSettings(&problems);
      EXPECT_EQ(s.username, "guest");
      ASSERT_EQ(problems.size(), 1u);
      EXPECT_NE(problems[0].find("not a regular file"), std::string::npos) << problems[0];
      EXPECT_NE(Log::GetHistory().back().message.find(problems[0]), std::string::npos);

      s.username = "changed";
      std::string error;
      if (legacy) {
        // The older file is only read: the new file takes the settings.
        ASSERT_TRUE(SaveSettings(s, &error)) << error;
        EXPECT_EQ(LoadSettings().username, "changed");
      } else {
        EXPECT_FALSE(SaveSettings(s, &error));
        EXPECT_NE(error.find("could not be read at start"), std::string::npos) << error;
        EXPECT_NE(Log::GetHistory().back().message.find("settings not saved"), std::string::npos);
      }
      EXPECT_FALSE(fs::is_regular_file(target));
    }
  }
}

TEST_F(SettingsTest, TheOlderFileLosesItsPlainPasswordOnceTheDigestIsSaved) {
  const struct { bool newFileToo; } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    fs::remove_all(dir.path() / "config");
    WriteAll(LegacyFile(), R"({"username": "old", "password": "hunter2", "server_port": 8201})");
    if (c.newFileToo) WriteAll(SettingsFile(), R"({"username": "new"})");
    Settings s = LoadSettings();
    EXPECT_EQ(test::ReadFile(LegacyFile()).find("hunter2") == std::string::npos, false) << "loading writes nothing";
    ASSERT_TRUE(SaveSettings(s));
    const nlohmann::json legacy = nlohmann::json::parse(test::ReadFile(LegacyFile()));
    EXPECT_FALSE(legacy.contains("password"));
    EXPECT_EQ(legacy["username"], "old");
    EXPECT_EQ(legacy["server_port"], 8201);
    EXPECT_EQ(fs::status(LegacyFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(Log::GetHistory().back().message.find("removed the plain password"), std::string::npos);
    if (!c.newFileToo) {
      EXPECT_EQ(LoadSettings().password_digest, PasswordDigest("hunter2"));
    }
  }
}

TEST_F(SettingsTest, AKeyOfTheWrongTypeSkipsOnlyThatKey) {
  WriteAll(SettingsFile(), R"({"server_host": "h.example", "server_port": "8200", "username": "bob",
      "last_battle_id": 1e20, "last_ready": "yes", "last_spectator": true, "registration_email": 5,
      "working_directory": 3, "content_paths": "not a list"})");
  std::vector<std::string> problems;
  const Settings s = LoadSettings(&problems);
  EXPECT_EQ(s.server_host, "h.example");
  EXPECT_EQ(s.server_port, 8200);
  EXPECT_EQ(s.username, "bob");
  EXPECT_EQ(s.last_battle_id, -1);
  EXPECT_FALSE(s.last_ready);
  EXPECT_TRUE(s.last_spectator);
  EXPECT_EQ(s.registration_email, "");
  EXPECT_EQ(s.working_directory, LocalData());
  EXPECT_TRUE(s.content_paths.empty());
  EXPECT_EQ(problems.size(), 5u);
  for (const char* key : {"server_port", "last_battle_id", "last_ready", "registration_email", "working_directory"}) {
    bool named = false;
    for (const auto& p : problems) named |= p.find(std::string("'") + key + "'") != std::string::npos;
    EXPECT_TRUE(named) << key;
  }
}

TEST_F(SettingsTest, NumbersAndBooleansFillTheIntegerKeys) {
  WriteAll(SettingsFile(), R"({"server_port": 8300.9, "last_battle_id": true})");
  Settings s = LoadSettings();
  EXPECT_EQ(s.server_port, 8300);
  EXPECT_EQ(s.last_battle_id, 1);
  WriteAll(SettingsFile(), R"({"server_port": -70000, "last_battle_id": 4294967296})");
  s = LoadSettings();
  EXPECT_EQ(s.server_port, -70000);
  EXPECT_EQ(s.last_battle_id, -1);
}

TEST_F(SettingsTest, ListsKeepTheirStringsAndOnlyAbsolutePaths) {
  WriteAll(SettingsFile(), R"({"content_paths": [5, "/abs/games", "relative/games", "C:\\Games"],
      "lobby_top_buttons": [], "engine_executable": "spring", "pr_downloader_executable": "/usr/bin/pr-downloader"})");
  Settings s = LoadSettings();
  EXPECT_EQ(s.content_paths, (std::vector<fs::path>{"/abs/games"}));
  EXPECT_EQ(s.lobby_top_buttons.size(), 8u);
  EXPECT_EQ(s.engine_executable, "");
  EXPECT_EQ(s.pr_downloader_executable, "/usr/bin/pr-downloader");

  SetWindowsPlatform(true);
  env.Set("APPDATA", (dir.path() / "config").string());
  s = LoadSettings();
  EXPECT_EQ(s.content_paths, (std::vector<fs::path>{"C:\\Games"}));
  EXPECT_EQ(s.pr_downloader_executable, "");
}

TEST_F(SettingsTest, EnvironmentOverrides) {
  WriteAll(SettingsFile(), R"({"server_port": 8400, "username": "file"})");
  struct Case {
    const char* port;
    int expected;
  };
  for (const Case c :
       {Case{"8300abc", 8300}, Case{"abc", 8400}, Case{" -5", -5}, Case{"99999999999", 8400}, Case{"", 8400}}) {
    test::ScopedEnv local;
    local.Set("PALVESTRINE_PORT", c.port);
    EXPECT_EQ(LoadSettings().server_port, c.expected) << c.port;
  }

  env.Set("PALVESTRINE_HOST", "env.example").Set("PALVESTRINE_USER", "envuser").Set("PALVESTRINE_EMAIL", "e@x");
  env.Set("SPRING_ENGINE", "spring").Set("PR_DOWNLOADER", "/bin/prd").Set("CURL", "c").Set("WGET", "w");
  env.Set("SPRING_MAP_MIRROR_URL", "https://maps.example").Set("SPRING_ENGINE_MIRROR_URL", "https://eng.example");
  env.Set("SPRING_CONTENT_PATH", "/one;/two").Set("PALVESTRINE_WORKDIR", "relative/work");
  env.Set("PALVESTRINE_SCRIPTDIR", "/scripts");
  const Settings s = LoadSettings();
  EXPECT_EQ(s.server_host, "env.example");
  EXPECT_EQ(s.username, "envuser");
  EXPECT_EQ(s.registration_email, "e@x");
  EXPECT_EQ(s.engine_executable, "");  // a bare name is dropped
  EXPECT_EQ(s.pr_downloader_executable, "/bin/prd");
  EXPECT_EQ(s.curl_executable, "c");
  EXPECT_EQ(s.wget_executable, "w");
  EXPECT_EQ(s.map_mirror_url, "https://maps.example");
  EXPECT_EQ(s.engine_mirror_url, "https://eng.example");
  EXPECT_EQ(s.content_paths, (std::vector<fs::path>{"/one;/two"}));  // one entry, not split
  EXPECT_EQ(s.working_directory, LocalData());
  EXPECT_EQ(s.script_directory, "/scripts");
}

TEST_F(SettingsTest, RapidRepositorySourceIsNormalised) {
  struct Case {
    const char* fileSource;
    const char* envSource;
    const char* envMaster;
    std::string source, master;
  };
  const Case cases[] = {
      {nullptr, nullptr, kDovrakMasterListUrl, "dovrak", kDovrakMasterListUrl},
      {nullptr, nullptr, "https://other.example/repos.gz", "springrts", ""},
      {"Dovrak", nullptr, nullptr, "springrts", ""},
      {"dovrak", nullptr, nullptr, "dovrak", kDovrakMasterListUrl},
      {nullptr, "dovrak", "https://mirror.example/repos.gz", "dovrak", "https://mirror.example/repos.gz"},
      {nullptr, "springrts", kDovrakMasterListUrl, "springrts", ""},
      {"other", nullptr, nullptr, "springrts", ""},
  };
  for (const Case& c : cases) {
    test::ScopedEnv local;
    if (c.envSource) local.Set("MARVOLUND_RAPID_REPO_SOURCE", c.envSource);
    if (c.envMaster) local.Set("MARVOLUND_RAPID_REPO_MASTER", c.envMaster);
    nlohmann::json doc = nlohmann::json::object();
    if (c.fileSource) doc["rapid_repo_source"] = c.fileSource;
    WriteAll(SettingsFile(), doc.dump());
    const Settings s = LoadSettings();
    EXPECT_EQ(s.rapid_repo_source, c.source);
    EXPECT_EQ(s.rapid_repo_master_url, c.master);
  }
}

TEST_F(SettingsTest, TextThatIsNotUtf8IsRepairedAndNeverEmptiesTheFile) {
  Settings s;
  s.username = "bob";
  s.registration_email = "bad\xff\xfe";
  s.content_paths = {"/games/\xc3"};
  std::string error;
  ASSERT_TRUE(SaveSettings(s, &error)) << error;
  const nlohmann::json doc = nlohmann::json::parse(test::ReadFile(SettingsFile()));
  EXPECT_EQ(doc["username"], "bob");
  EXPECT_EQ(doc["registration_email"], "bad\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_EQ(doc["content_paths"][0], "/games/\xef\xbf\xbd");
}

TEST_F(SettingsTest, AFailedSaveIsReportedAndKeepsTheOldFile) {
  Settings s;
  s.username = "first";
  ASSERT_TRUE(SaveSettings(s));
  const std::string before = test::ReadFile(SettingsFile());

  // A non-empty folder where the file must go: the replacement cannot land.
  fs::path blocker = dir.path() / "blocked" / "Marvolund" / "marvolund.json";
  WriteAll(blocker / "keep", "x");
  {
    test::ScopedEnv local;
    local.Set("XDG_CONFIG_HOME", (dir.path() / "blocked").string());
    std::string error;
    EXPECT_FALSE(SaveSettings(s, &error));
    EXPECT_NE(error.find("settings not saved"), std::string::npos) << error;
    const auto history = Log::GetHistory();
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history.back().level, Log::Level::Error);
    EXPECT_NE(history.back().message.find("settings not saved"), std::string::npos);
  }
  // A regular file where the settings folder must be created.
  WriteAll(dir.path() / "file", "x");
  {
    test::ScopedEnv local;
    local.Set("XDG_CONFIG_HOME", (dir.path() / "file").string());
    std::string error;
    EXPECT_FALSE(SaveSettings(s, &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(test::ReadFile(SettingsFile()), before);
}

TEST(IsAbsoluteWindowsPath, DrivePathsAndNetworkPathsOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\Games", true},   {"c:/games", true},        {"C:games", true},  {"\\\\server\\share", true},
      {"/usr/games", false}, {"//server/share", false}, {"\\games", false}, {"C", false},
      {"", false},           {"1:\\x", false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(IsAbsoluteWindowsPath(path), absolute) << path;
  EXPECT_TRUE(IsAbsoluteLocalPath("/usr/games"));
  EXPECT_FALSE(IsAbsoluteLocalPath("C:\\Games"));
}

// The folders written in the file are the ones used (the environment still
// wins); only what neither gives falls back to the defaults.
TEST_F(SettingsTest, FoldersAndTheStallLimitFromTheFileAreRead) {
  WriteAll(SettingsFile(), R"({"working_directory": "/srv/work", "script_directory": "/srv/scripts",
                              "download_stall_seconds": 5})");
  Settings s = LoadSettings();
  EXPECT_EQ(s.working_directory, "/srv/work");
  EXPECT_EQ(s.script_directory, "/srv/scripts");
  EXPECT_EQ(s.download_stall_seconds, 5);
  ASSERT_TRUE(SaveSettings(s));
  EXPECT_EQ(LoadSettings().working_directory, "/srv/work");

  env.Set("PALVESTRINE_WORKDIR", "/env/work");
  EXPECT_EQ(LoadSettings().working_directory, "/env/work");
  env.Unset("PALVESTRINE_WORKDIR");
  WriteAll(SettingsFile(), R"({"working_directory": "relative", "download_stall_seconds": 0})");
  s = LoadSettings();
  EXPECT_EQ(s.working_directory, LocalData());
  EXPECT_EQ(s.script_directory, LocalData());
  EXPECT_EQ(s.download_stall_seconds, 60);
}

// The credentials leave the environment first thing at start, its initial
// block included (what /proc shows), yet the settings read them as they were;
// no child, started by us or by a library, inherits them.
TEST_F(SettingsTest, TheEnvironmentsCredentialsAreWithdrawnBeforeReading) {
  env.Set("PALVESTRINE_PASSWORD", "hunter2").Set("MARVOLUND_OTHER", "kept");
  env.Set("SPRING_MAP_MIRROR_URL", "http://bob:sesame@127.0.0.1:1/maps");
  // However the password is spelled: a '/' ends no host here.
  env.Set("SPRING_ENGINE_MIRROR_URL", "https://bob:open/sesame@127.0.0.1:1/engines");
  for (const std::string& entry : ChildEnvironment()) {
    EXPECT_EQ(entry.rfind("PALVESTRINE_PASSWORD=", 0), std::string::npos);
    EXPECT_EQ(entry.find("sesame"), std::string::npos) << entry;
  }
  const Settings before = LoadSettings();
  ASSERT_TRUE(HasPassword(before));
  WithdrawCredentialsFromEnvironment();
  EXPECT_EQ(std::getenv("PALVESTRINE_PASSWORD"), nullptr);
  EXPECT_EQ(std::getenv("SPRING_MAP_MIRROR_URL"), nullptr);
  EXPECT_EQ(std::getenv("SPRING_ENGINE_MIRROR_URL"), nullptr);
  EXPECT_STREQ(std::getenv("MARVOLUND_OTHER"), "kept");
  const std::string own = test::ReadFile("/proc/self/environ");
  EXPECT_EQ(own.find("hunter2"), std::string::npos);
  EXPECT_EQ(own.find("sesame"), std::string::npos);
  const Settings after = LoadSettings();
  EXPECT_EQ(after.password_digest, before.password_digest);
  EXPECT_EQ(after.map_mirror_url, "http://bob:sesame@127.0.0.1:1/maps");
  EXPECT_EQ(after.engine_mirror_url, "https://bob:open/sesame@127.0.0.1:1/engines");
  // A value set again afterwards is read as it now is.
  env.Set("PALVESTRINE_PASSWORD", "other");
  EXPECT_NE(LoadSettings().password_digest, before.password_digest);
}

TEST_F(SettingsTest, EnvironmentOverridesAreNotWrittenIntoTheFile) {
  WriteAll(SettingsFile(), R"({"map_mirror_url": "https://file-maps.example", "server_port": 8400,
                               "content_paths": ["/file/content"]})");
  env.Set("SPRING_MAP_MIRROR_URL", "http://127.0.0.1:1/maps").Set("SPRING_ENGINE_MIRROR_URL", "http://127.0.0.1:1/e");
  env.Set("PALVESTRINE_HOST", "127.0.0.1").Set("PALVESTRINE_PORT", "9100").Set("SPRING_CONTENT_PATH", "/env/content");
  env.Set("MARVOLUND_RAPID_REPO_SOURCE", "dovrak").Set("PALVESTRINE_SCRIPTDIR", "/env/scripts");
  Settings s = LoadSettings();
  ASSERT_EQ(s.map_mirror_url, "http://127.0.0.1:1/maps");
  ASSERT_EQ(s.server_port, 9100);
  s.last_ready = true;
  ASSERT_TRUE(SaveSettings(s));
  nlohmann::json doc = nlohmann::json::parse(test::ReadFile(SettingsFile()));
  // What the file or the defaults held stays; the player's own change is saved.
  EXPECT_EQ(doc["map_mirror_url"], "https://file-maps.example");
  EXPECT_EQ(doc["engine_mirror_url"], Settings().engine_mirror_url);
  EXPECT_EQ(doc["server_host"], kDefaultServerHost);
  EXPECT_EQ(doc["server_port"], 8400);
  EXPECT_EQ(doc["content_paths"], nlohmann::json::array({"/file/content"}));
  EXPECT_EQ(doc["rapid_repo_source"], "springrts");
  EXPECT_EQ(doc["rapid_repo_master_url"], "");
  EXPECT_EQ(doc["script_directory"], LocalData().string());
  EXPECT_EQ(doc["last_ready"], true);

  // Values the player chooses in this run are theirs, also where a variable
  // gave the field.
  s.map_mirror_url = "https://chosen.example/maps";
  s.server_port = 8200;
  ASSERT_TRUE(SaveSettings(s));
  doc = nlohmann::json::parse(test::ReadFile(SettingsFile()));
  EXPECT_EQ(doc["map_mirror_url"], "https://chosen.example/maps");
  EXPECT_EQ(doc["server_port"], 8200);
  EXPECT_EQ(doc["server_host"], kDefaultServerHost);

  // The next run without the variables reads what was stored.
  test::ScopedEnv clear;
  for (const char* name : {"SPRING_MAP_MIRROR_URL", "SPRING_ENGINE_MIRROR_URL", "PALVESTRINE_HOST", "PALVESTRINE_PORT",
                           "SPRING_CONTENT_PATH", "MARVOLUND_RAPID_REPO_SOURCE", "PALVESTRINE_SCRIPTDIR"})
    clear.Unset(name);
  const Settings next = LoadSettings();
  EXPECT_EQ(next.map_mirror_url, "https://chosen.example/maps");
  EXPECT_EQ(next.content_paths, (std::vector<fs::path>{"/file/content"}));
  EXPECT_EQ(next.rapid_repo_source, "springrts");
}
