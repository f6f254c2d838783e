/*
 * Checks that platform::CreateUniqueFile and CreateUniqueFolder turn a pattern ending in XXXXXX
 * into a new entry, open to its owner only, and report an error when the parent folder is missing.
 * The chosen name comes back in the string passed in, so each call gets its own copy of the
 * pattern.
 */
#include "platform/unique_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(UniqueName, EachCallMakesAFreshOwnerOnlyEntry) {
  test::TempDir dir;
  const std::string pattern = (dir.path() / "part-XXXXXX").string();
  std::string first = pattern;
  std::string second = pattern;
  std::string error;
  const int a = platform::CreateUniqueFile(first, &error);
  ASSERT_GE(a, 0) << error;
  const int b = platform::CreateUniqueFile(second, &error);
  ASSERT_GE(b, 0) << error;
  EXPECT_NE(first, second);
  EXPECT_NE(first, pattern);
  EXPECT_NE(::fcntl(a, F_GETFD) & FD_CLOEXEC, 0);
  ::close(a);
  ::close(b);
  struct stat st {};
  ASSERT_EQ(::lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string folder = pattern;
  ASSERT_TRUE(platform::CreateUniqueFolder(folder, &error)) << error;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A folder needs the owner's execute bit to be entered, hence 0700 where the file has 0600.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::string nowhere = (dir.path() / "missing" / "part-XXXXXX").string();
  EXPECT_LT(platform::CreateUniqueFile(nowhere, &error), 0);
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(platform::CreateUniqueFolder(nowhere, &error));
  EXPECT_FALSE(error.empty());
}
