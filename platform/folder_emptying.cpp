#include "platform/folder_emptying.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The names in the folder open at `fd`, read whole before anything is deleted
// so that deleting does not disturb the listing. False with errno set when
// the listing failed.
bool ReadNames(int fd, std::vector<std::string>& names) {
  const int listFd = ::dup(fd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    const int saved = errno;
    ::close(listFd);
    errno = saved;
    return false;
  }
  bool ok = true;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      ok = errno == 0;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  const int saved = errno;
  ::closedir(dir);
  errno = saved;
  return ok;
}

void RemoveEntry(int parentFd, const std::string& name, const std::string& path, EmptyFolderResult& result);

// Deletes what the folder open at `fd` holds (what could be listed of it).
// False with errno set when the listing failed.
bool RemoveContents(int fd, const std::string& path, EmptyFolderResult& result) {
  std::vector<std::string> names;
  const bool listed = ReadNames(fd, names);
  const int listError = errno;
  for (const std::string& name : names) RemoveEntry(fd, name, JoinPath(path, name), result);
  errno = listError;
  return listed;
}

void RemoveEntry(int parentFd, const std::string& name, const std::string& path, EmptyFolderResult& result) {
  auto fail = [&](int error) { result.failures.push_back({path, std::strerror(error)}); };
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) fail(errno);  // gone meanwhile: nothing to delete
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parentFd, name.c_str(), 0) == 0)
      ++result.removed;
    else if (errno != ENOENT)
      fail(errno);
    return;
  }
  // O_NOFOLLOW: a folder replaced by a link since fstatat fails here (ELOOP).
  const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    fail(errno);
    return;
  }
  const size_t failuresBefore = result.failures.size();
  if (!RemoveContents(fd, path, result)) fail(errno);
  ::close(fd);
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) {
    ++result.removed;
    return;
  }
  // When something inside failed, that failure already says why.
  const bool explained = result.failures.size() > failuresBefore;
  if (!explained && errno != ENOENT) fail(errno);
}

}  // namespace

EmptyFolderResult EmptyFolder(const std::string& folder) {
  EmptyFolderResult result;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      result.outcome = EmptyFolderOutcome::Missing;
    } else {
      result.outcome = EmptyFolderOutcome::ScanFailed;
      result.scanError = std::strerror(errno);
    }
    return result;
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (::stat(folder.c_str(), &target) != 0)
      result.outcome = EmptyFolderOutcome::Missing;
    else
      result.outcome = S_ISDIR(target.st_mode) ? EmptyFolderOutcome::SymbolicLink : EmptyFolderOutcome::NotDirectory;
    return result;
  }
  if (!S_ISDIR(st.st_mode)) {
    result.outcome = EmptyFolderOutcome::NotDirectory;
    return result;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      result.outcome = EmptyFolderOutcome::SymbolicLink;
    } else {
      result.outcome = EmptyFolderOutcome::ScanFailed;
      result.scanError = std::strerror(errno);
    }
    return result;
  }
  if (RemoveContents(fd, folder, result)) {
    result.outcome = EmptyFolderOutcome::Emptied;
  } else {
    result.outcome = EmptyFolderOutcome::ScanFailed;
    result.scanError = std::strerror(errno);
  }
  ::close(fd);
  return result;
}

}  // namespace platform
