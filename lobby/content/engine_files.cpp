/*
 * Tells engine executables apart by file name, permissions and the folders around them, without
 * running them. The platform conventions switch decides nearly every answer: by extension under
 * Windows conventions, by the user's execute permission otherwise. EnginePlatformOf yields the
 * value that EnginePlatformFitsBuild and EnginePlatformName take.
 */
#include "lobby/content/engine_files.h"

#include <system_error>

#include "lobby/content/content_records.h"
#include "lobby/content/folder_walk.h"
#include "lobby/session/lobby_helpers.h"
#include "platform/executable_file.h"

namespace palvestrine {
namespace {

bool IsPlatformFolder(const std::string& name) {
  // Compared in lower case, so "Win64" and "BIN" are stepped over too.
  const std::string low = AsciiLower(name);
  return low == "windows" || low == "win64" || low == "bin" || low == "x64" || low == "x86";
}

}  // namespace

std::vector<std::string> EngineExecutableNames() {
  if (IsWindowsPlatform()) return {"recoil.exe", "spring.exe"};
  return {"recoil", "spring"};
}

bool IsExecutableFile(const std::filesystem::path& path) {
  if (IsWindowsPlatform()) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && LowerExtension(path) == ".exe";
  }
  return platform::IsUserExecutableFile(path.string());
}

std::string EngineVersionFromPath(const std::filesystem::path& executable) {
  // For engine/103.0/bin/x64/spring the folder starts at x64, moves up through bin and stops at
  // 103.0.
  std::filesystem::path folder = executable.parent_path();
  // Every platform level is stepped over (engine/103.0/bin/x64 is still 103.0),
  // but never past the root of the path.
  while (IsPlatformFolder(folder.filename().string()) && folder.has_parent_path() && folder.parent_path() != folder)
    folder = folder.parent_path();
  std::string version = folder.filename().string();
  // Position 0 makes rfind a prefix test, and both prefixes are 7 characters long:
  // "recoil_2025.01" becomes "2025.01". The match is case-sensitive.
  if (version.rfind("spring ", 0) == 0) version.erase(0, 7);
  if (version.rfind("recoil_", 0) == 0) version.erase(0, 7);
  return version;
}

int EnginePlatformOf(const std::filesystem::path& executable) {
  // Under Windows conventions the name alone decides, so the file need not exist; the other branch
  // needs a file the user may execute.
  if (IsWindowsPlatform()) return LowerExtension(executable) == ".exe" ? EnginePlatformWindows : EnginePlatformUnknown;
  return IsExecutableFile(executable) ? EnginePlatformLinux : EnginePlatformUnknown;
}

bool EnginePlatformFitsBuild(int platform) {
  // An unknown platform is let through here; EngineLauncher still tests the file itself before
  // choosing it.
  if (platform == EnginePlatformUnknown) return true;
  return platform == (IsWindowsPlatform() ? EnginePlatformWindows : EnginePlatformLinux);
}

const char* EnginePlatformName(int platform) {
  switch (platform) {
    case EnginePlatformWindows: return "windows";
    case EnginePlatformLinux: return "linux";
    default: return "unknown";
  }
}

}  // namespace palvestrine
