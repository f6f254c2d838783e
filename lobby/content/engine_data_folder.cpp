#include "lobby/content/engine_data_folder.h"

#include <string>
#include <system_error>

#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_folders.h"

namespace palvestrine {

std::filesystem::path DefaultSpringDataDirectory() {
  namespace fs = std::filesystem;
  if (!IsWindowsPlatform()) {
    // The engine falls back on the account's home when HOME is unset; a
    // relative ".spring" would name a folder it never uses.
    return ProfileHomeDir() / ".spring";
  }
  const std::string localAppData = GetEnvOr("LOCALAPPDATA", "");
  if (!localAppData.empty()) return fs::path(localAppData) / "Spring";
  const std::string profile = GetEnvOr("USERPROFILE", "");
  if (!profile.empty()) return fs::path(profile) / "Documents" / "My Games" / "Spring";
  const std::string user = GetEnvOr("USERNAME", GetEnvOr("USER", "quopel"));
  const fs::path wineUserData = fs::path("drive_c") / "users" / user / "AppData" / "Local" / "Spring";
  const std::string prefix = GetEnvOr("WINEPREFIX", "");
  if (!prefix.empty()) return fs::path(prefix) / wineUserData;
  const std::string home = GetEnvOr("HOME", "");
  if (!home.empty()) return fs::path(home) / ".wine" / wineUserData;
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("Spring") : temp / "Spring";
}

std::filesystem::path EngineUserDataDirectory(const Settings& settings) {
  if (!settings.content_paths.empty() && !settings.content_paths.front().empty())
    return settings.content_paths.front();
  return DefaultSpringDataDirectory();
}

}  // namespace palvestrine
