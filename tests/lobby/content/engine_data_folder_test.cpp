// The engine's data folder, Windows forms of paths and the SpringData line.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/engine_data_folder.h"
#include "lobby/content/spring_settings_file.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "platform/user_account.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace palvestrine;

namespace {

// Each test starts with the six variables that can steer the folder rules unset, so a test sees
// just what it sets itself. The Windows switch is set through a free function, not through this
// object, so it would outlast the test; TearDown turns it off again even when an assertion has
// ended the test early.
class EngineDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"LOCALAPPDATA", "USERPROFILE", "USERNAME", "USER", "WINEPREFIX", "HOME"}) env_.Unset(name);
  }
  void TearDown() override { SetWindowsPlatform(false); }
  test::ScopedEnv env_;
};

// One row: the variables to set, all others of the fixture's list being unset, and the folder
// expected from them.
struct WindowsCase {
  std::vector<std::pair<const char*, const char*>> env;
  fs::path expected;
};

}  // namespace

TEST_F(EngineDataFolder, WindowsConventionsTakeTheFirstRuleThatApplies) {
  const fs::path wineTail = fs::path("AppData") / "Local" / "Spring";
  // The rows go down the order of the rules: LOCALAPPDATA, then USERPROFILE, then a Wine prefix
  // (WINEPREFIX, else .wine in HOME), then the temporary folder. Inside a prefix USERNAME wins
  // over USER, so the fourth row ends in users/bob and not users/alice; with neither set, the
  // fixed name quopel is used.
  const WindowsCase cases[] = {
      {{{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}, {"USERPROFILE", "C:\\Users\\a"}},
       fs::path("C:\\Users\\a\\AppData\\Local") / "Spring"},
      // An empty variable does not count.
      {{{"LOCALAPPDATA", ""}, {"USERPROFILE", "/profile"}}, fs::path("/profile/Documents/My Games/Spring")},
      {{{"USER", "alice"}, {"WINEPREFIX", "/prefix"}, {"HOME", "/home/alice"}},
       fs::path("/prefix/drive_c/users/alice") / wineTail},
      {{{"USERNAME", "bob"}, {"USER", "alice"}, {"HOME", "/home/alice"}},
       fs::path("/home/alice/.wine/drive_c/users/bob") / wineTail},
      {{{"WINEPREFIX", "/prefix"}}, fs::path("/prefix/drive_c/users/quopel") / wineTail},
      {{}, fs::temp_directory_path() / "Spring"},
  };
  SetWindowsPlatform(true);
  for (const WindowsCase& c : cases) {
    // Declared inside the loop so that one row's variables are gone before the next. A
    // LOCALAPPDATA left over from the first row would decide the later ones too.
    test::ScopedEnv local;
    for (const auto& [name, value] : c.env) local.Set(name, value);
    EXPECT_EQ(DefaultSpringDataDirectory(), c.expected) << c.expected;
  }
}

TEST_F(EngineDataFolder, LinuxUsesTheHomeSpringFolderAndTheAccountHomeWithoutHome) {
  // LOCALAPPDATA is set as a decoy: with the Windows switch off it must not count.
  env_.Set("HOME", "/home/alice").Set("LOCALAPPDATA", "/ignored");
  EXPECT_EQ(DefaultSpringDataDirectory(), fs::path("/home/alice/.spring"));
  // An empty HOME counts as none. Taken literally it would give the relative path ".spring", which
  // the last check of this test rules out.
  env_.Set("HOME", "");
  const fs::path accountHome = platform::AccountHomeDirectory();
  ASSERT_FALSE(accountHome.empty());
  EXPECT_EQ(DefaultSpringDataDirectory(), accountHome / ".spring");
  EXPECT_TRUE(DefaultSpringDataDirectory().is_absolute());
}

TEST_F(EngineDataFolder, TheEngineFolderIsTheFirstContentFolderElseTheDefault) {
  env_.Set("HOME", "/home/alice");
  Settings settings;
  EXPECT_EQ(EngineUserDataDirectory(settings), fs::path("/home/alice/.spring"));
  settings.content_paths = {"/data/spring", "/data/other"};
  EXPECT_EQ(EngineUserDataDirectory(settings), fs::path("/data/spring"));
  // The switch changes the default alone. A configured folder still wins over LOCALAPPDATA, and
  // clearing the list brings out /local/Spring.
  SetWindowsPlatform(true);
  env_.Set("LOCALAPPDATA", "/local");
  EXPECT_EQ(EngineUserDataDirectory(settings), fs::path("/data/spring"));
  settings.content_paths.clear();
  EXPECT_EQ(EngineUserDataDirectory(settings), fs::path("/local/Spring"));
}

