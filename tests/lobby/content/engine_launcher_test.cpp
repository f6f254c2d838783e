// Engine choice and launch with a stub engine: a script that reports what it
// was given and exits with code 3.
#include "lobby/content/engine_launcher.h"

#include <cstdlib>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/content_records.h"
#include "lobby/content/engine_trust.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
namespace fs = std::filesystem;

namespace {

// Writes three lines to its output: the arguments, the two data variables and the current folder.
// "${NAME-unset}" prints "unset" for a missing variable but nothing for an empty one, so the two
// can be told apart. The sleep leaves time to see the process running, and code 3 can't be
// mistaken for success or for the shell's own 126 and 127.
const char* const kStubEngine =
    "#!/bin/sh\n"
    "printf 'argv: %s | %s\\n' \"$0\" \"$*\"\n"
    "printf 'data: %s | %s\\n' \"${SPRING_DATADIR-unset}\" \"${SPRING_WRITEDIR-unset}\"\n"
    "printf 'cwd: %s\\n' \"$(pwd)\"\n"
    "sleep 0.3\n"
    "exit 3\n";

// The execute bit matters twice: the launcher's choice passes over a file without it, and the
// system would refuse to start one. Callers that want an unfit file use WriteFile directly.
fs::path MakeExecutable(const fs::path& file, const std::string& body = kStubEngine) {
  test::WriteFile(file, body);
  fs::permissions(file, fs::perms::owner_all);
  return file;
}

// The unverified flag is not set here; a test that needs it sets it on the returned record.
EngineRecord Engine(const std::string& version, const fs::path& executable, int platform) {
  EngineRecord record;
  record.version = version;
  record.executable = executable;
  record.platform = platform;
  return record;
}

// Everything a launch needs, kept inside one temporary folder: data, work, cache and home folders,
// a battle and its script. The database starts empty, so each test lists the engines it wants, and
// no engine is configured until a test does so.
class EngineLauncherTest : public ::testing::Test {
 protected:
  EngineLauncherTest() {
    // These variables would change the default data folder or the Windows form of paths. HOME and
    // XDG_CACHE_HOME are redirected for the same reason, and so that defaults never reach the real
    // user's folders.
    for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "USERNAME", "WINEPREFIX"}) env.Unset(name);
    env.Set("HOME", (dir.path() / "home").string()).Set("XDG_CACHE_HOME", (dir.path() / "cache").string());
    settings.username = "tester";
    settings.content_paths = {dir.path() / "data"};
    settings.working_directory = dir.path() / "work";
    battle.id = 42;
    battle.hostIp = "10.0.0.5";
    battle.hostPort = 8452;
    battle.engineVersion = "105.1.1-2511";
    script = dir.path() / "scripts" / "script-battle-42.txt";
    // A minimal script is enough, since the stub prints the path and does not open the file.
    test::WriteFile(script, "[GAME]\n{\n}\n");
  }
  ~EngineLauncherTest() override { SetWindowsPlatform(false); }

  // Declared first and so destroyed last, after the members whose paths lead into it.
  test::TempDir dir;
  test::ScopedEnv env;
  Settings settings;
  BattleInfo battle;
  LocalContentDatabase database;
  fs::path script;
  EngineLauncher launcher;
};

}  // namespace

