/*
 * Checks how platform opens, reads, creates and writes files, using real entries in a temporary
 * directory: plain files, links, FIFOs and folders. Each test puts the entries in place, calls one
 * of the functions, then looks at the status, the message, the descriptor's flags or the mode on
 * disk. What a call wrote is read back by path through ReadBack, so those checks also rest on
 * ReadRegularFile working. Descriptors and streams that a call hands over are closed by the test.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using platform::FileOpenStatus;

namespace {

// Drops the status: a failed or missing read gives an empty string as well, so a result of "" does
// not by itself prove that the file is there. The cap is 1 MiB, far above what these tests write.
std::string ReadBack(const fs::path& path) {
  const platform::FileContents c = platform::ReadRegularFile(path.string(), 1 << 20);
  return c.bytes;
}

}  // namespace

// A FIFO without a writer would block a plain open for ever: this test would
// hang rather than fail if the FIFO case were opened blocking.
TEST(ReadRegularFile, OnlyRegularFilesAreReadAndEveryOtherThingIsAFailureOrMissing) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "plain", "hello");
  // 2000 bytes against the cap of 1000 passed in the loop: a regular file that is refused for its
  // size alone.
  test::WriteFile(dir.path() / "big", std::string(2000, 'x'));
  fs::create_directory(dir.path() / "folder");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.path() / "plain", dir.path() / "link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");

  struct Case {
    const char* name;
    FileOpenStatus status;
    const char* bytes;
    // Only a piece of the message is looked for. An empty piece is found at position 0 of whatever
    // string it is sought in, so the rows with "" put no demand on the message.
    const char* errorPart;
  };
  const Case cases[] = {
      {"plain", FileOpenStatus::kOpened, "hello", ""},
      {"link", FileOpenStatus::kOpened, "hello", ""},  // a link the user made to their own file is read
      {"missing", FileOpenStatus::kMissing, "", ""},
      {"dangling", FileOpenStatus::kMissing, "", ""},
      {"folder", FileOpenStatus::kFailed, "", "not a regular file"},
      {"fifo", FileOpenStatus::kFailed, "", "not a regular file"},
      {"big", FileOpenStatus::kFailed, "", "larger than 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::FileContents got = platform::ReadRegularFile((dir.path() / c.name).string(), 1000);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.bytes, c.bytes);
    EXPECT_NE(got.error.find(c.errorPart), std::string::npos) << got.error;
  }
}

TEST(OpenRegularFileForReading, TheDescriptorBlocksAgainAndClosesOnExec) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "plain", "x");
  int fd = -1;
  ASSERT_EQ(platform::OpenRegularFileForReading((dir.path() / "plain").string(), &fd), FileOpenStatus::kOpened);
  // Two different sets of flags: O_NONBLOCK is a file status flag, read with F_GETFL, while
  // FD_CLOEXEC belongs to the descriptor and is read with F_GETFD.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
}

TEST(OpenPrivateFileForWriting, OwnerOnlyNeverThroughALinkNorIntoAFifo) {
  test::TempDir dir;
  const fs::path fresh = dir.path() / "fresh.log";
  std::string error;
  std::FILE* file = platform::OpenPrivateFileForWriting(fresh.string(), false, &error);
  ASSERT_NE(file, nullptr) << error;
  std::fputs("one\n", file);
  std::fclose(file);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Append keeps, truncate empties; a wider old file is narrowed.
  ::chmod(fresh.c_str(), 0644);
  file = platform::OpenPrivateFileForWriting(fresh.string(), true, &error);
  ASSERT_NE(file, nullptr) << error;
  std::fputs("two\n", file);
  // The text may sit in the stream's buffer until fclose writes it out, so the close has to come
  // before ReadBack opens the path anew.
  std::fclose(file);
  EXPECT_EQ(ReadBack(fresh), "one\ntwo\n");
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  file = platform::OpenPrivateFileForWriting(fresh.string(), false, &error);
  ASSERT_NE(file, nullptr) << error;
  std::fclose(file);
  EXPECT_EQ(ReadBack(fresh), "");

  // A link planted at the name: refused, its target untouched.
  test::WriteFile(dir.path() / "victim", "keep me");
  fs::create_symlink(dir.path() / "victim", dir.path() / "planted.log");
  // Emptied first, so that a message found after the call can only come from this refusal.
  error.clear();
  EXPECT_EQ(platform::OpenPrivateFileForWriting((dir.path() / "planted.log").string(), false, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadBack(dir.path() / "victim"), "keep me");

  // A FIFO, with or without a reader, is refused at once.
  ASSERT_EQ(::mkfifo((dir.path() / "fifo.log").c_str(), 0600), 0);
  // Nothing has this FIFO open for reading, so a blocking open for writing would wait here and
  // hang the test.
  EXPECT_EQ(platform::OpenPrivateFileForWriting((dir.path() / "fifo.log").string(), false, &error), nullptr);
  fs::create_directory(dir.path() / "folder.log");
  EXPECT_EQ(platform::OpenPrivateFileForWriting((dir.path() / "folder.log").string(), false, &error), nullptr);
}

TEST(OpenRegularFileUpTo, GivesTheSizeAndRefusesAFileOverTheCap) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "ten", "0123456789");
  const std::string ten = (dir.path() / "ten").string();
  struct Case {
    std::uint64_t cap;
    FileOpenStatus status;
    std::uint64_t size;
  };
  // The file holds ten bytes: a cap of 10 still admits it, so the cap is inclusive, and 9 is the
  // first that refuses it.
  for (const Case& c : {Case{10, FileOpenStatus::kOpened, 10}, Case{9, FileOpenStatus::kFailed, 0}}) {
    SCOPED_TRACE(c.cap);
    int fd = -1;
    // 99 is a size neither row expects, so the refusal has to set it to 0 and not just leave it
    // alone.
    std::uint64_t size = 99;
    std::string error;
    EXPECT_EQ(platform::OpenRegularFileUpTo(ten, c.cap, &fd, &size, &error), c.status);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(fd >= 0, c.status == FileOpenStatus::kOpened);
    if (fd < 0) {
      EXPECT_NE(error.find("larger than 9 bytes"), std::string::npos) << error;
      continue;
    }
    // One byte more than is read: the fourth stays zero and ends the string for EXPECT_STREQ.
    // Three bytes from offset 3 of "0123456789" are "345".
    char middle[4] = {};
    EXPECT_TRUE(platform::ReadFileAt(fd, 3, middle, 3));
    EXPECT_STREQ(middle, "345");
    // From offset 8 only "89" is left, two bytes of the three asked for, and a short read counts
    // as a failure.
    EXPECT_FALSE(platform::ReadFileAt(fd, 8, middle, 3));  // runs past the end
    EXPECT_TRUE(platform::CloseFile(fd));
  }
}

TEST(CreateNewPrivateFile, OwnerOnlyAndNeverOverAnythingThere) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "victim", "keep me");
  test::WriteFile(dir.path() / "taken", "old");
  fs::create_symlink(dir.path() / "victim", dir.path() / "link");
  // An open that followed this link could create "nowhere" behind it; the exists check near the
  // end shows that it was not made.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");

  int fd = -1;
  const std::string fresh = (dir.path() / "fresh").string();
  ASSERT_EQ(platform::CreateNewPrivateFile(fresh, &fd), platform::FileCreateStatus::kCreated);
  EXPECT_TRUE(platform::WriteFully(fd, "new", 3));
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_TRUE(platform::CloseFile(fd));
  EXPECT_EQ(ReadBack(fresh), "new");
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  for (const char* name : {"taken", "link", "dangling"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::CreateNewPrivateFile((dir.path() / name).string(), &fd), platform::FileCreateStatus::kExists);
    // fd held a real descriptor earlier in the test, so a refusal must leave -1 and not a stale
    // number that a caller might close.
    EXPECT_EQ(fd, -1);
  }
  EXPECT_EQ(ReadBack(dir.path() / "victim"), "keep me");
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  std::string error;
  // A parent folder that is absent is not made on the way, and it is told apart from a name
  // already in use.
  EXPECT_EQ(platform::CreateNewPrivateFile((dir.path() / "no-folder" / "x").string(), &fd, &error),
            platform::FileCreateStatus::kFailed);
  EXPECT_FALSE(error.empty());
}
