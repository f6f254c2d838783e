/*
 * Runs platform::MakePrivateFolder on real folders in a temporary directory. One test takes paths
 * it accepts and checks the mode left on disk; the other takes paths it turns down and checks the
 * message for each. Both read modes through ModeOf, which uses lstat, so a link would show its own
 * mode and not its target's. The second test hands a folder to another user id, which needs the
 * right to chown.
 */
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0);
  // 07777 keeps the set-id and sticky bits too, so a folder left at 02700 would not pass for 0700.
  return st.st_mode & 07777;
}

}  // namespace

TEST(PrivateFolder, MadeOrNarrowedToTheOwnerOnly) {
  test::TempDir dir;
  const fs::path fresh = dir.path() / "a" / "b" / "private";
  std::string error;
  ASSERT_TRUE(platform::MakePrivateFolder(fresh.string(), &error)) << error;
  EXPECT_EQ(ModeOf(fresh), 0700u);
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));

  const fs::path open = dir.path() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  ASSERT_TRUE(platform::MakePrivateFolder(open.string(), &error)) << error;
  EXPECT_EQ(ModeOf(open), 0700u);
  ASSERT_TRUE(platform::MakePrivateFolder(open.string(), &error)) << error;  // again: nothing to do
}

TEST(PrivateFolder, RefusesLinksFilesAndOtherUsersFolders) {
  test::TempDir dir;
  const fs::path target = dir.path() / "target";
  fs::create_directory(target);
  // Mode 0750 is one that narrowing to 0700 would change, so the check after the loop shows
  // whether the link was followed.
  fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const fs::path link = dir.path() / "link";
  fs::create_directory_symlink(target, link);
  const fs::path file = dir.path() / "file";
  test::WriteFile(file, "x");
  const fs::path foreign = dir.path() / "foreign";
  fs::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 4242, 4242), 0);  // the tests run as root
  const fs::path underFile = file / "sub";

  struct Case {
    fs::path path;
    std::string error;
  };
  const Case cases[] = {
      {link, "'" + link.string() + "' is a link, not a private folder"},
      {file, "Not a directory"},
      {foreign, "'" + foreign.string() + "' belongs to another user"},
      {underFile, "Not a directory"},
      {"", "no folder given"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(platform::MakePrivateFolder(c.path.string(), &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  EXPECT_EQ(ModeOf(target), 0750u);  // not narrowed through the link
}