TEST_F(EngineLauncherTest, TheBattlesVersionElseTheConfiguredEngineElseTheFirstSuitableOne) {
  const fs::path engines = dir.path() / "engines";
  const fs::path oldest = MakeExecutable(engines / "104.0" / "spring");
  const fs::path windowsBuild = MakeExecutable(engines / "105.1.1-2511-win" / "spring.exe");
  // Written without the execute bit; apart from that its record fits the battle's version and the
  // platform.
  const fs::path notExecutable = engines / "105.1.1-2511-noexec" / "spring";
  test::WriteFile(notExecutable, "#!/bin/sh\n");
  const fs::path tagged = MakeExecutable(engines / "tagged" / "spring");
  const fs::path byPath = MakeExecutable(engines / "106.0-test" / "spring");
  const fs::path configured = MakeExecutable(dir.path() / "mine" / "spring");
  // The order is part of the test. For 105.1.1-2511 the Windows build and the file without the
  // execute bit come first and are passed over; the third matches although its version goes on
  // with "-g1234", and its unknown platform does not rule it out.
  database.engines = {
      Engine("104.0", oldest, EnginePlatformLinux), Engine("105.1.1-2511", windowsBuild, EnginePlatformWindows),
      Engine("105.1.1-2511", notExecutable, EnginePlatformLinux),
      Engine("105.1.1-2511-g1234", tagged, EnginePlatformUnknown), Engine("other", byPath, EnginePlatformLinux)};
  struct Case {
    std::string version;
    std::string configured;
    fs::path expected;
  };
  // With no version and nothing configured the first usable engine is taken, but an unknown
  // version gives an empty path rather than some other engine. The last two rows configure an
  // engine that is missing or can't be executed; the installed match is chosen all the same.
  const Case cases[] = {
      {"", "", oldest},
      {"105.1.1-2511", "", tagged},        // the Windows build and the unexecutable one do not fit
      {"106.0", "", byPath},               // found in the executable's path
      {"105.1.1-2511-G1234", "", tagged},  // the same name key as the sync check's
      {"999", "", fs::path()},
      {"999", configured.string(), configured},  // not installed: the configured engine may be it
      {"", configured.string(), configured},     // a battle naming none: the default engine
      {"104.0", configured.string(), oldest},    // installed: the battle's version wins
      {"105.1.1-2511", (dir.path() / "missing" / "spring").string(), tagged},
      {"105.1.1-2511", notExecutable.string(), tagged},
  };
  for (const Case& c : cases) {
    battle.engineVersion = c.version;
    settings.engine_executable = c.configured;
    EXPECT_EQ(launcher.SelectEngineExecutable(battle, database, settings), c.expected) << c.version << c.configured;
  }

  // Two engines installed, "Use" on 106.1: a battle on 106.0 still gets 106.0.
  const fs::path e1060 = MakeExecutable(engines / "106.0" / "spring");
  const fs::path e1061 = MakeExecutable(engines / "106.1" / "spring");
  // 106.1 is both first in the list and the configured one, so nothing but the version can lead to
  // 106.0.
  database.engines = {Engine("106.1", e1061, EnginePlatformLinux), Engine("106.0", e1060, EnginePlatformLinux)};
  settings.engine_executable = e1061.string();
  battle.engineVersion = "106.0";
  EXPECT_EQ(launcher.SelectEngineExecutable(battle, database, settings), e1060);
  battle.engineVersion = "106.1";
  EXPECT_EQ(launcher.SelectEngineExecutable(battle, database, settings), e1061);
  database.engines = {Engine("104.0", oldest, EnginePlatformLinux),
                      Engine("105.1.1-2511", windowsBuild, EnginePlatformWindows)};

  SetWindowsPlatform(true);
  // Cleared so that the next two answers come from the list alone, which now holds one engine for
  // each platform.
  settings.engine_executable.clear();
  battle.engineVersion = "105.1.1-2511";
  EXPECT_EQ(launcher.SelectEngineExecutable(battle, database, settings), windowsBuild);
  battle.engineVersion = "104.0";  // a Linux engine does not fit the Windows conventions
  EXPECT_EQ(launcher.SelectEngineExecutable(battle, database, settings), fs::path());
}

// An engine installed on the player's word runs for battles on its own
// version only: never as the stand-in for another version or for a battle
// that names none.
TEST_F(EngineLauncherTest, AnEngineInstalledUnverifiedRunsOnlyForItsOwnVersion) {
  const fs::path engines = dir.path() / "data" / "engine";
  const fs::path unverified = MakeExecutable(engines / "105.0" / "spring");
  // The mark is stored for the engine's folder, while InUnverifiedEngine is asked with the
  // executable's path. The record is made by hand, so its flag has to be copied from that answer.
  ASSERT_TRUE(MarkEngineUnverified(engines / "105.0", "the release host gave no checksum for it"));
  const fs::path verified = MakeExecutable(engines / "104.0" / "spring");
  EngineRecord marked = Engine("105.0", unverified, EnginePlatformLinux);
  marked.unverified = InUnverifiedEngine(unverified);
  ASSERT_TRUE(marked.unverified);
  ASSERT_FALSE(InUnverifiedEngine(verified));
  // "105" is not the full version "105.0", so the marked engine is not taken for it. In the fourth
  // row the marked engine stands first, yet a battle without a version gets the second one.
  const struct {
    std::vector<EngineRecord> engines;
    std::string version;
    fs::path expected;
  } cases[] = {
      {{marked}, "105.0", unverified},
      {{marked}, "105", fs::path()},
      {{marked}, "", fs::path()},
      {{marked, Engine("104.0", verified, EnginePlatformLinux)}, "", verified},
      {{marked, Engine("104.0", verified, EnginePlatformLinux)}, "105.0", unverified},
  };
  for (const auto& c : cases) {
    database.engines = c.engines;
    battle.engineVersion = c.version;
    EXPECT_EQ(launcher.SelectEngineExecutable(battle, database, settings), c.expected) << c.version;
  }
}

