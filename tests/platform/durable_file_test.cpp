/*
 * Checks a move that refuses to overwrite, in one temporary folder whose contents carry over from
 * step to step: the refused moves come first because they need the source still in place, then the
 * moves that succeed, then one whose source does not exist.
 */
#include "platform/durable_file.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using platform::MoveOutcome;

// A move that would replace anything at its target (a file, a folder, a
// link, even one to nothing) leaves both where they were; a free target
// takes a file or a whole folder.
TEST(MoveWithoutReplacing, TakesOnlyAFreeName) {
  test::TempDir dir;
  const fs::path from = dir.path() / "new.sd7";
  test::WriteFile(from, "new");
  test::WriteFile(dir.path() / "file.sd7", "theirs");
  fs::create_directory(dir.path() / "folder.sd7");
  // The name "nowhere" is never created, so an existence check that follows links would take
  // link.sd7 for a free name.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "link.sd7");
  for (const char* taken : {"file.sd7", "folder.sd7", "link.sd7"}) {
    std::string error;
    EXPECT_EQ(platform::MoveWithoutReplacing(from.string(), (dir.path() / taken).string(), &error),
              MoveOutcome::kTargetTaken)
        << taken;
    // The next round moves the same file, so it must survive each refusal.
    EXPECT_EQ(test::ReadFile(from), "new") << taken;
  }
  EXPECT_EQ(test::ReadFile(dir.path() / "file.sd7"), "theirs");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.sd7"));
  // Nothing was written through the dangling link either.
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

  std::string error;
  EXPECT_EQ(platform::MoveWithoutReplacing(from.string(), (dir.path() / "free.sd7").string(), &error),
            MoveOutcome::kMoved)
      << error;
  EXPECT_EQ(test::ReadFile(dir.path() / "free.sd7"), "new");
  EXPECT_FALSE(fs::exists(from));

  test::WriteFile(dir.path() / "staged" / "inside.txt", "x");
  EXPECT_EQ(platform::MoveWithoutReplacing((dir.path() / "staged").string(), (dir.path() / "engine").string(), &error),
            MoveOutcome::kMoved)
      << error;
  EXPECT_EQ(test::ReadFile(dir.path() / "engine" / "inside.txt"), "x");
  // Here the target is free and the source is absent, which must be told apart from kTargetTaken.
  EXPECT_EQ(platform::MoveWithoutReplacing((dir.path() / "gone").string(), (dir.path() / "other").string(), &error),
            MoveOutcome::kFailed);
  EXPECT_NE(error.find("other"), std::string::npos) << error;
}
