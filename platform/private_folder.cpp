/*
 * Makes a folder and then checks what really lies at that name, so a new and an existing folder
 * pass the same tests.
 */
#include "platform/private_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

bool MakePrivateFolder(const std::string& path, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (path.empty()) return fail("no folder given");
  const std::filesystem::path folder(path);
  if (folder.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return fail(ec.message());
  }
  // EEXIST is let through, as the checks below judge what is there.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
  struct stat st {};
  // lstat describes a link itself, where stat would describe its target.
  if (::lstat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
  if (S_ISLNK(st.st_mode)) return fail("'" + path + "' is a link, not a private folder");
  if (!S_ISDIR(st.st_mode)) return fail(std::strerror(ENOTDIR));
  if (st.st_uid != ::geteuid()) return fail("'" + path + "' belongs to another user");
  // Mode 0755 leaves 055 under this mask and is narrowed; 0700 leaves 0.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return fail(std::strerror(errno));
  return true;
}

}  // namespace platform
