/*
 * Checks how `Paths` settles each folder, file and window option from the command line, the
 * environment, the base folders and built-in defaults, in that order of precedence. The results
 * are held in static state, so the fixture sets the environment, current folder, creation switch
 * and base folders before each of its tests. A test then calls the fixture's `Init` with its
 * options and reads the getters; a further `Init` works everything out anew. The last two tests
 * use the path helpers without the fixture.
 */
#include "framework/core/paths.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// Variables the fixture clears, so that settings in the developer's shell can't change the
// results. A new variable read by `Paths` belongs here too.
const char* const kOstrelVars[] = {"OSTREL_PROJECT_ROOT",       "OSTREL_ASSETS_DIR",     "OSTREL_RUNTIME_DIR",
                                   "OSTREL_LOGS_DIR",           "OSTREL_VIDEO_FILE",     "OSTREL_OBJ_FILE",
                                   "OSTREL_OBJ_FILTER_FILE",    "OSTREL_MENU_JSON_FILE", "OSTREL_DEMO_IMAGE_FILE",
                                   "OSTREL_RUNTIME_IMAGE_FILE", "OSTREL_FONT_FILE",      "OSTREL_WINDOW_STATE_FILE",
                                   "OSTREL_INFO_LOG_FILE",      "OSTREL_WINDOW_SESSION", "OSTREL_WINDOWS",
                                   "OSTREL_GFX_PRESET",         "OSTREL_WINDOW_SIZE"};

// Gives each test its own tree of folders and a known environment. `home` and `local` are only
// named, not created, which lets the tests see what `Init` creates itself.
class PathsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kOstrelVars) env.Unset(name);
    root = dir.path() / "root";
    local = dir.path() / "local";
    home = dir.path() / "home";
    work = dir.path() / "work";
    fs::create_directories(root / "assets");
    fs::create_directories(work);
    env.Set("HOME", home.string());
    oldCwd = fs::current_path();
    // Relative options resolve against the current folder, so it has to be a known one; expected
    // values such as `work / "logs"` rely on this.
    fs::current_path(work);
    // Put back for each test because the setting is static and one of the tests switches it on.
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(root.string(), (root / "assets").string(), local.string());
  }
  // Runs before the members are destroyed, so the process has left `work` by the time the
  // temporary folder object goes.
  void TearDown() override { fs::current_path(oldCwd); }

  // Puts a program name in front, since real options start at `argv[1]`. The pointers refer to the
  // strings in `args`, which therefore must not change once the loop has started; both vectors
  // last until the call returns.
  void Init(std::vector<std::string> args) {
    args.insert(args.begin(), "marvolund");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    Paths::Init(static_cast<int>(argv.size()), argv.data());
  }

  test::TempDir dir;
  test::ScopedEnv env;
  fs::path root, local, home, work, oldCwd;
};

}  // namespace

