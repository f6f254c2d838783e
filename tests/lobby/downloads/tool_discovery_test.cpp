// Finding curl, wget, 7-Zip and the other tools, in Linux and Windows modes.
#include "lobby/downloads/tool_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/downloads/download_manager.h"
#include "lobby/session/settings.h"
#include "lobby/session/windows_conventions.h"
#include "platform/executable_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

// Each test lays out small scripts and folders below a temp folder, points PATH, HOME or
// WINEPREFIX at them, and checks which file the lookup functions pick. Linux and Windows rules run
// on the same host, because SetWindowsPlatform switches the mode for the whole process. An empty
// result means that nothing usable was found.
class ToolDiscovery : public ::testing::Test {
 protected:
  // The mode outlives the fixture object, so a test that ends in Windows mode would otherwise pass
  // it on to the next one.
  void TearDown() override { SetWindowsPlatform(false); }

  // A file with the given mode bits below the temp folder.
  fs::path Make(const std::string& relative, mode_t mode = 0755) {
    const fs::path path = temp_.path() / relative;
    // The mode is set after writing because chmod, unlike file creation, is not narrowed by the
    // umask.
    test::WriteFile(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), mode);
    return path;
  }
  fs::path Dir(const std::string& relative) {
    fs::create_directories(temp_.path() / relative);
    return temp_.path() / relative;
  }

  // Members are destroyed in reverse order, so env_ goes first, while the folder its variables
  // name still belongs to temp_.
  test::TempDir temp_;
  test::ScopedEnv env_;
};

TEST_F(ToolDiscovery, ExecutableTestFollowsTheMode) {
  const fs::path script = Make("bin/curl");
  const fs::path exe = Make("bin/CURL.EXE");
  const fs::path plain = Make("bin/notes.exe", 0644);
  // A folder normally carries execute bits, so neither the mode nor the .exe name is enough to
  // rule it out.
  const fs::path folder = Dir("bin/tool.exe");
  // The link is judged by its target in Linux mode, but fails in Windows mode because its own name
  // lacks .exe.
  fs::create_symlink(script, temp_.path() / "bin/link");
  struct Row {
    fs::path path;
    bool linux, windows;
  } rows[] = {
      {script, true, false},
      {exe, true, true},
      {plain, false, false},
      {folder, false, false},
      {temp_.path() / "bin/link", true, false},
      {temp_.path() / "bin/missing", false, false},
      {"", false, false},
  };
  for (const Row& row : rows) {
    // Set again for every row, since the row before ends in Windows mode.
    SetWindowsPlatform(false);
    EXPECT_EQ(IsExeFile(row.path), row.linux) << row.path;
    SetWindowsPlatform(true);
    EXPECT_EQ(IsExeFile(row.path), row.windows) << row.path;
  }
}

TEST_F(ToolDiscovery, SearchPathKeepsOnlyAbsoluteEntries) {
  // The colons give /a, an empty entry, b, ./c, /d/ and another empty entry; the two that start
  // with a slash stay, trailing slash included.
  EXPECT_EQ(platform::SearchPathFolders("/a::b:./c:/d/:"), (std::vector<std::string>{"/a", "/d/"}));
  EXPECT_TRUE(platform::SearchPathFolders("").empty());
  // Split at colons, this Windows list gives C, \a;;C and \b, none of which starts with a slash.
  EXPECT_TRUE(platform::SearchPathFolders("C:\\a;;C:\\b").empty());
}

TEST_F(ToolDiscovery, LinuxSearchOrder) {
  const fs::path a = Dir("a"), b = Dir("b"), cwd = Dir("cwd");
  Make("a/7zr");
  Make("b/7z");
  Make("b/wget");
  Make("cwd/curl");
  Make("a/curl-noexec", 0644);
  const fs::path configured = Make("conf/mycurl");
  const std::string path = a.string() + "::relative:" + b.string();
  env_.Set("PATH", path);
  // The current folder belongs to the whole process, so it is put back at the end, before the temp
  // folder goes.
  const fs::path oldCwd = fs::current_path();
  fs::current_path(cwd);
  // An executable configured path wins outright; otherwise the names are searched for in PATH. The
  // name ../b/wget does lead to a real file from both a and cwd, so accepting it would return a
  // path with dots in it instead of the plain b/wget.
  struct Row {
    std::string configured;
    std::vector<std::string> names;
    std::string expected;
  } rows[] = {
      {"", kSevenZipNames, (a / "7zr").string()},  // an earlier folder wins over a better name
      {"", {"7z"}, (b / "7z").string()},
      {"", {"curl"}, ""},  // never the current folder, not even for an empty entry
      {configured.string(), {"curl"}, configured.string()},
      {(a / "curl-noexec").string(), {"wget"}, (b / "wget").string()},  // configured but not executable
      {"", {"../b/wget", "wget"}, (b / "wget").string()},               // names with folders are skipped
  };
  for (const Row& row : rows) EXPECT_EQ(FindTool(row.configured, row.names), row.expected) << row.configured;
  // Without PATH the search finds nothing, but a configured path still works because it needs no
  // search.
  env_.Unset("PATH");
  EXPECT_EQ(FindTool("", {"7z"}), "");
  EXPECT_EQ(FindTool(configured.string(), {"curl"}), configured.string());
  fs::current_path(oldCwd);
}

