/*
 * Opens, reads, writes and identifies files by path, refusing what is not a regular file. The
 * opening functions open first and then check the descriptor, so a path swapped in between cannot
 * slip another file past the check. ReadRegularFile and OpenRegularFileUpTo build on
 * OpenRegularFileForReading, which shares KeepIfRegular with OpenPrivateFileForWriting. A refused
 * descriptor is closed before the return, so the caller owns one only on success.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// For code EACCES and path a.txt this gives: cannot open 'a.txt': Permission denied.
std::string ErrnoText(const char* what, const std::string& path, int code) {
  return std::string(what) + " '" + path + "': " + std::strerror(code);
}

// True when `fd` is a regular file; otherwise closes it and fills `error`.
bool KeepIfRegular(int fd, const std::string& path, std::string* error) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The text is built before the close, which could overwrite errno.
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
    // `error` stays untouched here: the status alone tells absence from failure.
    if (code == ENOENT) return FileOpenStatus::kMissing;
    if (error) *error = ErrnoText("cannot open", path, code);
    return FileOpenStatus::kFailed;
  }
  if (!KeepIfRegular(opened, path, error)) return FileOpenStatus::kFailed;
  const int flags = ::fcntl(opened, F_GETFL);
  // Clears just the one flag and keeps the others. A failure here does not undo the open, as the
  // flag has no effect on reads of a regular file.
  if (flags >= 0) ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
  *fd = opened;
  return FileOpenStatus::kOpened;
}

FileOpenStatus OpenRegularFileUpTo(const std::string& path, std::uint64_t maxBytes, int* fd, std::uint64_t* size,
                                   std::string* error) {
  *size = 0;
  const FileOpenStatus status = OpenRegularFileForReading(path, fd, error);
  if (status != FileOpenStatus::kOpened) return status;
  struct stat st {};
  if (::fstat(*fd, &st) != 0) {
    // Both refusals fall through to the shared close below, which also resets `*fd`. The limit
    // itself is allowed: with `maxBytes` 10, a file of 10 bytes opens and one of 11 does not.
    if (error) *error = ErrnoText("cannot inspect", path, errno);
  } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    if (error) *error = "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes";
  } else {
    *size = static_cast<std::uint64_t>(st.st_size);
    return FileOpenStatus::kOpened;
  }
  ::close(*fd);
  *fd = -1;
  return FileOpenStatus::kFailed;
}

// pread leaves the descriptor's own position alone. On false, `out` may already be partly filled.
bool ReadFileAt(int fd, std::uint64_t offset, void* out, std::size_t length) {
  auto* bytes = static_cast<char*>(out);
  while (length > 0) {
    // Checked in each round because `offset` advances; a larger value would turn negative in the
    // cast.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t n = ::pread(fd, bytes, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended early: 10 bytes asked at offset 95 of a 100-byte file bring 5,
    // then 0, so the result is false.
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteFully(int fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, and the caller would otherwise read a stale one.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Not retried, even on EINTR: Linux has already released the number, and another thread may have
// it by then.
bool CloseFile(int fd) { return ::close(fd) == 0; }

bool SetFileMode(int fd, unsigned mode, std::string* error) {
  if (::fchmod(fd, static_cast<mode_t>(mode)) == 0) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

bool RegularFileStamp(const std::string& path, FileStamp* stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  stamp->size = static_cast<std::uint64_t>(st.st_size);
  // The cast comes first so that the product is 64 bits wide: 2 s and 5 ns give 2000000005.
  stamp->modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool RegularFileIdentity(const std::string& path, bool followLink, FileIdentity* identity) {
  struct stat st {};
  // lstat describes the link itself, which is not a regular file, so an unfollowed link ends in
  // false below.
  const int rc = followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0 || !S_ISREG(st.st_mode)) return false;
  // Inode numbers repeat across file systems, so the device is needed as well.
  identity->device = static_cast<std::uint64_t>(st.st_dev);
  identity->inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

FileCreateStatus CreateNewPrivateFile(const std::string& path, int* fd, std::string* error) {
  *fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (*fd >= 0) return FileCreateStatus::kCreated;
  const int code = errno;
  // O_EXCL makes the check and the creation one step, so of two racing callers just one gets
  // kCreated.
  if (code == EEXIST) return FileCreateStatus::kExists;
  if (error) *error = ErrnoText("cannot create", path, code);
  return FileCreateStatus::kFailed;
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
    // Counts the bytes really read, not the size fstat reports, since a file can grow meanwhile.
    // Tested before the append, so `bytes` never exceeds the cap.
    if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      result.error = "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes";
      break;
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // A non-empty `error` is the loop's failure mark; what was read so far is dropped, so no caller
  // takes part of a file for the whole.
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
  // From here the stream owns `fd`, and fclose closes it; only when fdopen fails is it closed
  // here.
  std::FILE* file = ::fdopen(fd, append ? "a" : "w");
  if (!file) {
    if (error) *error = ErrnoText("cannot open", path, errno);
    ::close(fd);
  }
  return file;
}

}  // namespace platform
