#include "platform/executable_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsUserExecutableFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

}  // namespace platform
