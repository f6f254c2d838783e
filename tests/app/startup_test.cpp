/*
 * Checks what start-up settles before the main loop: where the program root lies, which folders
 * and window size are used, and how a start without a usable display ends. The folder tests call
 * the functions in this process, so they first change the working directory or the environment and
 * have it put back afterwards. The Program tests instead start the binaries named by MARVOLUND_BIN
 * and MARVOLUND_PATHS_TOOL in a temporary home. They judge each run by its exit code, its output
 * and the logs and settings files it leaves or does not leave.
 */
#include "app/startup.h"
#include "framework/core/environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/paths.h"
#include "framework/core/program_root.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

// The one session log in `logs`.
fs::path SessionLog(const fs::path& logs) {
  // Stays empty when no name fits, which callers test before they read the file. The whole name
  // must match, so infolog.txt in the same folder is passed over. A missing folder makes the
  // iterator throw.
  fs::path found;
  for (const auto& e : fs::directory_iterator(logs))
    if (std::regex_match(e.path().filename().string(), std::regex(R"(ostrel-\d{8}-\d{6}\.log)"))) found = e.path();
  return found;
}

// The working directory belongs to the whole process, so a test that moves it must put it back for
// the tests that follow. Declared after the TempDir, the guard is destroyed first, and the process
// has left the temporary folder before that object goes.
class CwdGuard {
 public:
  CwdGuard() : old_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(old_); }

 private:
  fs::path old_;
};

}  // namespace

TEST(ProgramRoot, NearestFolderWithAssetsElseTheCurrentFolder) {
  // The search climbs through parent folders, so an assets folder above the temporary one would be
  // found and spoil the fallback cases below.
  test::TempDir dir(test::OutsideTheCheckout());
  CwdGuard cwd;
  const fs::path top = dir.path() / "install";
  fs::create_directories(top / "assets");
  fs::create_directories(top / "bin" / "x86_64");
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(top / "bin" / "x86_64" / "marvolund") << "";
  fs::current_path(dir.path() / "elsewhere");

  // Neither bin/x86_64 nor bin holds assets, so the climb ends at install.
  EXPECT_EQ(FindProgramRoot((top / "bin" / "x86_64" / "marvolund").string()), top.string()) << "two folders below";
  // The named file was never created: only the folder it would lie in counts.
  EXPECT_EQ(FindProgramRoot((top / "marvolund-missing").string()), top.string()) << "beside assets";
  // Seen from elsewhere, the path leads into install, and the result comes back absolute with no
  // ".." left in it.
  EXPECT_EQ(FindProgramRoot("../install/bin/x86_64/marvolund"), top.string()) << "relative to the current folder";
  // No "assets" anywhere above: the normalised current folder.
  EXPECT_EQ(FindProgramRoot((dir.path() / "elsewhere" / "prog").string()), (dir.path() / "elsewhere").string());
  EXPECT_EQ(FindProgramRoot(""), (dir.path() / "elsewhere").string());
}

TEST(ProgramRoot, TheProgramFileComesFromTheSystemNotArgv) {
  // A bare name holds no folder, so the absolute path expected below cannot have been built from
  // argv[0]. The file name checked is that of this test's own executable, so renaming the test
  // target means changing it here.
  const char* argv[] = {"no-folder-here", nullptr};
  const std::string file = ProgramFile(1, argv);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front(), '/');
  EXPECT_EQ(fs::path(file).filename(), "app_startup_test");
}

