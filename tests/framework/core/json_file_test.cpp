/*
 * Checks two helpers on real files: one writes a JSON document by way of a temporary file, the
 * other moves a broken document aside under a new name. File-system failures come back as false or
 * an empty string, with a reason in an optional text, while invalid UTF-8 throws. Counting the
 * folder's entries shows whether a temporary file was left behind.
 */
#include "framework/core/json_file.h"

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;

namespace {

// Counts direct children only; the iterator built without arguments marks the end.
size_t EntryCount(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(WriteJsonFileAtomic, CreatesMissingFoldersAndWritesTwoSpaceIndentWithOneNewline) {
  test::TempDir dir;
  const fs::path target = dir.path() / "a" / "b" / "state.json";
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), {{"k", {{"n", 1}}}, {"s", "\xc3\xa9"}}));
  EXPECT_EQ(test::ReadFile(target), "{\n  \"k\": {\n    \"n\": 1\n  },\n  \"s\": \"\xc3\xa9\"\n}\n");
}

TEST(WriteJsonFileAtomic, SecondWriteReplacesAndLeavesNoTemporaryFiles) {
  test::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), {{"v", 1}}));
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), {{"v", 2}}));
  EXPECT_EQ(test::ReadFile(target), "{\n  \"v\": 2\n}\n");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteJsonFileAtomic, FailuresKeepTheOldTargetAndSayWhy) {
  test::TempDir dir;
  // A file where a folder should be: the folder cannot be created.
  const fs::path blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "x";
  std::string error;
  EXPECT_FALSE(WriteJsonFileAtomic((blocker / "state.json").string(), {{"v", 1}}, &error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;

  // A target that cannot be replaced (a non-empty folder): the temporary file goes away.
  const fs::path target = dir.path() / "busy.json";
  fs::create_directories(target / "inside");
  // Clearing the text keeps the first failure's reason from being taken for the second's.
  error.clear();
  EXPECT_FALSE(WriteJsonFileAtomic(target.string(), {{"v", 1}}, &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // These are blocker and busy.json; a leftover temporary file would make three.
  EXPECT_EQ(EntryCount(dir.path()), 2u);

  // A folder nothing can be created in, even by root.
  EXPECT_FALSE(WriteJsonFileAtomic("/proc/self/state.json", {{"v", 1}}, &error));
  // An empty name is an ordinary failure too, reported by the result and not by an exception.
  EXPECT_FALSE(WriteJsonFileAtomic("", {{"v", 1}}, &error));
}

TEST(WriteJsonFileAtomic, InvalidUtf8ThrowsBeforeTouchingTheTarget) {
  test::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), {{"v", 1}}));
  const std::string before = test::ReadFile(target);
  // The byte 0xff never occurs in UTF-8, so turning the document into text throws. The old content
  // and the single entry show that nothing was replaced or left over.
  EXPECT_THROW(WriteJsonFileAtomic(target.string(), {{"v", "\xff\xfe"}}), nlohmann::json::type_error);
  EXPECT_EQ(test::ReadFile(target), before);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(WriteJsonFileAtomic, OwnerOnlyMode) {
  test::TempDir dir;
  const fs::path target = dir.path() / "secret.json";
  // The mode comes after the error pointer, so nullptr holds that place. Octal 0600 lets only the
  // owner read and write.
  ASSERT_TRUE(WriteJsonFileAtomic(target.string(), {{"v", 1}}, nullptr, 0600));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteJsonFileAtomic, ConcurrentWritersOfOneTargetLeaveOneWholeDocument) {
  test::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      // All 160 writes must succeed although they aim at the same name.
      for (int i = 0; i < 20; ++i) EXPECT_TRUE(WriteJsonFileAtomic(target.string(), {{"writer", t}, {"i", i}}));
    });
  for (auto& w : writers) w.join();
  const auto doc = nlohmann::json::parse(test::ReadFile(target));
  // Every writer ends with i = 19, so whichever write lands last leaves 19; which writer that is
  // cannot be foretold.
  EXPECT_EQ(doc.at("i"), 19);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(KeepBrokenJsonFile, MovesTheFileToTheFirstFreeBadName) {
  test::TempDir dir;
  const fs::path target = dir.path() / "state.json";
  test::WriteFile(target, "{broken");
  EXPECT_EQ(KeepBrokenJsonFile(target.string()), target.string() + ".bad");
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(test::ReadFile(target.string() + ".bad"), "{broken");

  // An earlier copy is never overwritten.
  test::WriteFile(target, "second");
  // The first copy has no number, so the second one is called 2.
  EXPECT_EQ(KeepBrokenJsonFile(target.string()), target.string() + ".bad.2");
  EXPECT_EQ(test::ReadFile(target.string() + ".bad"), "{broken");
  EXPECT_EQ(test::ReadFile(target.string() + ".bad.2"), "second");
}

TEST(KeepBrokenJsonFile, LeavesWhatIsNotARegularFileOrHasNoFreeName) {
  test::TempDir dir;
  std::string error;
  const fs::path folder = dir.path() / "folder.json";
  fs::create_directory(folder);
  EXPECT_EQ(KeepBrokenJsonFile(folder.string(), &error), "");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // A missing file also gives an empty string, since there is nothing to keep.
  EXPECT_EQ(KeepBrokenJsonFile((dir.path() / "missing.json").string()), "");

  const fs::path target = dir.path() / "state.json";
  test::WriteFile(target, "x");
  test::WriteFile(target.string() + ".bad", "");
  // Together with .bad this takes 99 names, up to .bad.99. The helper then gives up and leaves the
  // original in place instead of overwriting a copy.
  for (int n = 2; n < 100; ++n) test::WriteFile(target.string() + ".bad." + std::to_string(n), "");
  EXPECT_EQ(KeepBrokenJsonFile(target.string(), &error), "");
  EXPECT_EQ(test::ReadFile(target), "x");
  EXPECT_NE(error.find("no free name"), std::string::npos) << error;
}