// pr-downloader is looked for in the engine folders, never in what a killed
// engine unpack left half written (a hidden staging folder), however old.
TEST_F(ToolDiscovery, PrDownloaderIsNeverTakenFromAHiddenStagingFolder) {
  // The empty PATH keeps a pr-downloader installed on the test machine out of the result.
  env_.Set("HOME", temp_.path().string()).Set("PATH", "");
  Make(".spring/engine/.105.0.part-Ab12Cd/pr-downloader");
  Make(".spring/engine/.105.0.part-Ab12Cd/bin/pr-downloader");
  EXPECT_EQ(FindPrDownloader(Settings{}), "");
  // The same call now succeeds, which shows that the engine folder was being searched when the
  // hidden one gave nothing.
  const fs::path finished = Make(".spring/engine/105.0/pr-downloader");
  EXPECT_EQ(FindPrDownloader(Settings{}), finished.string());
}

TEST_F(ToolDiscovery, WindowsModeWantsExeAndSearchesWineFolders) {
  SetWindowsPlatform(true);
  const fs::path prefix = Dir("prefix");
  env_.Set("WINEPREFIX", prefix.string());
  const fs::path path = Dir("path");
  Make("path/curl");  // no .exe: not a Windows program
  Make("path/wget.exe");
  const fs::path c = prefix / "drive_c";
  // Apart from 7zr.exe, which may also answer the 7-Zip row, each tool lies in a single searched
  // folder, so its row proves that this folder is looked in.
  Make("prefix/drive_c/Program Files/Git/usr/bin/curl.exe");
  Make("prefix/drive_c/Program Files/Git/mingw64/bin/tar.exe");
  Make("prefix/drive_c/Program Files (x86)/7-Zip/7z.exe");
  Make("prefix/drive_c/Windows/System32/7zr.exe");
  const fs::path configured = Make("conf/CURL.EXE");
  env_.Set("PATH", path.string());
  struct Row {
    std::string configured;
    std::vector<std::string> names;
    std::string expected;
  } rows[] = {
      {"", {"wget"}, (path / "wget.exe").string()},
      {"", {"curl"}, (c / "Program Files/Git/usr/bin/curl.exe").string()},
      {"", {"tar"}, (c / "Program Files/Git/mingw64/bin/tar.exe").string()},
      {"", kSevenZipNames, (c / "Program Files (x86)/7-Zip/7z.exe").string()},
      {"", {"7zr"}, (c / "Windows/System32/7zr.exe").string()},
      {configured.string(), {"wget"}, configured.string()},
      {(path / "curl").string(), {"wget"}, (path / "wget.exe").string()},
  };
  for (const Row& row : rows) EXPECT_EQ(FindTool(row.configured, row.names), row.expected) << row.names[0];
  // The Git copy of curl.exe found above is still there, so the empty result shows that a missing
  // PATH turns off the Wine folders too.
  env_.Unset("PATH");
  EXPECT_EQ(FindTool("", {"curl"}), "");  // without PATH nothing is searched
}

TEST_F(ToolDiscovery, WineDriveC) {
  env_.Set("WINEPREFIX", "/home/u/.wine").Set("HOME", "/home/h");
  EXPECT_EQ(WineDriveCDirectory(), fs::path("/home/u/.wine/drive_c"));
  // An empty WINEPREFIX counts as unset, so the prefix falls back to .wine below HOME.
  env_.Set("WINEPREFIX", "");
  EXPECT_EQ(WineDriveCDirectory(), fs::path("/home/h/.wine/drive_c"));
  // With neither variable the result is a relative path. These checks only build paths; none of
  // the folders has to exist.
  env_.Unset("WINEPREFIX").Unset("HOME");
  EXPECT_EQ(WineDriveCDirectory(), fs::path(".wine/drive_c"));
  EXPECT_EQ(ExeName("7z"), "7z.exe");
  EXPECT_EQ(ExeName("tool.exe"), "tool.exe");
}

}  // namespace