TEST_F(PathsTest, DefaultsFromTheBaseFoldersWithCreationOff) {
  // No options and no variables, so what follows are the plain defaults: most lie under `local`,
  // the bundled files under `root`, and data, pictures and video under the home folder.
  Init({});
  EXPECT_EQ(Paths::GetProjectRoot(), root.string());
  EXPECT_EQ(Paths::GetAssetsDir(), (root / "assets").string());
  EXPECT_EQ(Paths::GetRuntimeDir(), local.string());
  EXPECT_EQ(Paths::GetLogsDir(), (local / "logs").string());
  EXPECT_EQ(Paths::GetCacheDir(), (local / "cache").string());
  EXPECT_EQ(Paths::GetProjectsDir(), (local / "projects").string());
  EXPECT_EQ(Paths::GetRecordingsDir(), (local / "recordings").string());
  EXPECT_EQ(Paths::GetAudioEnvelopeDir(), (local / "cache" / "audio-envelope").string());
  EXPECT_EQ(Paths::GetVideoThumbnailsDir(), (local / "cache" / "video-thumbnails").string());
  EXPECT_EQ(Paths::GetDataDir(), (home / ".local" / "share" / "ostrel").string());
  EXPECT_EQ(Paths::GetSpringMapsDir(), (local / "spring-maps").string());
  EXPECT_EQ(Paths::GetArchivesDir(), (local / "spring-maps" / "archives").string());
  EXPECT_EQ(Paths::GetWindowStateFile(), (local / "state" / "window-state.json").string());
  EXPECT_EQ(Paths::GetAppConfigFile(), (local / "state" / "app-config.json").string());
  EXPECT_EQ(Paths::GetKeyBindingsFile(), (local / "state" / "keybindings.json").string());
  EXPECT_EQ(Paths::GetInfoLogFile(), (local / "logs" / "infolog.txt").string());
  EXPECT_EQ(Paths::GetFontFile(), (root / "assets" / "JetBrainsMono-Medium.ttf").string());
  EXPECT_EQ(Paths::GetObjFile(), (root / "assets" / "blender-282.obj").string());
  EXPECT_EQ(Paths::GetObjFilterFile(), (root / "assets" / "blender-282.filter.txt").string());
  EXPECT_EQ(Paths::GetMenuJsonFile(), (root / "assets" / "menu_window2.json").string());
  EXPECT_EQ(Paths::GetDemoImageFile(), (root / "assets" / "window2_image_button.jpg").string());
  EXPECT_EQ(Paths::GetRuntimeImageFile(), (root / "image.png").string());
  EXPECT_EQ(Paths::GetPicturesDir(), (home / "Pictures").string());
  EXPECT_EQ(Paths::GetVideoFile(), (home / "Videos" / "ostrel-sample.mkv").string());
  EXPECT_THAT(Paths::GetWindowSessions(), ElementsAre("all"));
  EXPECT_EQ(Paths::GetCurrentWindowSession(), "all");
  EXPECT_EQ(Paths::GetWindowsOption(), "");

  int w = 0;
  int h = 0;
  EXPECT_TRUE(Paths::GetWindowSize(w, h));
  EXPECT_EQ(Paths::GetGfxPresetName(), "1440p");
  // Packs both numbers into one value, here 25601440, so that a single check covers width and
  // height.
  EXPECT_EQ(w * 10000 + h, 2560 * 10000 + 1440);
  // A size set by hand also replaces the preset's name with its own `WIDTHxHEIGHT` text.
  Paths::SetWindowSize(1600, 900);
  Paths::GetWindowSize(w, h);
  EXPECT_EQ(Paths::GetGfxPresetName(), "1600x900");
  EXPECT_EQ(w * 10000 + h, 1600 * 10000 + 900);

  // Creation off: only the parents of the window-state file and the info log.
  EXPECT_TRUE(fs::is_directory(local / "state"));
  EXPECT_TRUE(fs::is_directory(local / "logs"));
  EXPECT_FALSE(fs::exists(local / "cache"));
  EXPECT_FALSE(fs::exists(local / "temp"));
  EXPECT_FALSE(fs::exists(Paths::GetArchivesDir()));
  EXPECT_TRUE(Paths::GetOptionWarnings().empty());
}

// The old archive folder gets one entry for each way of merging: a file present on both sides, a
// folder present on both sides, and a folder found only in the old place.
TEST_F(PathsTest, CreationOnBuildsTheTreeAndMergesTheOldMapCache) {
  const fs::path old = local / "cache" / "spring-map-archives";
  const fs::path archives = local / "spring-maps" / "archives";
  fs::create_directories(old / "merged");
  fs::create_directories(old / "moved");
  fs::create_directories(archives / "merged");
  std::ofstream(old / "clash.sd7") << "old";
  std::ofstream(archives / "clash.sd7") << "new";
  std::ofstream(old / "merged" / "from-old") << "1";
  std::ofstream(archives / "merged" / "already") << "2";
  std::ofstream(old / "moved" / "inner") << "3";

  // Has to come before `Init`, which does the creating and merging; the files above must already
  // be there by then as well.
  Paths::SetCreateDirectories(true);
  Init({});
  for (const char* sub : {"state", "cache", "projects", "temp", "snapshots", "screenshots", "recordings", "logs",
                          "cache/audio-envelope", "cache/video-thumbnails"})
    EXPECT_TRUE(fs::is_directory(local / sub)) << sub;
  EXPECT_TRUE(fs::is_directory(archives));
  EXPECT_EQ(test::ReadFile(archives / "clash.sd7"), "new") << "the archives folder wins";
  // A folder on both sides is merged entry by entry, so the old file arrives next to the one
  // already there.
  EXPECT_TRUE(fs::exists(archives / "merged" / "from-old"));
  EXPECT_TRUE(fs::exists(archives / "merged" / "already"));
  EXPECT_EQ(test::ReadFile(archives / "moved" / "inner"), "3");
  // The old folder goes completely, including its copy of `clash.sd7`, which lost to the newer
  // one.
  EXPECT_FALSE(fs::exists(old));
}