TEST(Startup, FoldersAndFixedWindowSize) {
  test::TempDir dir;
  test::ScopedEnv env;
  // The data home decides where the local tree goes. The four variables after it are unset so that
  // values inherited from the calling shell cannot move a folder or file away from it.
  env.Set("XDG_DATA_HOME", (dir.path() / "data").string());
  env.Unset("OSTREL_LOGS_DIR");
  env.Unset("OSTREL_RUNTIME_DIR");
  env.Unset("OSTREL_INFO_LOG_FILE");
  env.Unset("OSTREL_WINDOW_STATE_FILE");
  const char* argv[] = {"marvolund", "--window-size", "800x600", "--gfxpreset", "4k", nullptr};
  SetUpFolders(5, argv);
  const fs::path local = dir.path() / "data" / "Marvolund";
  EXPECT_EQ(Paths::GetRuntimeDir(), local.string());
  EXPECT_EQ(Paths::GetLogsDir(), (local / "logs").string());
  // Zeros that the call must overwrite, so a size that was never filled in cannot pass.
  int w = 0;
  int h = 0;
  Paths::GetWindowSize(w, h);
  EXPECT_EQ(w, 1600) << "the option does not reach the first window";
  EXPECT_EQ(h, 900);
  EXPECT_EQ(Paths::GetGfxPresetName(), "1600x900");
  EXPECT_TRUE(fs::is_directory(local / "state"));
  EXPECT_FALSE(fs::exists(local / "cache")) << "the program does not create the whole tree";
}

TEST(Program, WithoutADisplayStartUpFailsWithExitCode1AndSavesNothing) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path config = dir.path() / "config";
  // SDL knows no driver of this name, so its initialisation fails on machines with a display too.
  // The bad window size is there to show that it costs only a warning: the run gets past it to the
  // SDL error.
  const auto result =
      test::RunProcess(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund", "--window-size", "abc"},
                       {"HOME=" + (dir.path() / "home").string(), "XDG_DATA_HOME=" + data.string(),
                        "XDG_CONFIG_HOME=" + config.string(), "PATH=/usr/bin:/bin", "SDL_VIDEODRIVER=no-such-driver"},
                       dir.path().string());
  EXPECT_EQ(result.exitCode, 1) << result.output;
  const fs::path logs = data / "Marvolund" / "logs";
  const fs::path session = SessionLog(logs);
  ASSERT_FALSE(session.empty()) << result.output;

  const auto lines = test::ReadLines(session);
  ASSERT_GE(lines.size(), 4u);
  // Seconds with three decimals, padded on the left, then the frame, level and category, as in "[
  // 0.012] [F0] [Info] [Engine] Core constructed". The frame must be F0 on every line, since no
  // frame is drawn in a failed start.
  const std::regex shape(R"(\[ *\d+\.\d{3}\] \[F0\] \[(Info|Warning|Error)\] \[\w+\] .*)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_THAT(lines[0], HasSubstr("[Info] [Engine] Core constructed"));
  const std::string all = test::ReadFile(session);
  EXPECT_THAT(all, HasSubstr("[Warning] [Engine] (WW) Paths::Init() ignored window size 'abc'"));
  EXPECT_THAT(all, HasSubstr("[Error] [Engine] <Error> SDL_Init failed"));
  EXPECT_THAT(all, HasSubstr("[Error] [Engine] <Error> Marvolund Core.Init()"));
  // The core is destroyed in the normal way even though its initialisation failed.
  EXPECT_THAT(all, HasSubstr("Core.~Core()"));

  const std::string info = test::ReadFile(logs / "infolog.txt");
  // The info log stamps its lines with nine decimals, where the session log has three.
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(^\[ *\d+\.\d{9}\] Info log opened: )"))) << info;
  EXPECT_THAT(info, HasSubstr("] Core.Core()\n"));
  EXPECT_THAT(info, HasSubstr("] <Error> Marvolund Core.Init()\n"));
  EXPECT_THAT(info, testing::Not(HasSubstr("Core.MainLoop()")));
  // A failed start writes neither the application's settings nor the window layout.
  EXPECT_FALSE(fs::exists(config / "Marvolund" / "marvolund.ini"));
  EXPECT_FALSE(fs::exists(data / "Marvolund" / "state" / "window-state.json"));
}

