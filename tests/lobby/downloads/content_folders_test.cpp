// Where downloads are installed, the usual engine folders and command-line
// path forms, in Linux and Windows modes.
#include "lobby/downloads/content_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/session/windows_conventions.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

// Each test starts with no home, user, Wine or program folder variables and sets only those it
// needs, so the expected paths do not depend on the account running it.
class ContentFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "APPDATA", "USERNAME", "USER", "WINEPREFIX", "HOME",
                             "PROGRAMFILES", "PROGRAMFILES(X86)"})
      env_.Unset(name);
  }
  // The platform mode outlives a test: WriteDirectory ends on a Windows row, and without this
  // reset the next test's Linux checks would run in Windows mode.
  void TearDown() override { SetWindowsPlatform(false); }
  test::ScopedEnv env_;
};

TEST_F(ContentFolders, WriteDirectory) {
  Settings settings;
  // An empty USERPROFILE counts as unset, so LOCALAPPDATA is the base, with AppData/Local/Spring
  // still appended to it. With no base variable at all the path is relative to ".".
  struct Row {
    bool windows;
    std::vector<std::pair<const char*, const char*>> env;
    fs::path expected;
  } rows[] = {
      {false, {{"HOME", "/home/u"}}, "/home/u/.config/spring"},
      {false, {}, "./.config/spring"},
      {true, {{"USERPROFILE", ""}, {"LOCALAPPDATA", "/w/local"}}, "/w/local/AppData/Local/Spring"},
      {true, {{"WINEPREFIX", "/pfx"}}, "/pfx/drive_c/users/quopel/AppData/Local/Spring"},
      {true, {}, "./AppData/Local/Spring"},
  };
  for (const Row& row : rows) {
    // Made anew for each row, so that HOME from the first row is gone when the second expects
    // "./.config/spring".
    test::ScopedEnv local;
    for (const auto& [name, value] : row.env) local.Set(name, value);
    SetWindowsPlatform(row.windows);
    EXPECT_EQ(SyncWriteDirectory(settings), row.expected) << row.expected;
  }
  // The first configured content path wins over the environment, even though it does not exist.
  settings.content_paths = {"/not/there", "/second"};
  EXPECT_EQ(SyncWriteDirectory(settings), fs::path("/not/there"));
}

TEST_F(ContentFolders, CandidateEngineDirectories) {
  env_.Set("HOME", "/h");
  EXPECT_EQ(CandidateEngineDirectories(),
            (std::vector<fs::path>{"/h/.spring/engine", "/h/.config/spring/engine", "/h/.local/share/spring/engine",
                                   "/h/.local/share/Recoil/engine"}));
  SetWindowsPlatform(true);
  env_.Set("USERPROFILE", "/u").Set("PROGRAMFILES", "/pf");
  const std::vector<fs::path> windows = CandidateEngineDirectories();
  // Stops the test here on a shorter list, since the indexes below reach 11.
  ASSERT_EQ(windows.size(), 12u);
  EXPECT_EQ(windows[0], fs::path("/u/AppData/Local/Spring/engine"));
  EXPECT_EQ(windows[3], fs::path("/u/AppData/Roaming/Recoil/engine"));
  EXPECT_EQ(windows[6], fs::path("/u/My Documents/My Games/Spring/engine"));
  EXPECT_EQ(windows[8], fs::path("/pf/Spring/engine"));
  EXPECT_EQ(windows[10], windows[8]);  // no PROGRAMFILES(X86): the same folders again
  EXPECT_EQ(windows[11], windows[9]);
  // LOCALAPPDATA takes precedence over the folder derived from USERPROFILE, and here it is used as
  // it stands: /la/Recoil/engine, with no AppData/Local between.
  env_.Set("LOCALAPPDATA", "/la").Set("PROGRAMFILES(X86)", "/x86");
  EXPECT_EQ(CandidateEngineDirectories()[1], fs::path("/la/Recoil/engine"));
  EXPECT_EQ(CandidateEngineDirectories()[11], fs::path("/x86/Recoil/engine"));
}

TEST_F(ContentFolders, PathsOnCommandLines) {
  // Whole path components are compared, with case: "/a/bc" starts with the text "/a/b" but is not
  // under it.
  EXPECT_TRUE(IsPathAtOrUnder("/a/b", "/a/b"));
  EXPECT_TRUE(IsPathAtOrUnder("/a/b/c", "/a/b"));
  EXPECT_FALSE(IsPathAtOrUnder("/a/bc", "/a/b"));
  EXPECT_FALSE(IsPathAtOrUnder("/A/b/c", "/a/b"));

  test::TempDir temp;
  env_.Set("WINEPREFIX", temp.path().string());
  fs::create_directories(temp.path() / "drive_c" / "Games");
  // In Windows mode drive_c and drive_d under the prefix become C: and D:, though drive_d is never
  // created; an absolute path outside the prefix goes to Z:. Drive and share paths stay unchanged.
  struct Row {
    bool windows;
    std::string in, out;
  } rows[] = {
      {false, "/opt/engine", "/opt/engine"},
      {false, "C:/x", "C:/x"},
      {true, "C:/Spring/x", "C:/Spring/x"},
      {true, "\\\\host\\share", "\\\\host\\share"},
      {true, (temp.path() / "drive_c" / "Games" / "e.7z").string(), "C:\\Games\\e.7z"},
      {true, (temp.path() / "drive_d" / "x").string(), "D:\\x"},
      {true, "/opt/engine", "Z:\\opt\\engine"},
      {true, "", ""},
  };
  for (const Row& row : rows) {
    SetWindowsPlatform(row.windows);
    EXPECT_EQ(CommandPathText(row.in), row.out) << row.in;
  }
}

}  // namespace
