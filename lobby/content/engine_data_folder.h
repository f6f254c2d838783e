#pragma once
// Which folder the engine keeps its user data in (its write folder: rapid
// pool, caches, downloaded content, springsettings.cfg).
//
// EngineUserDataDirectory is THE answer for the whole program: the engine
// launch passes it as the engine's data folder, the unitsync set-up names it
// in the SpringData setting, and the rapid/pool/cache cleanup empties folders
// inside it. Compute it nowhere else, so that "clean" always empties the
// folders the engine really uses.

#include <filesystem>
#include <vector>

namespace palvestrine {

struct LocalContentDatabase;
struct Settings;

// The engine's own default user data folder, ignoring the settings.
// Windows conventions: LOCALAPPDATA\Spring, else USERPROFILE\Documents\My
// Games\Spring, else the Wine user's AppData\Local\Spring (WINEPREFIX, else
// HOME\.wine; user USERNAME, else USER, else "quopel"), else Spring under the
// temporary folder. Otherwise: ~/.spring (HOME, else the account's home).
// Neither checked for existence nor made absolute.
std::filesystem::path DefaultSpringDataDirectory();

// The engine data folder for this program: the first configured content
// folder when there is one, else DefaultSpringDataDirectory().
std::filesystem::path EngineUserDataDirectory(const Settings& settings);
// The same for the configured content folders alone.
std::filesystem::path EngineUserDataDirectory(const std::vector<std::filesystem::path>& contentPaths);

// Whether `folder` lies in a folder of the user's own: the engine data
// folder, the content and scanned data folders, or the profile. The engine's
// configuration files are written only there, never beside an engine or a
// library in a program or system folder.
bool IsUserDataFolder(const std::filesystem::path& folder, const Settings& settings,
                      const LocalContentDatabase& database);

}  // namespace palvestrine