// The variable that the program sets for a tool it starts through a copy
// of itself is obeyed only in such a start: set by a user or a script
// (malformed, naming a program, or asking for a guard) it is dropped and the
// program runs as itself, and its group (here its launcher's) is left
// alone.
TEST(Program, AToolStartVariableSetFromOutsideIsDropped) {
  test::TempDir dir;
  // The launching shell: the variable's "@PID@" becomes its own id (the
  // program's parent), and it says how the program ended.
  const fs::path launcher = dir.path() / "launcher";
  // The shell runs the program as a child and does not exec it, so "$$" really is the program's
  // parent and the last echo can report its status. After the shift, "$@" is the program with its
  // own arguments.
  test::WriteFile(launcher,
                  "#!/bin/sh\n"
                  "value=$(printf '%s' \"$1\" | sed \"s/@PID@/$$/g\")\n"
                  "shift\n"
                  "MARVOLUND_TOOL_START=\"$value\" \"$@\"\n"
                  "echo \"launcher: the program ended with $?\"\n");
  fs::permissions(launcher, fs::perms::owner_all);
  // With a launcher whose id is 4321, "d:@PID@:/bin/echo" reaches the program as
  // "d:4321:/bin/echo". A matching parent id must not be enough to have the value obeyed.
  const std::string values[] = {"x",
                                "g:",
                                "d:@PID@:/bin/echo",
                                "d:@PID@:1:/bin/echo",
                                "g:@PID@:/bin/true",
                                "g:@PID@:1:/bin/true",
                                "g:1:2:/bin/true"};
  for (size_t i = 0; i < std::size(values); ++i) {
    const std::string& value = values[i];
    SCOPED_TRACE(value);
    // A home for each value, so that SessionLog can find only the log of this run.
    const fs::path home = dir.path() / ("run" + std::to_string(i));
    fs::create_directories(home);
    platform::ChildOptions options = test::ProgramOptions(
        launcher.string(), {launcher.string(), value, EnvironmentValueOr("MARVOLUND_BIN", ""), "--window-size", "abc"},
        {"HOME=" + (home / "home").string(), "XDG_DATA_HOME=" + (home / "data").string(),
         "XDG_CONFIG_HOME=" + (home / "config").string(), "PATH=/usr/bin:/bin", "SDL_VIDEODRIVER=no-such-driver"},
        home.string());
    options.captureOutput = true;
    // A group of its own, as a shell's job: the one a guard would end.
    options.ownProcessGroup = true;
    platform::ChildProcess child;
    test::StartChild(child, options);
    // Output is drained before the wait for the exit, because a child blocked on a full pipe would
    // never end.
    std::string output;
    while (child.OutputOpen() && child.WaitForOutput(test_time::ScaledSeconds(120))) output += child.ReadOutput();
    ASSERT_TRUE(child.WaitFor(test_time::ScaledSeconds(60))) << output;
    // The 0 is the status of the launcher's final echo. The launcher shares the program's process
    // group, so a signal to that group would have ended it before it got there.
    EXPECT_EQ(test::ExitCodeOf(child.Poll()), 0) << "the launcher was killed\n" << output;
    EXPECT_THAT(output, HasSubstr("launcher: the program ended with 1"));
    const fs::path logs = home / "data" / "Marvolund" / "logs";
    // Must come before SessionLog, which throws on a folder that does not exist.
    ASSERT_TRUE(fs::is_directory(logs)) << "the program did not run as itself\n" << output;
    const fs::path session = SessionLog(logs);
    ASSERT_FALSE(session.empty()) << output;
    EXPECT_THAT(test::ReadFile(session), HasSubstr("[Error] [Engine] <Error> SDL_Init failed"));
  }
}

