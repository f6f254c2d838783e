// The lock that tells a second copy of the program on the same home apart.

#include "platform/instance_lock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

using platform::HoldInstanceLock;
using platform::InstanceLockStatus;

TEST(InstanceLock, TheFirstHoldsItAndAnyOtherFindsItTaken) {
  test::TempDir dir;
  const std::string path = (dir.path() / "infolog.txt.lock").string();
  EXPECT_EQ(HoldInstanceLock(path), InstanceLockStatus::kHeld);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(HoldInstanceLock(path), InstanceLockStatus::kTaken);
  // Another process finds it taken too.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(HoldInstanceLock(path) == InstanceLockStatus::kTaken ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Another path is free.
  EXPECT_EQ(HoldInstanceLock((dir.path() / "other.lock").string()), InstanceLockStatus::kHeld);
}

TEST(InstanceLock, AFolderThatIsNotThereIsAFailureWithItsReason) {
  test::TempDir dir;
  std::string error;
  EXPECT_EQ(HoldInstanceLock((dir.path() / "missing" / "x.lock").string(), &error), InstanceLockStatus::kFailed);
  EXPECT_FALSE(error.empty());
}

// A file locked while its holder lives, in any process that holds the same
// open file (a child's fork of it too), and free once every holder is gone.
TEST(LockedFile, IsTakenWhileAnyHolderLivesAndFreeAfter) {
  test::TempDir dir;
  const std::string path = (dir.path() / "marker").string();
  std::string text;
  {
    std::optional<platform::LockedFile> held(std::in_place);
    ASSERT_TRUE(held->Create(path, "token\n", nullptr));
    std::string error;
    EXPECT_FALSE(platform::LockedFile().Create(path, "other\n", &error));
    EXPECT_EQ(platform::LockedFile().Open(path, 64, text, nullptr), InstanceLockStatus::kTaken);
    // A child that goes on holding it while this process lets go.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    held.reset();
    EXPECT_EQ(platform::LockedFile().Open(path, 64, text, nullptr), InstanceLockStatus::kTaken);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  platform::LockedFile opened;
  EXPECT_EQ(opened.Open(path, 64, text, nullptr), InstanceLockStatus::kHeld);
  EXPECT_EQ(text, "token\n");
  // Never through a link.
  std::filesystem::create_symlink(path, dir.path() / "link");
  std::string error;
  EXPECT_EQ(platform::LockedFile().Open((dir.path() / "link").string(), 64, text, &error), InstanceLockStatus::kFailed);
  EXPECT_FALSE(error.empty());
}
