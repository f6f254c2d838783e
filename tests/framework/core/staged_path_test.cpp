// Files and folders written in steps take their target's name only when
// committed: a failure or a drop leaves nothing of them behind, and the
// target stays as it was until the rename.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/atomic_file.h"
#include "platform/regular_file.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Write(StagedPath& staged, const std::string& bytes) {
  ASSERT_TRUE(platform::WriteFully(staged.Descriptor(), bytes.data(), bytes.size()));
}

TEST(StagedPath, AFileTakesItsTargetsNameOnlyOnCommit) {
  test::TempDir dir;
  const fs::path target = dir.path() / "map.sd7";
  test::WriteFile(target, "old");
  StagedPath staged(target.string(), StagedPath::Kind::File, true);
  ASSERT_TRUE(staged.Ok()) << staged.Error();
  const std::string temp = staged.TempPath();
  EXPECT_EQ(fs::path(temp).parent_path(), dir.path());
  EXPECT_EQ(fs::path(temp).filename().string().rfind(".map.sd7.part-", 0), 0u) << temp;
  Write(staged, "new, written in ");
  Write(staged, "two pieces");
  EXPECT_EQ(test::ReadFile(target), "old") << "the target is untouched while the file is written";
  ASSERT_TRUE(staged.Commit()) << staged.Error();
  EXPECT_EQ(test::ReadFile(target), "new, written in two pieces");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"map.sd7"}));
  EXPECT_EQ(staged.Descriptor(), -1);
  EXPECT_FALSE(staged.Commit()) << "committed once";
}

TEST(StagedPath, ADiscardedOrDroppedFileLeavesNothing) {
  test::TempDir dir;
  const fs::path target = dir.path() / "dump";
  test::WriteFile(target, "old");
  {
    StagedPath dropped(target.string());
    ASSERT_TRUE(dropped.Ok());
    Write(dropped, "half a du");
    EXPECT_EQ(Entries(dir.path()).size(), 2u);
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"dump"}));
  StagedPath discarded(target.string());
  ASSERT_TRUE(discarded.Ok());
  // A tool writes it by its path.
  EXPECT_TRUE(discarded.CloseDescriptor());
  test::WriteFile(discarded.TempPath(), "partial");
  discarded.Discard();
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"dump"}));
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_FALSE(discarded.Commit());
  EXPECT_EQ(test::ReadFile(target), "old");
}

TEST(StagedPath, AFailedCommitKeepsTheTargetAndLeavesNothingOnceDropped) {
  test::TempDir dir;
  // A folder that is not empty cannot be replaced by a file.
  const fs::path target = dir.path() / "busy";
  test::WriteFile(target / "inside", "kept");
  {
    StagedPath staged(target.string());
    ASSERT_TRUE(staged.Ok());
    Write(staged, "bytes");
    EXPECT_FALSE(staged.Commit());
    EXPECT_FALSE(staged.Error().empty());
    EXPECT_TRUE(fs::exists(staged.TempPath())) << "kept for another try";
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"busy"}));
  EXPECT_EQ(test::ReadFile(target / "inside"), "kept");

  // Nothing is made where the target's folder is missing.
  StagedPath nowhere((dir.path() / "missing" / "file").string());
  EXPECT_FALSE(nowhere.Ok());
  EXPECT_FALSE(nowhere.Error().empty());
  EXPECT_EQ(nowhere.Descriptor(), -1);
  EXPECT_FALSE(nowhere.Commit());
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(StagedPath, AFolderMovesWholeOrByOneEntry) {
  test::TempDir dir;
  {
    StagedPath folder((dir.path() / "cache").string(), StagedPath::Kind::Folder);
    ASSERT_TRUE(folder.Ok());
    EXPECT_EQ(folder.Descriptor(), -1);
    test::WriteFile(fs::path(folder.TempPath()) / "maps" / "a.smf", "smf");
    ASSERT_TRUE(folder.Commit()) << folder.Error();
  }
  EXPECT_EQ(test::ReadFile(dir.path() / "cache" / "maps" / "a.smf"), "smf");
  {
    // A tool writes one file into a private folder; only that file is kept.
    StagedPath scratch((dir.path() / "Map.sd7").string(), StagedPath::Kind::Folder, true);
    ASSERT_TRUE(scratch.Ok());
    test::WriteFile(fs::path(scratch.TempPath()) / "Map.sd7", "archive");
    test::WriteFile(fs::path(scratch.TempPath()) / "Map.sd7.log", "tool output");
    ASSERT_TRUE(scratch.Commit("Map.sd7")) << scratch.Error();
  }
  {
    StagedPath dropped((dir.path() / "other").string(), StagedPath::Kind::Folder);
    test::WriteFile(fs::path(dropped.TempPath()) / "deep" / "file", "x");
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"Map.sd7", "cache"}));
  EXPECT_EQ(test::ReadFile(dir.path() / "Map.sd7"), "archive");
}

void SetAge(const fs::path& path, std::chrono::seconds age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// What a killed run staged goes once nothing has written to it for the given
// age; a staging still being written (by another run), names that only look
// alike and the other visibility stay; a link goes without being followed.
TEST(StagedPath, LeftoversOfAKilledRunAreRemovedOnceOld) {
  test::TempDir dir;
  const fs::path d = dir.path();
  const auto old = std::chrono::hours(2);
  test::WriteFile(d / ".Map.sdz.part-Ab12Cd" / "Map.sdz", "half");
  SetAge(d / ".Map.sdz.part-Ab12Cd" / "Map.sdz", old);
  SetAge(d / ".Map.sdz.part-Ab12Cd", old);
  test::WriteFile(d / ".Gone.sdz.part-Xy34Zw", "half");
  SetAge(d / ".Gone.sdz.part-Xy34Zw", old);
  // Another run still writes here: its folder is old, its file is not.
  test::WriteFile(d / ".Live.sdz.part-Qw56Er" / "Live.sdz", "growing");
  SetAge(d / ".Live.sdz.part-Qw56Er", old);
  test::WriteFile(d / ".Fresh.sdz.part-Rt78Yu", "new");
  test::WriteFile(d / ".notes.part-long", "mine");
  SetAge(d / ".notes.part-long", old);
  test::WriteFile(d / "Shown.sdz.part-Ui90Op", "visible");
  SetAge(d / "Shown.sdz.part-Ui90Op", old);
  test::WriteFile(d / ".part-Zx12Cv", "no target name");
  SetAge(d / ".part-Zx12Cv", old);
  const fs::path outside = dir.path() / "outside";
  test::WriteFile(outside / "keep", "x");
  fs::create_directory_symlink(outside, d / ".Link.sdz.part-As34Df");

  RemoveStagedLeftovers(d.string(), true, 3600.0);
  EXPECT_EQ(Entries(d), (std::vector<std::string>{".Fresh.sdz.part-Rt78Yu", ".Live.sdz.part-Qw56Er", ".notes.part-long",
                                                  ".part-Zx12Cv", "Shown.sdz.part-Ui90Op", "outside"}));
  EXPECT_EQ(test::ReadFile(outside / "keep"), "x");
}

}  // namespace
