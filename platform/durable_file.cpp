/*
 * Puts files in place by rename, so that the target name does not show half-written content. One
 * way writes a temporary file, flushes it, renames it over the target and then flushes the folder,
 * in that order. The other moves an existing entry and refuses a taken name.
 */
#include "platform/durable_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Reads errno, so call it before close or unlink, which may overwrite it.
std::string ErrnoText(const char* what, const std::string& path) {
  return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

// "a.json" gives ".", "/a.json" gives "/" and "/x/a.json" gives "/x".
std::string ParentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool ReplaceFileWith(const std::string& target, const std::string& tempPath, std::string_view bytes, unsigned mode,
                     std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // O_EXCL|O_NOFOLLOW: never write through a link planted at the temporary name.
  const int fd =
      ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(ErrnoText("cannot create", tempPath));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string text = ErrnoText("cannot write", tempPath);
      ::close(fd);
      ::unlink(tempPath.c_str());
      return fail(std::move(text));
    }
    // write may take fewer bytes than asked: if 4 of 10 are taken, the next round writes 6 from
    // offset 4.
    done += static_cast<size_t>(n);
  }
  // Without this flush, a crash after the rename could leave the target name on a file whose data
  // never reached the disk.
  if (::fsync(fd) != 0) {
    std::string text = ErrnoText("cannot flush", tempPath);
    ::close(fd);
    ::unlink(tempPath.c_str());
    return fail(std::move(text));
  }
  ::close(fd);
  // rename works only within one file system, so tempPath must be on the target's.
  if (::rename(tempPath.c_str(), target.c_str()) != 0) {
    std::string text = ErrnoText("cannot replace", target);
    ::unlink(tempPath.c_str());
    return fail(std::move(text));
  }
  // The rename is durable only once the folder's entry is on disk.
  const int dir = ::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

MoveOutcome MoveWithoutReplacing(const std::string& from, const std::string& to, std::string* error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveOutcome::kMoved;
  if (errno == EEXIST) return MoveOutcome::kTargetTaken;
  // A file system without the flag still links a file without replacing.
  struct stat status {};
  // errno is tested before lstat can change it. Folders cannot be hard-linked, so only regular
  // files qualify.
  if ((errno == EINVAL || errno == ENOSYS) && ::lstat(from.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return MoveOutcome::kMoved;
    }
    if (errno == EEXIST) return MoveOutcome::kTargetTaken;
  }
  if (error) *error = ErrnoText("cannot move to", to);
  return MoveOutcome::kFailed;
}

}  // namespace platform
