// Where the unitsync library is looked for.
#include <set>
#include <system_error>

#include "lobby/content/content_records.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/engine_trust.h"
#include "lobby/content/folder_walk.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"

namespace palvestrine {
namespace fs = std::filesystem;

void UnitsyncCandidatePaths(std::vector<fs::path>& folders, const fs::path& executable) {
  if (executable.empty()) return;
  const fs::path folder = executable.parent_path();
  const fs::path above = folder.parent_path();
  folders.push_back(folder);
  folders.push_back(folder / "lib");
  folders.push_back(above);
  folders.push_back(above / "lib");
}

std::vector<fs::path> UnitsyncSearchFolders(const Settings& settings, const LocalContentDatabase& database) {
  std::vector<fs::path> folders;
  UnitsyncCandidatePaths(folders, settings.engine_executable);
  for (const EngineRecord& engine : database.engines)
    if (!engine.unverified) UnitsyncCandidatePaths(folders, engine.executable);
  const fs::path dataDir = EngineUserDataDirectory(settings);
  folders.push_back(dataDir / "engine");
  folders.push_back(dataDir / "engines");
  for (const fs::path& dir : database.data_dirs) {
    folders.push_back(dir / "engine");
    folders.push_back(dir / "engines");
    folders.push_back(dir / "engine" / "windows64");
    folders.push_back(dir / "engine" / "win64");
  }
  return folders;
}

fs::path FindUnitsyncLibrary(const std::vector<fs::path>& folders) {
  const bool windows = IsWindowsPlatform();
  const char* const direct = windows ? "unitsync.dll" : "libunitsync.so";
  auto isLibraryName = [&](const fs::path& name) {
    return windows ? (name == "unitsync.dll" || name == "libunitsync.dll") : name == "libunitsync.so";
  };
  std::set<fs::path> visited;
  for (const fs::path& folder : folders) {
    if (folder.empty()) continue;
    std::error_code ec;
    fs::path key = fs::weakly_canonical(folder, ec);
    if (ec) key = folder;
    if (!visited.insert(key).second) continue;
    // An engine installed on the player's word never runs inside the program.
    if (InUnverifiedEngine(folder)) continue;
    if (fs::is_regular_file(folder / direct, ec)) return folder / direct;
    if (!fs::is_directory(folder, ec)) continue;
    // Unreadable sub-folders are passed over; any other error ends this folder's walk.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // A hidden folder is an unpacking under way or one a killed run left
      // half written: a library there may be cut short, whatever its age.
      // An engine installed on the player's word is not entered either.
      if (IsHiddenName(it->path()) || HoldsUnverifiedMark(it->path())) {
        it.disable_recursion_pending();
        continue;
      }
      std::error_code kindError;
      if (isLibraryName(it->path().filename()) && it->is_regular_file(kindError)) return it->path();
    }
  }
  return {};
}

}  // namespace palvestrine
