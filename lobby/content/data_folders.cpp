#include "lobby/content/data_folders.h"

#include <string>

#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"

namespace palvestrine {

std::filesystem::path UserHomeDirectory() {
  if (!IsWindowsPlatform()) return GetEnvOr("HOME", ".");
  for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "APPDATA"}) {
    const std::string value = GetEnvOr(name, "");
    if (!value.empty()) return value;
  }
  return WineUserHome(".");
}

std::vector<std::filesystem::path> CandidateDataDirectories() {
  const std::filesystem::path home = UserHomeDirectory();
  if (!IsWindowsPlatform()) {
    return {home / ".spring", home / ".config" / "spring", home / ".local" / "share" / "spring",
            home / ".local" / "share" / "Recoil"};
  }
  const std::filesystem::path programFiles = GetEnvOr("PROGRAMFILES", (home / "Program Files").string());
  const std::filesystem::path programFilesX86 = GetEnvOr("PROGRAMFILES(X86)", programFiles.string());
  return {
      home / "Documents" / "My Games" / "Spring",
      home / "Documents" / "My Games" / "Recoil",
      home / "My Documents" / "My Games" / "Spring",
      home / "My Documents" / "My Games" / "Recoil",
      home / "AppData" / "Local" / "Spring",
      home / "AppData" / "Local" / "Recoil",
      home / "AppData" / "Roaming" / "Spring",
      home / "AppData" / "Roaming" / "Recoil",
      programFiles / "Spring" / "engine",
      programFiles / "Recoil" / "engine",
      programFilesX86 / "Spring" / "engine",
      programFilesX86 / "Recoil" / "engine",
  };
}

}  // namespace palvestrine
