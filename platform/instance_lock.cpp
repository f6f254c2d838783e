#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

namespace platform {

InstanceLockStatus HoldInstanceLock(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return InstanceLockStatus::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLockStatus::kHeld;  // kept open: the lock lives with it
  const int why = errno;
  ::close(fd);
  if (why == EWOULDBLOCK) return InstanceLockStatus::kTaken;
  if (error) *error = std::strerror(why);
  return InstanceLockStatus::kFailed;
}

}  // namespace platform
