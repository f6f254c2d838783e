#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string ErrnoText(const char* what, const std::string& path, int code) {
  return std::string(what) + " '" + path + "': " + std::strerror(code);
}

// True when `fd` is a regular file; otherwise closes it and fills `error`.
bool KeepIfRegular(int fd, const std::string& path, std::string* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    if (error) *error = ErrnoText("cannot inspect", path, errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = "'" + path + "' is not a regular file";
    ::close(fd);
    return false;
  }
  return true;
}

}  // namespace

FileOpenStatus OpenRegularFileForReading(const std::string& path, int* fd, std::string* error) {
  *fd = -1;
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever.
  const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) {
    const int code = errno;
    if (code == ENOENT) return FileOpenStatus::kMissing;
    if (error) *error = ErrnoText("cannot open", path, code);
    return FileOpenStatus::kFailed;
  }
  if (!KeepIfRegular(opened, path, error)) return FileOpenStatus::kFailed;
  const int flags = ::fcntl(opened, F_GETFL);
  if (flags >= 0) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  *fd = opened;
  return FileOpenStatus::kOpened;
}

FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  FileContents result;
  int fd = -1;
  result.status = OpenRegularFileForReading(path, &fd, &result.error);
  if (result.status != FileOpenStatus::kOpened) return result;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.error = ErrnoText("cannot read", path, errno);
      break;
    }
    if (n == 0) break;
    if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      result.error = "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes";
      break;
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!result.error.empty()) {
    result.status = FileOpenStatus::kFailed;
    result.bytes.clear();
  }
  return result;
}

std::FILE* OpenPrivateFileForWriting(const std::string& path, bool append, std::string* error) {
  // O_NONBLOCK only so that a FIFO planted at the path cannot hold the open;
  // it is refused right after.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    if (error) *error = ErrnoText("cannot open", path, errno);
    return nullptr;
  }
  if (!KeepIfRegular(fd, path, error)) return nullptr;
  const int now = ::fcntl(fd, F_GETFL);
  if (now >= 0) ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
  // A file left by an older run with wider permissions is narrowed too.
  if (::fchmod(fd, 0600) != 0 || (!append && ::ftruncate(fd, 0) != 0)) {
    if (error) *error = ErrnoText("cannot prepare", path, errno);
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, append ? "a" : "w");
  if (!file) {
    if (error) *error = ErrnoText("cannot open", path, errno);
    ::close(fd);
  }
  return file;
}

}  // namespace platform
