#pragma once
// The Windows-conventions switch and the Wine folders a Windows build finds
// under Linux.

#include <filesystem>
#include <string>

namespace palvestrine {

// Process-wide switch for Windows conventions (user folders, ".exe" engines,
// the unitsync file name). Written once at start-up before any background work
// starts; read from any thread afterwards.
void SetWindowsPlatform(bool on);
bool IsWindowsPlatform();

// The Wine prefix: WINEPREFIX, else HOME/.wine, else `fallback`.
std::filesystem::path WinePrefix(const std::filesystem::path& fallback);
// The Windows user's name: USERNAME, else USER, else "quopel".
std::string WineUserName();
// The Windows user's home inside the Wine prefix: <prefix>/drive_c/users/<user>;
// `fallback` when neither WINEPREFIX nor HOME is set.
std::filesystem::path WineUserHome(const std::filesystem::path& fallback);

}  // namespace palvestrine
