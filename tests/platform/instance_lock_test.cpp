// The lock that tells a second copy of the program on the same home apart.

#include "platform/instance_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
