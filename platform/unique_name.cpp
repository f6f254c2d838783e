/*
 * Hands the caller's string to mkostemp or mkdtemp, which write the chosen name into it, and turns
 * a failure's errno into text when asked.
 */
#include "platform/unique_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>

namespace platform {

int CreateUniqueFile(std::string& pattern, std::string* error) {
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0 && error) *error = std::strerror(errno);
  return fd;
}

bool CreateUniqueFolder(std::string& pattern, std::string* error) {
  if (::mkdtemp(pattern.data())) return true;
  if (error) *error = std::strerror(errno);
  return false;
}

}  // namespace platform