TEST_F(EngineDataFolder, WindowsFormOfPaths) {
  test::TempDir temp;
  const fs::path prefix = temp.path() / "prefix";
  fs::create_directories(prefix / "drive_c");
  // Both the folder and the link to it exist on disk, so that a prefix given through the link can
  // be matched with a path given without it.
  fs::create_directory_symlink(prefix, temp.path() / "prefix-link");

  env_.Set("HOME", "/home/user");
  EXPECT_EQ(ToWindowsPath("D:/Games/Spring"), "D:\\Games\\Spring");
  EXPECT_EQ(ToWindowsPath("c:\\already"), "c:\\already");
  EXPECT_EQ(ToWindowsPath("/home/user/.wine/drive_c/Games"), "C:\\Games");
  EXPECT_EQ(ToWindowsPath("/home/user/.wine/drive_d/x/y"), "D:\\x\\y");
  // The drive's root keeps its backslash, since a bare "C:" means the current folder of that drive
  // on Windows.
  EXPECT_EQ(ToWindowsPath("/home/user/.wine/drive_c"), "C:\\");
  // One letter must be all that follows "drive_". With drive_cx the path belongs to no drive
  // folder and gets the Z: form, which holds the whole Unix path.
  EXPECT_EQ(ToWindowsPath("/home/user/.wine/drive_cx/Games"), "Z:\\home\\user\\.wine\\drive_cx\\Games");
  EXPECT_EQ(ToWindowsPath("/srv/spring"), "Z:\\srv\\spring");
  EXPECT_EQ(ToWindowsPath("/srv/./spring/../spring"), "Z:\\srv\\spring");

  // WINEPREFIX wins over HOME, also when written through a link or with a
  // trailing slash.
  env_.Set("WINEPREFIX", (temp.path() / "prefix-link").string() + "/");
  EXPECT_EQ(ToWindowsPath(prefix / "drive_c" / "Spring"), "C:\\Spring");
  // The same path gave C:\Games above. With WINEPREFIX set, the .wine folder in HOME is no prefix
  // any more.
  EXPECT_EQ(ToWindowsPath("/home/user/.wine/drive_c/Games"), "Z:\\home\\user\\.wine\\drive_c\\Games");
  // The prefix comes back as written, link and slash included; the matching above has to see
  // through them by itself.
  EXPECT_EQ(WinePrefixDirectory(), fs::path((temp.path() / "prefix-link").string() + "/"));
  env_.Unset("WINEPREFIX");
  EXPECT_EQ(WinePrefixDirectory(), fs::path("/home/user/.wine"));
  env_.Unset("HOME");
  EXPECT_EQ(WinePrefixDirectory(), fs::path(".wine"));
}

TEST_F(EngineDataFolder, SpringDataLineIsReplacedOrAppendedAndOtherLinesStay) {
  test::TempDir temp;
  const fs::path cfg = temp.path() / "springsettings.cfg";
  std::string error;

  // The second line differs in case and spacing and the third has no "=", yet both count as the
  // setting. Each is replaced where it stands, so the new line appears twice.
  test::WriteFile(cfg, "XResolution=1024\n  springdata = C:\\old\nSPRINGDATA\nYResolution=768\n");
  ASSERT_TRUE(WriteSpringDataSetting(cfg, "C:\\new;C:\\engine", &error)) << error;
  EXPECT_THAT(test::ReadLines(cfg), ElementsAre("XResolution=1024", "SpringData=C:\\new;C:\\engine",
                                                "SpringData=C:\\new;C:\\engine", "YResolution=768"));

  // SpringDataDir merely begins like the setting, so it stays and the new line goes to the end.
  test::WriteFile(cfg, "XResolution=1024\nSpringDataDir=keep\n");
  ASSERT_TRUE(WriteSpringDataSetting(cfg, "V", &error));
  EXPECT_THAT(test::ReadLines(cfg), ElementsAre("XResolution=1024", "SpringDataDir=keep", "SpringData=V"));

  // Neither the file nor its folder exists yet; the call makes both.
  const fs::path fresh = temp.path() / "engine" / "springsettings.cfg";
  ASSERT_TRUE(WriteSpringDataSetting(fresh, "V", &error));
  EXPECT_EQ(test::ReadFile(fresh), "SpringData=V\n");

  // A regular file where the folder should be: reported, nothing written.
  test::WriteFile(temp.path() / "blocked", "file");
  EXPECT_FALSE(WriteSpringDataSetting(temp.path() / "blocked" / "springsettings.cfg", "V", &error));
  EXPECT_THAT(error, HasSubstr("blocked"));
  EXPECT_EQ(test::ReadFile(temp.path() / "blocked"), "file");
}

// A FIFO (a plain open would wait for a writer) or a folder at the file's
// name: reported and left as it is.
TEST_F(EngineDataFolder, ASpringSettingsFileThatCannotBeReadIsNotWrittenOver) {
  test::TempDir temp;
  const fs::path fifo = temp.path() / "fifo" / "springsettings.cfg";
  fs::create_directories(fifo.parent_path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = temp.path() / "folder" / "springsettings.cfg";
  // This makes springsettings.cfg itself a folder, and not an empty one.
  fs::create_directories(folder / "inside");
  for (const fs::path& cfg : {fifo, folder}) {
    std::string error;
    EXPECT_FALSE(WriteSpringDataSetting(cfg, "V", &error));
    EXPECT_THAT(error, HasSubstr("not a regular file"));
    // Writing a new file and renaming it over the FIFO would leave a regular file here, so this
    // check catches a replacement as well as a write.
    EXPECT_NE(fs::status(cfg).type(), fs::file_type::regular);
  }
}