TEST_F(EngineLauncherTest, FailuresAreMessagesWithoutAProcess) {
  // The database is empty and nothing is configured, so the choice fails before anything is
  // started.
  EngineLaunchResult none = launcher.Launch(battle, database, settings, script);
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.message, "no matching engine executable configured/found");
  EXPECT_EQ(none.pid, -1);

  settings.engine_executable = MakeExecutable(dir.path() / "engine" / "spring").string();
  // A usable engine is configured now, which leaves the empty script path as the sole reason to
  // fail.
  EngineLaunchResult noScript = launcher.Launch(battle, database, settings, fs::path());
  EXPECT_FALSE(noScript.ok);
  EXPECT_EQ(noScript.message, "script path is empty");
  EXPECT_EQ(noScript.pid, -1);

  // The file has the execute bit, so it passes the choice, but it has neither a "#!" line nor a
  // known program format. The system's refusal must come back from Launch itself, not show up
  // later as a child that ended.
  settings.engine_executable = MakeExecutable(dir.path() / "broken" / "spring", "not a program\n").string();
  EngineLaunchResult broken = launcher.Launch(battle, database, settings, script);
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.message, "CreateProcess failed for engine launcher: Exec format error");
  EXPECT_EQ(broken.pid, -1);
  EXPECT_EQ(broken.process.Pid(), -1);
}

TEST_F(EngineLauncherTest, TheEngineGetsItsDataFolderLogAndScriptWhileOurEnvironmentStays) {
  const fs::path engine = MakeExecutable(dir.path() / "engines" / "105.1.1-2511" / "spring");
  database.engines = {Engine("105.1.1-2511", engine, EnginePlatformLinux)};
  // One variable has another value and the other is missing, so a launcher that changed its own
  // environment for the child's sake would be noticed in either case.
  env.Set("SPRING_DATADIR", "/before").Unset("SPRING_WRITEDIR");
  const fs::path data = dir.path() / "data";
  const fs::path log = dir.path() / "work" / "engine.log";
  // The data folder must not exist yet, because the launch has to make it before the engine can
  // start in it.
  ASSERT_FALSE(fs::exists(data));
  // The second run shows that the log is added to and not started afresh.
  for (int run = 0; run < 2; ++run) {
    EngineLaunchResult result = launcher.Launch(battle, database, settings, script);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message,
              "launched " + engine.string() + " to 10.0.0.5:8452 with " + script.string() + " data " + data.string());
    EXPECT_GT(result.pid, 0);
    EXPECT_EQ(result.pid, result.process.Pid());
    // Holds because the stub sleeps for 0.3 seconds before it exits.
    EXPECT_EQ(result.process.Poll().state, platform::ChildState::Running);
    EXPECT_STREQ(std::getenv("SPRING_DATADIR"), "/before");
    EXPECT_EQ(std::getenv("SPRING_WRITEDIR"), nullptr);
    // Waiting also makes sure that the stub has written all its lines before the log is read.
    ASSERT_TRUE(result.process.WaitFor(test_time::ScaledSeconds(30)));
    EXPECT_EQ(result.process.Poll().state, platform::ChildState::Exited);
    EXPECT_EQ(result.process.Poll().exitCode, 3);
  }
  // The data folder appears three times: as SPRING_DATADIR, as SPRING_WRITEDIR and as the current
  // folder. The script is the engine's one argument.
  const std::string once = "argv: " + engine.string() + " | " + script.string() + "\n" + "data: " + data.string() +
                           " | " + data.string() + "\n" + "cwd: " + data.string() + "\n";
  EXPECT_EQ(test::ReadFile(log), once + once);  // appended, and made for the engine's data folder
  EXPECT_TRUE(fs::is_directory(data));
}

