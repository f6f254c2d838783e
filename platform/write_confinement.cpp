#include "platform/write_confinement.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

// Rights of later Landlock versions, which older headers lack.
constexpr std::uint64_t kRefer = 1ULL << 13;     // version 2: linking and renaming across folders
constexpr std::uint64_t kTruncate = 1ULL << 14;  // version 3

// Every way of changing the file system that Landlock's first version
// governs; reading and running stay free.
constexpr std::uint64_t kWrites = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                                  LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                                  LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                                  LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                                  LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;

// The Landlock version the kernel offers; 0 when it offers none.
long LandlockVersion() {
  const long version = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version > 0 ? version : 0;
}

}  // namespace

bool CanConfineWrites() { return LandlockVersion() >= 1; }

int ConfineWritesToFolder(int folderFd) {
  const long version = LandlockVersion();
  if (version < 1) return errno != 0 ? errno : ENOSYS;
  // A version that governs a right but is not told to would leave it free.
  std::uint64_t governed = kWrites;
  if (version >= 2) governed |= kRefer;
  if (version >= 3) governed |= kTruncate;
  landlock_ruleset_attr ruleset{};
  ruleset.handled_access_fs = governed;
  // The first field alone: older kernels know no other.
  const int rules =
      static_cast<int>(::syscall(SYS_landlock_create_ruleset, &ruleset, sizeof ruleset.handled_access_fs, 0));
  if (rules < 0) return errno;
  landlock_path_beneath_attr beneath{};
  beneath.allowed_access = governed;
  beneath.parent_fd = folderFd;
  int failed = 0;
  if (::syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0) failed = errno;
  // Output thrown away ("2>/dev/null") is no write to keep in.
  const int sink = ::open("/dev/null", O_PATH | O_CLOEXEC);
  if (!failed && sink >= 0) {
    landlock_path_beneath_attr discard{};
    discard.allowed_access = governed & (LANDLOCK_ACCESS_FS_WRITE_FILE | kTruncate);
    discard.parent_fd = sink;
    if (::syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &discard, 0) != 0) failed = errno;
  }
  if (sink >= 0) ::close(sink);
  // Landlock asks for this of a process without privileges: no program it
  // runs can gain rights the confinement would not see.
  if (!failed && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) failed = errno;
  if (!failed && ::syscall(SYS_landlock_restrict_self, rules, 0) != 0) failed = errno;
  ::close(rules);
  return failed;
}

}  // namespace platform
