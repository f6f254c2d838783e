/*
 * Takes exclusive flock locks without waiting, each lasting as long as its open descriptor.
 * HoldInstanceLock leaves its descriptor open with no owner, while LockedFile keeps one in fd_ and
 * closes it on destruction. LockedFile sets fd_ only after the file is locked and its text written
 * or read.
 */
#include "platform/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/regular_file.h"

namespace platform {

InstanceLockStatus HoldInstanceLock(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return InstanceLockStatus::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InstanceLockStatus::kHeld;  // kept open: the lock lives with it
  // Saved first, since close may overwrite errno.
  const int why = errno;
  ::close(fd);
  if (why == EWOULDBLOCK) return InstanceLockStatus::kTaken;
  if (error) *error = std::strerror(why);
  return InstanceLockStatus::kFailed;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LockedFile::Create(const std::string& path, std::string_view text, std::string* error) {
  int fd = -1;
  if (CreateNewPrivateFile(path, &fd, error) != FileCreateStatus::kCreated) {
    if (error && error->empty()) *error = "the name is taken";
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteFully(fd, text.data(), text.size())) {
    if (error) *error = std::strerror(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

InstanceLockStatus LockedFile::Open(const std::string& path, std::size_t maxBytes, std::string& text,
                                    std::string* error) {
  auto failed = [&](int why) {
    if (error) *error = std::strerror(why);
    return InstanceLockStatus::kFailed;
  };
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the file type check then
  // turns the pipe away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (error) *error = "not a regular file";
    return InstanceLockStatus::kFailed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) return InstanceLockStatus::kTaken;
    return failed(why);
  }
  // Room for the most that is wanted, cut to what was read: with maxBytes 4, a 10-byte file gives
  // its first 4 bytes.
  text.assign(maxBytes, '\0');
  const ssize_t n = ::read(fd, text.data(), maxBytes);
  if (n < 0) {
    const int why = errno;
    ::close(fd);
    return failed(why);
  }
  text.resize(static_cast<std::size_t>(n));
  // An earlier lock is dropped only here, so a failed Open leaves it held.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return InstanceLockStatus::kHeld;
}

}  // namespace platform