TEST_F(EngineLauncherTest, WithoutFoldersInTheSettingsTheDefaultsAreUsed) {
  const fs::path engine = MakeExecutable(dir.path() / "engines" / "105.1.1-2511" / "spring");
  database.engines = {Engine("105.1.1-2511", engine, EnginePlatformLinux)};
  settings.content_paths.clear();
  settings.working_directory.clear();
  // The engine runs in its data folder, where a path relative to our current folder would lead
  // elsewhere. The log below must therefore show the absolute path.
  const fs::path relativeScript = fs::relative(script, fs::current_path());
  EngineLaunchResult result = launcher.Launch(battle, database, settings, relativeScript);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_TRUE(result.process.WaitFor(test_time::ScaledSeconds(30)));
  const fs::path springHome = dir.path() / "home" / ".spring";
  // Without a working folder the log goes below XDG_CACHE_HOME, and without content folders the
  // data folder is .spring in HOME; the fixture points both into the temporary folder.
  const fs::path log = dir.path() / "cache" / "Marvolund" / "ostrel-palvestrine" / "engine.log";
  EXPECT_EQ(test::ReadFile(log), "argv: " + engine.string() + " | " + script.string() + "\n" +
                                     "data: " + springHome.string() + " | " + springHome.string() + "\n" +
                                     "cwd: " + springHome.string() + "\n");
}

TEST_F(EngineLauncherTest, ALinkAtTheLogsNameIsNotWrittenThrough) {
  const fs::path engine = MakeExecutable(dir.path() / "engines" / "105.1.1-2511" / "spring");
  database.engines = {Engine("105.1.1-2511", engine, EnginePlatformLinux)};
  const fs::path victim = dir.path() / "victim.txt";
  test::WriteFile(victim, "precious\n");
  fs::create_directories(dir.path() / "work");
  // The link has to be there before the launch, at the very name the log would get.
  fs::create_symlink(victim, dir.path() / "work" / "engine.log");
  EngineLaunchResult result = launcher.Launch(battle, database, settings, script);
  ASSERT_TRUE(result.ok) << result.message;
  // The launch still succeeds; that the log could not be opened is reported here, apart from the
  // launch result.
  EXPECT_FALSE(result.process.OutputFileError().empty());
  ASSERT_TRUE(result.process.WaitFor(test_time::ScaledSeconds(30)));
  // Checked after the engine has ended, so that late output would be seen too.
  EXPECT_EQ(test::ReadFile(victim), "precious\n");
}

TEST_F(EngineLauncherTest, WindowsConventionsSetSpringDataAndClearArchiveCachesInTheUsersFolders) {
  SetWindowsPlatform(true);
  const fs::path data = dir.path() / "data";
  // The engine lies inside the first content folder. That is what allows the launch to write
  // beside it; the next test has the opposite case.
  const fs::path engineFolder = data / "engine" / "105.1.1-2511";
  const fs::path engine = MakeExecutable(engineFolder / "spring.exe");
  database.engines = {Engine("105.1.1-2511", engine, EnginePlatformWindows)};
  test::WriteFile(engineFolder / "springsettings.cfg", "XResolution=1024\n  springData = C:\\old\n");
  // Names that must survive. The match minds upper and lower case, needs the ".lua" ending and
  // does not go into subfolders, while the number is optional: ArchiveCache14.lua and
  // ArchiveCache.lua both go. This needs a file system that tells case apart, or the first two
  // names would be the deleted files themselves.
  const char* const kept[] = {"ArchiveCache14.LUA", "archivecache.lua", "ArchiveCache", "sub/ArchiveCache14.lua",
                              "Other.lua"};
  for (const fs::path& cache : {data / "cache", engineFolder / "cache"}) {
    test::WriteFile(cache / "ArchiveCache14.lua", "x");
    test::WriteFile(cache / "ArchiveCache.lua", "x");
    for (const char* name : kept) test::WriteFile(cache / name, "x");
  }
  EngineLaunchResult result = launcher.Launch(battle, database, settings, script);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_TRUE(result.process.WaitFor(test_time::ScaledSeconds(30)));
  // The data folder comes first, then the engine's own folder, both in Windows form and parted by
  // a semicolon.
  const std::string value = ToWindowsPath(data) + ";" + ToWindowsPath(engineFolder);
  EXPECT_EQ(test::ReadFile(engineFolder / "springsettings.cfg"), "XResolution=1024\nSpringData=" + value + "\n");
  for (const fs::path& cache : {data / "cache", engineFolder / "cache"}) {
    EXPECT_FALSE(fs::exists(cache / "ArchiveCache14.lua"));
    EXPECT_FALSE(fs::exists(cache / "ArchiveCache.lua"));
    for (const char* name : kept) EXPECT_TRUE(fs::exists(cache / name)) << cache / name;
  }
  EXPECT_NE(result.message.find(" data " + ToWindowsPath(data)), std::string::npos) << result.message;
  // The two variables carry the Windows form as well, so the stub's report differs from the plain
  // path seen in the Linux test.
  EXPECT_NE(test::ReadFile(dir.path() / "work" / "engine.log")
                .find("data: " + ToWindowsPath(data) + " | " + ToWindowsPath(data) + "\n"),
            std::string::npos);

  // A file without the setting gains it at the end; a missing one is made.
  test::WriteFile(engineFolder / "springsettings.cfg", "XResolution=1024\n");
  // The settings file is read without waiting for the engine, so the launch must have written it
  // before it returns.
  ASSERT_TRUE(launcher.Launch(battle, database, settings, script).ok);
  EXPECT_EQ(test::ReadFile(engineFolder / "springsettings.cfg"), "XResolution=1024\nSpringData=" + value + "\n");
  fs::remove(engineFolder / "springsettings.cfg");
  ASSERT_TRUE(launcher.Launch(battle, database, settings, script).ok);
  EXPECT_EQ(test::ReadFile(engineFolder / "springsettings.cfg"), "SpringData=" + value + "\n");
}

