/*
 * Picks the engine's write folder and tests whether another folder lies in one the user owns. The
 * first configured content path wins; without one, platform rules and environment variables
 * decide. IsUserDataFolder adds that answer to the profile and the other known data folders, then
 * compares resolved paths name by name. Nothing is cached here, so a changed setting or variable
 * counts from the next call.
 */
#include "lobby/content/engine_data_folder.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "lobby/content/content_records.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_folders.h"

namespace palvestrine {
namespace {

// Links and ".." are resolved for the part of the path that exists, so a folder not created yet
// can still be compared. When the file system reports an error, only the text of the path is
// tidied.
std::filesystem::path Resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : resolved;
}

// Compares whole path components, not characters: "/data/spring-old" is not inside "/data/spring",
// while "/data/spring/cache" and the folder itself are. An empty folder holds nothing, so a blank
// setting can't match every path.
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const std::filesystem::path p = Resolved(path);
  const std::filesystem::path f = Resolved(folder);
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // the empty name a trailing separator leaves
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

}  // namespace

std::filesystem::path DefaultSpringDataDirectory() {
  namespace fs = std::filesystem;
  if (!IsWindowsPlatform()) {
    // The engine falls back on the account's home when HOME is unset; a
    // relative ".spring" would name a folder it never uses.
    return ProfileHomeDir() / ".spring";
  }
  const std::string localAppData = GetEnvOr("LOCALAPPDATA", "");
  // A variable set to an empty text counts as unset and the next choice is tried; otherwise the
  // result would shrink to a bare relative "Spring".
  if (!localAppData.empty()) return fs::path(localAppData) / "Spring";
  const std::string profile = GetEnvOr("USERPROFILE", "");
  if (!profile.empty()) return fs::path(profile) / "Documents" / "My Games" / "Spring";
  const fs::path wineHome = WineUserHome({});
  if (!wineHome.empty()) return wineHome / "AppData" / "Local" / "Spring";
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("Spring") : temp / "Spring";
}

std::filesystem::path EngineUserDataDirectory(const Settings& settings) {
  return EngineUserDataDirectory(settings.content_paths);
}

std::filesystem::path EngineUserDataDirectory(const std::vector<std::filesystem::path>& contentPaths) {
  // Only the first entry is looked at: when it is blank, the default is used even if later entries
  // are filled.
  if (!contentPaths.empty() && !contentPaths.front().empty()) return contentPaths.front();
  return DefaultSpringDataDirectory();
}

bool IsUserDataFolder(const std::filesystem::path& folder, const Settings& settings,
                      const LocalContentDatabase& database) {
  std::vector<std::filesystem::path> owned = {EngineUserDataDirectory(settings), ProfileHomeDir()};
  owned.insert(owned.end(), settings.content_paths.begin(), settings.content_paths.end());
  owned.insert(owned.end(), database.data_dirs.begin(), database.data_dirs.end());
  return std::any_of(owned.begin(), owned.end(),
                     [&](const std::filesystem::path& base) { return IsInside(folder, base); });
}

}  // namespace palvestrine