// Neither X nor Wayland and no driver chosen, or a display named whose server
// cannot be reached: SDL's offscreen fallback would run unseen for ever, so
// the start fails at once with a plain message.
TEST(Program, WithoutAReachableDisplayTheStartFailsAndSaysSo) {
  struct Case {
    std::string display;
    std::string said;
    // Only the start of the logged message, enough to tell the two failures apart.
    std::string logged;
  };
  const Case cases[] = {
      {"", "no display found", "[Error] [Engine] <Error> no display found"},
      // No server answers on display 97 of this machine.
      {":97", "cannot open the display :97", "[Error] [Engine] <Error> cannot open the display :97 (SDL fell back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DISPLAY=" + c.display);
    test::TempDir dir;
    const fs::path data = dir.path() / "data";
    // The time limit turns a start that runs on unseen into a failed test.
    const auto result = test::RunProcess(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund"},
                                         {"HOME=" + (dir.path() / "home").string(), "XDG_DATA_HOME=" + data.string(),
                                          "XDG_CONFIG_HOME=" + (dir.path() / "config").string(), "PATH=/usr/bin:/bin",
                                          "DISPLAY=" + c.display, "SDL_AUDIODRIVER=dummy"},
                                         dir.path().string(), std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_THAT(result.output, HasSubstr(c.said));
    const std::string all = test::ReadFile(SessionLog(data / "Marvolund" / "logs"));
    EXPECT_THAT(all, HasSubstr(c.logged));
    // The refusal is the program's own and is not reported as an SDL initialisation error.
    EXPECT_THAT(all, testing::Not(HasSubstr("SDL_Init failed")));
  }
}

TEST(Program, TheRootIsFoundFromTheProgramsOwnFile) {
  test::TempDir dir(test::OutsideTheCheckout());
  const fs::path top = dir.path() / "install";
  const fs::path plain = dir.path() / "plain";
  fs::create_directories(top / "bin");
  fs::create_directories(top / "assets");
  fs::create_directories(plain / "bin");
  fs::create_directories(dir.path() / "work");
  // Each tree gets a real copy, because the root is looked for from the place of the running file.
  fs::copy_file(EnvironmentValueOr("MARVOLUND_PATHS_TOOL", ""), top / "bin" / "marvolund-paths");
  fs::copy_file(EnvironmentValueOr("MARVOLUND_PATHS_TOOL", ""), plain / "bin" / "marvolund-paths");
  const fs::path work = dir.path() / "work";
  // The label for messages, the file to run, the argv[0] it is given, its working directory, its
  // PATH and the root it should report.
  const struct {
    const char* how;
    fs::path program;
    std::string argv0;
    fs::path cwd;
    std::string path;
    fs::path root;
  } cases[] = {
      {"absolute path", top / "bin" / "marvolund-paths", (top / "bin" / "marvolund-paths").string(), work,
       "/usr/bin:/bin", top},
      {"relative path", top / "bin" / "marvolund-paths", "./bin/marvolund-paths", top, "/usr/bin:/bin", top},
      // A shell gives a program found through PATH its bare name: argv[0] has no folder.
      {"through PATH", top / "bin" / "marvolund-paths", "marvolund-paths", work,
       (top / "bin").string() + ":/usr/bin:/bin", top},
      {"no assets anywhere", plain / "bin" / "marvolund-paths", "marvolund-paths", work,
       (plain / "bin").string() + ":/usr/bin:/bin", work},
  };
  for (const auto& c : cases) {
    const auto result = test::RunProcess(
        c.program.string(), {c.argv0, "--logs-dir", "mylogs"},
        {"HOME=" + (dir.path() / "home").string(), "XDG_DATA_HOME=" + (dir.path() / "data").string(), "PATH=" + c.path},
        c.cwd.string());
    ASSERT_EQ(result.exitCode, 0) << c.how << "\n" << result.output;
    // The value printed after a label at the start of a line. A label that is absent gives
    // "<missing>", so the comparison fails with a readable text. The name goes into the pattern
    // unescaped and must hold no regex characters.
    auto row = [&](const std::string& name) {
      std::smatch m;
      const std::regex line("(^|\n)" + name + " +([^\n]*)");
      return std::regex_search(result.output, m, line) ? m[2].str() : std::string("<missing>");
    };
    EXPECT_EQ(row("project root"), c.root.string()) << c.how;
    EXPECT_EQ(row("assets"), (c.root / "assets").string()) << c.how;
    EXPECT_EQ(row("runtime"), (dir.path() / "data" / "Marvolund").string()) << c.how;
    // A relative --logs-dir counts from the working directory and not from the root: in the PATH
    // case it is work/mylogs, while the root is install.
    EXPECT_EQ(row("logs"), (c.cwd / "mylogs").string()) << c.how;
    EXPECT_EQ(row("window size"), "1600x900") << c.how;
  }
}
