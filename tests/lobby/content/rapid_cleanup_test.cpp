// Emptying rapid, pool and cache in a real temporary data folder.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/rapid_cleanup.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_file_override.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;
using namespace palvestrine;

namespace {

// Each test builds its own tree below a temporary folder, runs CleanRapidFolders on it and checks
// the report, the count, the error flag and what is left on disk.
class RapidCleanup : public ::testing::Test {
 protected:
  // The fixture never creates this folder, so a test that writes nothing runs against a missing
  // data folder.
  fs::path Data() const { return temp_.path() / "data"; }
  // Gives one report line as the cleanup writes it, newline included: Line("pool", ": cleared") is
  // the full path of data/pool followed by ": cleared\n".
  std::string Line(const char* folder, const std::string& tail) const {
    return (Data() / folder).string() + tail + "\n";
  }
  // Two sub-folders of three files each: eight entries.
  void FillPool() {
    for (const char* sub : {"00", "ff"})
      for (const char* file : {"a.gz", "b.gz", "c.gz"}) test::WriteFile(Data() / "pool" / sub / file, "x");
  }
  test::TempDir temp_;
};

}  // namespace

TEST_F(RapidCleanup, ConfirmationNamesTheDataFolderAndTheThreeFolders) {
  EXPECT_STREQ(kRapidCleanupConfirmTitle, "Delete rapid/pool/cache?");
  // The folder need not exist, as the text is built from the path alone.
  const fs::path d = "/home/a/.spring";
  EXPECT_EQ(RapidCleanupConfirmationText(d),
            "Warning! This will delete your Spring RTS rapid data files under /home/a/.spring.\n"
            "Use only if you need to resynchronize game/mod files, for example after hash mismatch when switching "
            "repos.\n"
            "Folders affected:\n/home/a/.spring/rapid\n/home/a/.spring/pool\n/home/a/.spring/cache");
}

TEST_F(RapidCleanup, MissingDataFolderSkipsAllThreeWithoutError) {
  const RapidCleanupResult result = CleanRapidFolders(Data());
  EXPECT_EQ(result.report, Line("rapid", ": skipped, missing") + Line("pool", ": skipped, missing") +
                               Line("cache", ": skipped, missing"));
  // A missing folder counts as nothing to do rather than as a failure, so the title stays the
  // plain one.
  EXPECT_EQ(result.removed, 0u);
  EXPECT_FALSE(result.hadError);
  EXPECT_EQ(RapidCleanupTitle(result), "Cleanup complete");
}

TEST_F(RapidCleanup, EmptiesNestedFoldersCountsEntriesAndKeepsTheFoldersAndTheRest) {
  FillPool();
  test::WriteFile(Data() / "rapid" / "repos.springrts.com" / "main" / "versions.gz", "v");
  test::WriteFile(Data() / "cache" / "ArchiveCache16.lua", "c");
  test::WriteFile(Data() / "games" / "Keep.sdz", "keep");
  test::WriteFile(Data() / "springsettings.cfg", "keep");

  const RapidCleanupResult result = CleanRapidFolders(Data());
  EXPECT_EQ(result.report, Line("rapid", ": cleared") + Line("pool", ": cleared") + Line("cache", ": cleared"));
  // Folders count as well as files: rapid held two nested folders and one file (3), pool two
  // folders of three files (8) and cache one file, 12 in all.
  EXPECT_EQ(result.removed, 3u + 8u + 1u);
  EXPECT_FALSE(result.hadError);
  for (const char* folder : {"rapid", "pool", "cache"}) {
    EXPECT_TRUE(fs::is_directory(Data() / folder));
    EXPECT_TRUE(fs::is_empty(Data() / folder));
  }
  EXPECT_TRUE(fs::exists(Data() / "games" / "Keep.sdz"));
  EXPECT_TRUE(fs::exists(Data() / "springsettings.cfg"));
}