TEST_F(EngineLauncherTest, WindowsConventionsWriteNothingBesideAnEngineOutsideTheUsersFolders) {
  SetWindowsPlatform(true);
  const fs::path programs = dir.path() / "programs" / "Engine";
  const fs::path engine = MakeExecutable(programs / "spring.exe");
  // The database stays empty, so the engine is reached through the setting alone. Its folder lies
  // beside the data folder, not in it.
  settings.engine_executable = engine.string();
  test::WriteFile(programs / "cache" / "ArchiveCache14.lua", "x");
  test::WriteFile(dir.path() / "data" / "cache" / "ArchiveCache14.lua", "x");
  EngineLaunchResult result = launcher.Launch(battle, database, settings, script);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_TRUE(result.process.WaitFor(test_time::ScaledSeconds(30)));
  EXPECT_FALSE(fs::exists(programs / "springsettings.cfg"));
  EXPECT_TRUE(fs::exists(programs / "cache" / "ArchiveCache14.lua"));
  // The user's own cache is still cleared; what is left alone is the engine's folder, with its
  // cache and without a new settings file.
  EXPECT_FALSE(fs::exists(dir.path() / "data" / "cache" / "ArchiveCache14.lua"));
}

// The account password the lobby read from its environment never reaches the
// engine: its environment, as /proc shows it, holds the data folder but no
// credential.
TEST_F(EngineLauncherTest, TheEnginesEnvironmentHoldsNoCredential) {
  const fs::path seen = dir.path() / "environ";
  // "$$" is the shell's own process id, so the file shows the environment this process was started
  // with. Its entries end in zero bytes, which tr turns into line breaks to make the text
  // searchable.
  const fs::path engine = MakeExecutable(dir.path() / "engines" / "105.1.1-2511" / "spring",
                                         "#!/bin/sh\ntr '\\000' '\\n' < /proc/$$/environ > '" + seen.string() + "'\n");
  database.engines = {Engine("105.1.1-2511", engine, EnginePlatformLinux)};
  // Set in our own environment, from which a child would inherit it unless the launcher takes it
  // out.
  env.Set("PALVESTRINE_PASSWORD", "hunter2");
  EngineLaunchResult result = launcher.Launch(battle, database, settings, script);
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_TRUE(result.process.WaitFor(30));
  const std::string environment = test::ReadFile(seen);
  // Proves that an environment was captured at all; with an empty file the two checks below would
  // pass without meaning anything.
  EXPECT_THAT(environment, ::testing::HasSubstr("SPRING_DATADIR="));
  EXPECT_THAT(environment, ::testing::Not(::testing::HasSubstr("PALVESTRINE_PASSWORD")));
  // The value is looked for as well as the name, so passing it on under another name would fail
  // too.
  EXPECT_THAT(environment, ::testing::Not(::testing::HasSubstr("hunter2")));
}
