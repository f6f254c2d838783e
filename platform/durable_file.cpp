#include "platform/durable_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

std::string ErrnoText(const char* what, const std::string& path) {
  return std::string(what) + " '" + path + "': " + std::strerror(errno);
}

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
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    std::string text = ErrnoText("cannot flush", tempPath);
    ::close(fd);
    ::unlink(tempPath.c_str());
    return fail(std::move(text));
  }
  ::close(fd);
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

}  // namespace platform
