#pragma once
// Paths written the way a Windows program (the engine under Wine, or on
// Windows) sees them; used where a path goes into the engine's own files.

#include <filesystem>
#include <string>

namespace palvestrine {

// WINEPREFIX, else HOME/.wine, else the relative ".wine".
std::filesystem::path WinePrefixDirectory();

// "D:/Games" -> "D:\Games". Other paths are taken as paths of the Wine
// installation: inside <prefix>/drive_<c..z> they get that drive letter
// (".../drive_c/Games" -> "C:\Games"), anything else lands on Z:
// ("/srv/spring" -> "Z:\srv\spring").
std::string ToWindowsPath(const std::filesystem::path& path);

}  // namespace palvestrine