TEST_F(PathsTest, OptionParsing) {
  Init({"--font"});
  EXPECT_EQ(Paths::GetFontFile(), (root / "assets" / "JetBrainsMono-Medium.ttf").string()) << "no value follows";

  // An option takes the next argument as its value even if that looks like an option. `--obj` thus
  // becomes the font path, and the `x` left over sets nothing.
  Init({"--font", "--obj", "x"});
  EXPECT_EQ(Paths::GetFontFile(), (work / "--obj").string());
  EXPECT_EQ(Paths::GetObjFile(), (root / "assets" / "blender-282.obj").string());

  // Covers both spellings, with a space and with `=`. The unknown option is skipped without
  // swallowing its neighbour, and `--obj-filter=` isn't mistaken for `--obj`.
  Init({"--logs-dir", "logs", "--unknown", "--obj-filter=/f/filter.txt", "--font=/a.ttf", "--font", "/b.ttf"});
  EXPECT_EQ(Paths::GetLogsDir(), (work / "logs").string());
  // The info log wasn't given a path, so it follows the logs folder chosen on the command line.
  EXPECT_EQ(Paths::GetInfoLogFile(), (work / "logs" / "infolog.txt").string());
  EXPECT_EQ(Paths::GetObjFilterFile(), "/f/filter.txt");
  EXPECT_EQ(Paths::GetObjFile(), (root / "assets" / "blender-282.obj").string());
  EXPECT_EQ(Paths::GetFontFile(), "/b.ttf") << "the last value counts";

  // This option collects values up to the next option and leaves out empty ones; the first becomes
  // the current session.
  Init({"--window-session", "a", "", "b", "--windows", "w"});
  EXPECT_THAT(Paths::GetWindowSessions(), ElementsAre("a", "b"));
  EXPECT_EQ(Paths::GetCurrentWindowSession(), "a");
  EXPECT_EQ(Paths::GetWindowsOption(), "w");

  // Repeating the option adds to the list, whereas a repeated `--font` replaces the earlier value.
  Init({"--window-session=s1", "--window-session=s2"});
  EXPECT_THAT(Paths::GetWindowSessions(), ElementsAre("s1", "s2"));
  EXPECT_EQ(Paths::GetCurrentWindowSession(), "s1");
}

TEST_F(PathsTest, EnvironmentFillsWhatTheCommandLineLeftEmpty) {
  // Nothing after the `=` counts as no value, so the search goes on to the environment and then to
  // the base folder.
  Init({"--assets-dir="});
  EXPECT_EQ(Paths::GetAssetsDir(), (root / "assets").string()) << "falls back to the base folder";
  env.Set("OSTREL_ASSETS_DIR", "/env/assets");
  env.Set("OSTREL_WINDOW_SESSION", "x,y");
  env.Set("OSTREL_INFO_LOG_FILE", "");
  Init({"--assets-dir="});
  EXPECT_EQ(Paths::GetAssetsDir(), "/env/assets");
  // The variable's text is kept as one session name and is not split at the comma.
  EXPECT_THAT(Paths::GetWindowSessions(), ElementsAre("x,y"));
  EXPECT_EQ(Paths::GetInfoLogFile(), (local / "logs" / "infolog.txt").string()) << "an empty variable is no value";
  // Values on the command line replace those of the environment; the session list holds `z` alone,
  // not `x,y` as well.
  Init({"--assets-dir", "/cli", "--window-session", "z"});
  EXPECT_EQ(Paths::GetAssetsDir(), "/cli");
  EXPECT_THAT(Paths::GetWindowSessions(), ElementsAre("z"));

  // A getter before any Init with arguments reads the environment only.
  env.Set("OSTREL_LOGS_DIR", (dir.path() / "envlogs").string());
  Paths::SetCreateDirectories(false);
  // The last `Init` ran before this variable was set, so the folder it worked out can't be the
  // answer here.
  EXPECT_EQ(Paths::GetLogsDir(), (dir.path() / "envlogs").string());
}

