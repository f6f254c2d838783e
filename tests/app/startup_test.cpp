#include "app/startup.h"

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

namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The one session log in `logs`.
fs::path SessionLog(const fs::path& logs) {
  fs::path found;
  for (const auto& e : fs::directory_iterator(logs))
    if (std::regex_match(e.path().filename().string(), std::regex(R"(ostrel-\d{8}-\d{6}\.log)"))) found = e.path();
  return found;
}

class CwdGuard {
 public:
  CwdGuard() : old_(fs::current_path()) {}
  ~CwdGuard() { fs::current_path(old_); }

 private:
  fs::path old_;
};

}  // namespace

TEST(ProgramRoot, NearestFolderWithAssetsElseTheCurrentFolder) {
  test::TempDir dir;
  CwdGuard cwd;
  const fs::path top = dir.path() / "install";
  fs::create_directories(top / "assets");
  fs::create_directories(top / "bin" / "x86_64");
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(top / "bin" / "x86_64" / "marvolund") << "";
  fs::current_path(dir.path() / "elsewhere");

  EXPECT_EQ(FindProgramRoot((top / "bin" / "x86_64" / "marvolund").string()), top.string()) << "two folders below";
  EXPECT_EQ(FindProgramRoot((top / "marvolund-missing").string()), top.string()) << "beside assets";
  EXPECT_EQ(FindProgramRoot("../install/bin/x86_64/marvolund"), top.string()) << "relative to the current folder";
  // No "assets" anywhere above: the normalised current folder.
  EXPECT_EQ(FindProgramRoot((dir.path() / "elsewhere" / "prog").string()), (dir.path() / "elsewhere").string());
  EXPECT_EQ(FindProgramRoot(""), (dir.path() / "elsewhere").string());
}

TEST(ProgramRoot, TheProgramFileComesFromTheSystemNotArgv) {
  const char* argv[] = {"no-folder-here", nullptr};
  const std::string file = ProgramFile(1, argv);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file.front(), '/');
  EXPECT_EQ(fs::path(file).filename(), "app_startup_test");
}

TEST(Startup, FoldersAndFixedWindowSize) {
  test::TempDir dir;
  test::ScopedEnv env;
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
  int w = 0;
  int h = 0;
  Paths::GetWindowSize(w, h);
  EXPECT_EQ(w, 1600) << "the option does not reach the first window";
  EXPECT_EQ(h, 900);
  EXPECT_EQ(Paths::GetGfxPresetName(), "1600x900");
  EXPECT_TRUE(fs::is_directory(local / "state"));
  EXPECT_FALSE(fs::exists(local / "cache")) << "the program does not create the whole tree";
}

TEST(Program, StartsSetsUpItsLogsAndEndsCleanly) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  const auto result = test::RunProcess(
      Env("MARVOLUND_BIN"), {"marvolund", "--window-size", "abc"},
      {"HOME=" + (dir.path() / "home").string(), "XDG_DATA_HOME=" + data.string(), "PATH=/usr/bin:/bin"},
      dir.path().string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const fs::path logs = data / "Marvolund" / "logs";
  const fs::path session = SessionLog(logs);
  ASSERT_FALSE(session.empty()) << result.output;
  EXPECT_THAT(result.output, HasSubstr(session.string()));

  const auto lines = test::ReadLines(session);
  ASSERT_GE(lines.size(), 4u);
  const std::regex shape(R"(\[ *\d+\.\d{3}\] \[F0\] \[(Info|Warning|Error)\] \[\w+\] .*)");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  EXPECT_THAT(lines[0], HasSubstr("[Info] [Engine] Core constructed"));
  const std::string all = test::ReadFile(session);
  EXPECT_THAT(all, HasSubstr("[Warning] [Engine] (WW) Paths::Init() ignored window size 'abc'"));
  EXPECT_THAT(all, HasSubstr("Core.~Core()"));

  const std::string info = test::ReadFile(logs / "infolog.txt");
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(^\[ *\d+\.\d{9}\] Info log opened: )"))) << info;
  EXPECT_THAT(info, HasSubstr("] Core.Core()\n"));
  EXPECT_TRUE(fs::is_directory(data / "Marvolund" / "state"));
}

TEST(Program, PathsToolStartedThroughPathFindsItsInstallFolder) {
  test::TempDir dir;
  const fs::path top = dir.path() / "install";
  fs::create_directories(top / "bin");
  fs::create_directories(top / "assets");
  fs::create_directories(dir.path() / "work");
  fs::copy_file(Env("MARVOLUND_PATHS_TOOL"), top / "bin" / "marvolund-paths");
  const fs::path data = dir.path() / "data";
  // Started by bare name, as a shell does for a program found through PATH.
  const auto result = test::RunProcess(
      (top / "bin" / "marvolund-paths").string(), {"marvolund-paths", "--logs-dir", "mylogs"},
      {"HOME=" + (dir.path() / "home").string(), "XDG_DATA_HOME=" + data.string(),
       "PATH=" + (top / "bin").string() + ":/usr/bin:/bin"},
      (dir.path() / "work").string());
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto row = [&](const std::string& name) {
    std::smatch m;
    const std::regex line("(^|\n)" + name + " +([^\n]*)");
    return std::regex_search(result.output, m, line) ? m[2].str() : std::string("<missing>");
  };
  EXPECT_EQ(row("project root"), top.string()) << result.output;
  EXPECT_EQ(row("assets"), (top / "assets").string());
  EXPECT_EQ(row("runtime"), (data / "Marvolund").string());
  EXPECT_EQ(row("logs"), (dir.path() / "work" / "mylogs").string());
  EXPECT_EQ(row("info log file"), (dir.path() / "work" / "mylogs" / "infolog.txt").string());
  EXPECT_EQ(row("window size"), "1600x900");
  EXPECT_EQ(row("data"), (dir.path() / "home" / ".local" / "share" / "ostrel").string());
  const fs::path session = SessionLog(dir.path() / "work" / "mylogs");
  ASSERT_FALSE(session.empty());
  EXPECT_EQ(row("session log file"), session.string());
}

TEST(Program, RunsOnWhenItsLogsFolderCannotBeMade) {
  test::TempDir dir;
  std::ofstream(dir.path() / "blocker") << "x";
  const auto result = test::RunProcess(
      Env("MARVOLUND_BIN"), {"marvolund"},
      {"HOME=" + (dir.path() / "home").string(), "OSTREL_LOGS_DIR=" + (dir.path() / "blocker" / "logs").string()},
      dir.path().string());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(result.output, HasSubstr((dir.path() / "blocker" / "logs").string()));
  EXPECT_EQ(test::ReadFile(dir.path() / "blocker"), "x");
}
