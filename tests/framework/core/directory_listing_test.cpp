/*
 * Builds small folder trees on disk, points a listing's root at them and compares what Scan leaves
 * in entries, subdirectories and files. Scan returns an empty string on success and an error text
 * otherwise, so a test looks at that result before it relies on the lists. One listing is scanned
 * again after its root or options change, which shows that a scan replaces the earlier result
 * instead of adding to it.
 */
#include "framework/core/directory_listing.h"

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

std::string P(const fs::path& p) { return p.string(); }

}  // namespace

TEST(DirectoryListing, MissingRootIsTheOnlyReportedErrorAndEmptiesTheLists) {
  test::TempDir dir;
  DirectoryListing listing;
  listing.root = P(dir.path());
  // The unnamed stream creates the empty file and closes it at the end of the statement, so the
  // file exists before Scan.
  std::ofstream(dir.path() / "f.txt") << "";
  ASSERT_EQ(listing.Scan(), "");
  // The list must hold something here, or the empty lists below would not prove that a failed scan
  // clears them.
  ASSERT_EQ(listing.entries.size(), 1u);

  listing.root = P(dir.path() / "projects");
  EXPECT_EQ(listing.Scan(), "Error, path not found: '" + P(dir.path() / "projects") + "'");
  EXPECT_THAT(listing.entries, IsEmpty());
  EXPECT_THAT(listing.files, IsEmpty());

  // A very long root is quoted whole.
  listing.root = P(dir.path() / std::string(3000, 'x'));
  EXPECT_EQ(listing.Scan(), "Error, path not found: '" + listing.root + "'");
}

TEST(DirectoryListing, EmptyFolder) {
  test::TempDir dir;
  DirectoryListing listing;
  listing.root = P(dir.path());
  EXPECT_EQ(listing.Scan(), "");
  EXPECT_EQ(listing.GetEntriesText(), "");
  EXPECT_EQ(listing.GetSubdirectoriesText(), "");
  EXPECT_EQ(listing.GetFilesText(), "");
}

TEST(DirectoryListing, SortedEntriesFoldersAndFiles) {
  test::TempDir dir;
  const fs::path r = dir.path();
  std::ofstream(r / "b.txt") << "";
  std::ofstream(r / "a.png") << "";
  fs::create_directories(r / "c" / "deep");
  std::ofstream(r / "c" / "d.png") << "";
  std::ofstream(r / "c" / "deep" / "e.txt") << "";
  fs::create_directory_symlink(r / "c", r / "link-to-c");
  // A link to a folder counts as a subdirectory, while a link without a target shows up in entries
  // alone.
  fs::create_symlink(r / "missing", r / "dangling");

  DirectoryListing listing;
  listing.root = P(r);
  ASSERT_EQ(listing.Scan(), "");
  EXPECT_THAT(listing.entries,
              ElementsAre(P(r / "a.png"), P(r / "b.txt"), P(r / "c"), P(r / "dangling"), P(r / "link-to-c")));
  EXPECT_THAT(listing.subdirectories, ElementsAre(P(r / "c"), P(r / "link-to-c")));
  EXPECT_THAT(listing.files, ElementsAre(P(r / "a.png"), P(r / "b.txt")));
  EXPECT_EQ(listing.GetFilesText(), P(r / "a.png") + "\n" + P(r / "b.txt"));

  listing.extensions = {".png"};
  listing.filter = true;
  ASSERT_EQ(listing.Scan(), "");
  EXPECT_THAT(listing.files, ElementsAre(P(r / "a.png"), P(r / "b.txt"))) << "the filter needs a recursive listing";

  listing.recursive = true;
  ASSERT_EQ(listing.Scan(), "");
  // Following link-to-c would list d.png a second time under the link's path.
  EXPECT_THAT(listing.files, ElementsAre(P(r / "a.png"), P(r / "c" / "d.png")));
  EXPECT_THAT(listing.subdirectories, ElementsAre(P(r / "c"), P(r / "c" / "deep"), P(r / "link-to-c")))
      << "links are listed, not followed";
  listing.filter = false;
  ASSERT_EQ(listing.Scan(), "");
  EXPECT_THAT(listing.files,
              ElementsAre(P(r / "a.png"), P(r / "b.txt"), P(r / "c" / "d.png"), P(r / "c" / "deep" / "e.txt")));
  // The five top-level entries plus c/d.png, c/deep and c/deep/e.txt make eight.
  EXPECT_EQ(listing.entries.size(), 8u);
}

TEST(DirectoryListing, ARootThatIsAFileIsSaid) {
  test::TempDir dir;
  std::ofstream(dir.path() / "plain") << "";
  DirectoryListing listing;
  listing.root = P(dir.path() / "plain");
  const std::string error = listing.Scan();
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the system's reason open.
  EXPECT_EQ(error.rfind("Error, cannot list '" + listing.root + "': ", 0), 0u) << error;
  EXPECT_THAT(listing.entries, IsEmpty());
}