TEST_F(RapidCleanup, LinksAreDeletedNeverFollowedAndAFolderThatIsALinkIsRefused) {
  // This folder lies beside the data folder, so anything missing from it afterwards was deleted
  // through a link.
  const fs::path outside = temp_.path() / "outside";
  test::WriteFile(outside / "sub" / "precious.txt", "keep");
  test::WriteFile(outside / "file.txt", "keep");
  // Inside pool: links to a folder and to a file outside, and a dangling one.
  FillPool();
  // FillPool has to run first, because creating a link does not create the folders above it.
  fs::create_directory_symlink(outside, Data() / "pool" / "to-folder");
  fs::create_symlink(outside / "file.txt", Data() / "pool" / "ff" / "to-file");
  fs::create_symlink(temp_.path() / "nowhere", Data() / "pool" / "dangling");
  // rapid itself is a link to a folder outside; cache is a plain file.
  fs::create_directory_symlink(outside, Data() / "rapid");
  test::WriteFile(Data() / "cache", "not a folder");

  const RapidCleanupResult result = CleanRapidFolders(Data());
  EXPECT_EQ(result.report, Line("rapid", ": skipped, symbolic link not followed") + Line("pool", ": cleared") +
                               Line("cache", ": skipped, not a directory"));
  // The eight entries of FillPool and the three links count once each; what the links point at
  // adds nothing, nor do the refused rapid and cache.
  EXPECT_EQ(result.removed, 8u + 3u);
  EXPECT_TRUE(result.hadError);
  EXPECT_EQ(RapidCleanupTitle(result), "Cleanup completed with errors");
  EXPECT_TRUE(fs::exists(outside / "sub" / "precious.txt"));
  EXPECT_TRUE(fs::exists(outside / "file.txt"));
  EXPECT_TRUE(fs::is_symlink(Data() / "rapid"));
  // This also covers the dangling link: fs::exists would follow it and report false even if it
  // were still there, while an empty folder has no entry left at all.
  EXPECT_TRUE(fs::is_empty(Data() / "pool"));
  EXPECT_TRUE(fs::is_regular_file(Data() / "cache"));
}

TEST_F(RapidCleanup, UndeletableEntriesAreReportedAndTheRestIsStillDeleted) {
  FillPool();
  // A read-only folder: what it holds cannot be unlinked without the override.
  test::WriteFile(Data() / "pool" / "locked" / "stuck.gz", "x");
  // The files must be written before the modes change, since afterwards the folders refuse new
  // entries.
  test::WriteFile(Data() / "pool" / "locked" / "inner" / "deep.gz", "x");
  ::chmod((Data() / "pool" / "locked" / "inner").c_str(), 0555);
  ::chmod((Data() / "pool" / "locked").c_str(), 0555);
  // A folder that cannot even be listed.
  test::WriteFile(Data() / "cache" / "closed" / "hidden.lua", "x");
  ::chmod((Data() / "cache" / "closed").c_str(), 0);
  // rapid itself cannot be listed.
  test::WriteFile(Data() / "rapid" / "x", "x");
  ::chmod((Data() / "rapid").c_str(), 0);

  // Declared outside the lambda so that the result outlives the call made without the override.
  RapidCleanupResult result;
  test::RunWithoutFileOverride([&] { result = CleanRapidFolders(Data()); });

  const std::string locked = (Data() / "pool" / "locked").string();
  const std::string closed = (Data() / "cache" / "closed").string();
  // The folder lines in order; the failed entries of one folder in the order
  // the file system lists them, before that folder's line.
  std::vector<std::string> lines;
  std::istringstream report(result.report);
  // getline strips the newline, so it is put back to compare with what Line gives.
  for (std::string line; std::getline(report, line);) lines.push_back(line + "\n");
  // The order is left open here because the two entries under locked may come either way round.
  // The folders locked and inner stay behind too, yet get no line of their own; only the entries
  // that failed first are named.
  EXPECT_THAT(lines, UnorderedElementsAre(Line("rapid", ": scan failed: Permission denied"),
                                          locked + "/inner/deep.gz: failed: Permission denied\n",
                                          locked + "/stuck.gz: failed: Permission denied\n", Line("pool", ": cleared"),
                                          closed + ": failed: Permission denied\n", Line("cache", ": cleared")))
      << result.report;
  // Stops the test here if lines are missing, before the fixed indexes below are read.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], Line("rapid", ": scan failed: Permission denied"));
  // Index 3 follows the rapid line and the two failures under locked; the failure of closed is
  // then at 4 and the cache line at 5.
  EXPECT_EQ(lines[3], Line("pool", ": cleared"));
  EXPECT_EQ(lines[5], Line("cache", ": cleared"));
  // Just the entries of FillPool: neither the locked files nor the folders that still hold them
  // are counted.
  EXPECT_EQ(result.removed, 8u);
  EXPECT_TRUE(result.hadError);
  EXPECT_EQ(RapidCleanupTitle(result), "Cleanup completed with errors");
  EXPECT_TRUE(fs::exists(Data() / "pool" / "locked" / "stuck.gz"));
  EXPECT_FALSE(fs::exists(Data() / "pool" / "00"));
  EXPECT_FALSE(fs::exists(Data() / "pool" / "ff"));
}
