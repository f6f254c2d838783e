/*
 * Takes the first usable base folder and only builds the path, creating nothing.
 */
#include "app/local_data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string MarvolundLocalDataDir() {
  namespace fs = std::filesystem;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return (fs::path(data) / "Marvolund").string();
  const char* home = std::getenv("HOME");
  fs::path base;
  if (home && *home) {
    base = home;
  } else {
    // If the lookup fails it does not throw, and the result is a relative path.
    std::error_code ec;
    base = fs::current_path(ec);
  }
  return (base / ".local" / "share" / "Marvolund").string();
}
