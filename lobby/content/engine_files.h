#pragma once
// Engine executables: their names, the executable test, and the version and
// platform read from an executable's path.

#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

// "recoil.exe", "spring.exe" with the Windows conventions on; "recoil",
// "spring" otherwise.
std::vector<std::string> EngineExecutableNames();

// Windows conventions: a regular file with the extension ".exe". Otherwise:
// a regular file that this user may execute, whatever its name.
bool IsExecutableFile(const std::filesystem::path& path);

// The version from the folder holding the executable. Platform folders
// ("windows", "win64", "bin", "x64", "x86") between the version folder and the
// executable are stepped over, and a "spring " or "recoil_" prefix is dropped.
std::string EngineVersionFromPath(const std::filesystem::path& executable);

// An EnginePlatform value for the executable.
int EnginePlatformOf(const std::filesystem::path& executable);

// An engine of that platform runs in this build: unknown, or Windows with the
// Windows conventions on and Linux with them off.
bool EnginePlatformFitsBuild(int platform);

// EnginePlatformWindows "windows", EnginePlatformLinux "linux", anything else "unknown".
const char* EnginePlatformName(int platform);

}  // namespace palvestrine
