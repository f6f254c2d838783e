/*
 * Looks up the real user id with getpwuid_r, whose result points into a local buffer, so the path
 * is copied into the returned string.
 */
#include "platform/user_account.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string AccountHomeDirectory() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir)
    return {};
  return result->pw_dir;
}

}  // namespace platform
