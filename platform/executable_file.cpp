/*
 * Tests a file by its type and permission, and cuts a colon-separated list into folders.
 */
#include "platform/executable_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool IsUserExecutableFile(const std::string& path) {
  struct stat st {};
  // Folders can carry execute permission too, so X_OK alone would accept them.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> SearchPathFolders(const std::string& value) {
  std::vector<std::string> folders;
  size_t start = 0;
  for (;;) {
    const size_t end = value.find(':', start);
    const std::string entry = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "/bin::x:/usr/bin" yields "/bin" and "/usr/bin".
    if (!entry.empty() && entry[0] == '/') folders.push_back(entry);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return folders;
}

}  // namespace platform