// Each case gives the two options, then the expected name, size and number of warnings.
TEST_F(PathsTest, PresetAndWindowSize) {
  struct Case {
    const char* preset;
    const char* size;
    const char* name;
    int width;
    int height;
    size_t warnings;
  };
  // A valid size beats the preset and its text becomes the name exactly as typed, blanks included.
  // A bad size costs one warning and leaves the preset in force: `1080p` with `1920` stays 1920 by
  // 1080. An unknown preset falls back to 1440p with a warning of its own, so `bogus` with `abc`
  // gives two. The smallest size allowed is 320x240, and a width too large for an integer is
  // rejected like any other bad text.
  const Case cases[] = {
      {"4K", "", "2160p", 3840, 2160, 0},
      {"2160p", "", "2160p", 3840, 2160, 0},
      {"1080P", "", "1080p", 1920, 1080, 0},
      {"1440p", "", "1440p", 2560, 1440, 0},
      {"720p", "", "1440p", 2560, 1440, 1},
      {"", "1920,1080", "1920,1080", 1920, 1080, 0},
      {"1080p", "1280X720", "1280X720", 1280, 720, 0},
      {"", " +800x600px", " +800x600px", 800, 600, 0},
      {"", "320x240", "320x240", 320, 240, 0},
      {"", "300x200", "1440p", 2560, 1440, 1},
      {"1080p", "1920", "1080p", 1920, 1080, 1},
      {"", "x1080", "1440p", 2560, 1440, 1},
      {"", "abc", "1440p", 2560, 1440, 1},
      {"", "99999999999x600", "1440p", 2560, 1440, 1},
      {"bogus", "abc", "1440p", 2560, 1440, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args;
    // An empty string in the table means the option isn't passed at all, which differs from
    // passing an empty value.
    if (*c.preset) args.insert(args.end(), {"--gfxpreset", c.preset});
    if (*c.size) args.insert(args.end(), {"--window-size", c.size});
    Init(args);
    int w = 0;
    int h = 0;
    Paths::GetWindowSize(w, h);
    EXPECT_EQ(Paths::GetGfxPresetName(), c.name) << c.preset << " " << c.size;
    EXPECT_EQ(w, c.width) << c.preset << " " << c.size;
    EXPECT_EQ(h, c.height) << c.preset << " " << c.size;
    EXPECT_EQ(Paths::GetOptionWarnings().size(), c.warnings) << c.preset << " " << c.size;
  }
  Init({"--window-size", "abc"});
  // The warning names the place the value came from: the option here, the variable in the next
  // check.
  EXPECT_EQ(Paths::GetOptionWarnings().at(0),
            "(WW) Paths::Init() ignored window size 'abc' from --window-size: expected WIDTHxHEIGHT of at least "
            "320x240\n");
  env.Set("OSTREL_GFX_PRESET", "8k");
  Init({});
  EXPECT_EQ(Paths::GetOptionWarnings().at(0),
            "(WW) Paths::Init() unknown graphics preset '8k' from OSTREL_GFX_PRESET; using 1440p\n");

  // Each call breaks one limit by one pixel while the other side is large enough, so both sides
  // are checked on their own. Neither call changes anything; 320 by 240 is then just accepted.
  Paths::SetWindowSize(319, 900);
  Paths::SetWindowSize(1000, 239);
  EXPECT_EQ(Paths::GetGfxPresetName(), "1440p");
  Paths::SetWindowSize(320, 240);
  EXPECT_EQ(Paths::GetGfxPresetName(), "320x240");
  Init({});
  EXPECT_EQ(Paths::GetGfxPresetName(), "1440p") << "a new Init discards the set size";
}

// Without a home folder the data folder moves under the runtime folder, the pictures path keeps
// the literal text `$HOME` as a folder name under the current one, and the video is a bare file
// name.
TEST_F(PathsTest, WithoutHome) {
  env.Unset("HOME");
  Init({});
  EXPECT_EQ(Paths::GetDataDir(), (local / "data").string());
  EXPECT_EQ(Paths::GetPicturesDir(), (work / "$HOME" / "Pictures").string());
  EXPECT_EQ(Paths::GetVideoFile(), "ostrel-sample.mkv");
  // An empty path leaves the default in place, while the relative ones below are made absolute
  // from the current folder.
  Paths::SetVideoFile("");
  EXPECT_EQ(Paths::GetVideoFile(), "ostrel-sample.mkv");
  Paths::SetVideoFile("clip.mkv");
  Paths::SetPicturesDir("pics");
  EXPECT_EQ(Paths::GetVideoFile(), (work / "clip.mkv").string());
  EXPECT_EQ(Paths::GetPicturesDir(), (work / "pics").string());
}

// The search starts at the given file or folder and climbs through its parents until one contains
// the marker. It gives an empty string when none does, or when the marker itself is empty.
TEST_F(PathsTest, FindsTheFolderWithTheMarker) {
  const fs::path top = dir.path() / "top";
  fs::create_directories(top / "bin" / "x");
  fs::create_directories(top / "assets");
  std::ofstream(top / "bin" / "x" / "prog") << "";
  EXPECT_EQ(Paths::FindFolderWithMarker((top / "bin" / "x" / "prog").string(), "assets"), top.string());
  EXPECT_EQ(Paths::FindFolderWithMarker((top / "bin" / "x").string(), "assets"), top.string());
  // The `..` is resolved, so the result is the plain path of the folder.
  EXPECT_EQ(Paths::FindFolderWithMarker((top / "bin" / ".." / "bin" / "x").string(), "assets"), top.string());
  EXPECT_EQ(Paths::FindFolderWithMarker((top / "bin").string(), "no-such-marker"), "");
  EXPECT_EQ(Paths::FindFolderWithMarker((top / "bin").string(), ""), "");
  fs::current_path(top / "bin");
  EXPECT_EQ(Paths::FindFolderWithMarker("x/prog", "assets"), top.string()) << "relative to the current folder";
  // An empty start means the current folder, here `top/bin`, whose parent holds the marker.
  EXPECT_EQ(Paths::FindFolderWithMarker("", "assets"), top.string());

  // This form finds the root by its marker and places the assets and runtime folders below it. The
  // empty last name gives `runtime`, as the check on the runtime folder shows, and the result is
  // false when no marker is found.
  EXPECT_TRUE(Paths::SetBaseDirs("x/prog", "assets", "assets", ""));
  Init({});
  EXPECT_EQ(Paths::GetProjectRoot(), top.string());
  EXPECT_EQ(Paths::GetAssetsDir(), (top / "assets").string());
  EXPECT_EQ(Paths::GetRuntimeDir(), (top / "runtime").string());
  EXPECT_FALSE(Paths::SetBaseDirs("x/prog", "nothing-here", "assets", "runtime"));
}

TEST_F(PathsTest, ProjectRootWithoutBaseFolders) {
  // With the base folders emptied, `Init` has to find the project root from the current folder,
  // looking for `CMakeLists.txt` there and in its parent.
  Paths::SetBaseDirs("", "", "");
  fs::create_directories(work / "build");
  std::ofstream(work / "CMakeLists.txt") << "";
  fs::current_path(work / "build");
  Init({});
  EXPECT_EQ(Paths::GetProjectRoot(), work.string()) << "the parent holds CMakeLists.txt";
  EXPECT_EQ(Paths::GetAssetsDir(), (work / "assets").string());
  EXPECT_EQ(Paths::GetRuntimeDir(), (work / "runtime").string());
  fs::current_path(work);
  Init({});
  EXPECT_EQ(Paths::GetProjectRoot(), work.string());
}

// Windows and POSIX forms are both recognized whatever system the test runs on. A drive letter
// needs a slash behind it, because `C:x` is relative to that drive's current folder, and a single
// leading backslash isn't enough either.
TEST(Paths, AbsolutePathTest) {
  EXPECT_TRUE(Paths::IsAbsolutePath("C:\\x"));
  EXPECT_TRUE(Paths::IsAbsolutePath("c:/x"));
  EXPECT_TRUE(Paths::IsAbsolutePath("\\\\server\\share"));
  EXPECT_TRUE(Paths::IsAbsolutePath("//server/share"));
  EXPECT_TRUE(Paths::IsAbsolutePath("/usr/games"));
  EXPECT_FALSE(Paths::IsAbsolutePath("C:x"));
  EXPECT_FALSE(Paths::IsAbsolutePath("relative/x"));
  EXPECT_FALSE(Paths::IsAbsolutePath("\\single"));
  EXPECT_FALSE(Paths::IsAbsolutePath(""));
}

TEST(Paths, NormalizeMakesAbsoluteAndResolvesDots) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "link");
  // The last two parts don't exist, so a path can be normalized before its file is created. The
  // part before them, `link/../a/.`, shrinks to `a`.
  EXPECT_EQ(Paths::Normalize((dir.path() / "link" / ".." / "a" / "." / "missing" / "f").string()),
            (dir.path() / "a" / "missing" / "f").string());
}
