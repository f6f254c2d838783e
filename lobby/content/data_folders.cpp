/*
 * Works out which folders may hold engine content and in what order. CandidateDataDirectories
 * builds the usual places from the user's home, and ContentDataFolders adds the configured paths
 * and keeps the existing ones, in scan order. EngineDataFolderPrecedence gives a separate order,
 * which decides between archives of the same name.
 */
#include "lobby/content/data_folders.h"

#include <set>
#include <string>
#include <system_error>

#include "lobby/content/folder_walk.h"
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
  // Falls back to the plain Program Files folder; the candidates this doubles are dropped again in
  // ContentDataFolders.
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

std::vector<std::filesystem::path> ContentDataFolders(const std::vector<std::filesystem::path>& contentPaths) {
  std::vector<std::filesystem::path> folders = CandidateDataDirectories();
  folders.insert(folders.end(), contentPaths.begin(), contentPaths.end());
  std::vector<std::filesystem::path> existing;
  std::set<std::filesystem::path> tried;
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, ec);
    // Compared in canonical form but returned as written: if /a links to /b and comes first, /a is
    // kept and /b passed over.
    if (!tried.insert(ec ? folder : canonical).second) continue;
    if (PathExists(folder)) existing.push_back(folder);
  }
  return existing;
}

std::vector<std::filesystem::path> EngineDataFolderPrecedence(const std::filesystem::path& writeFolder) {
  if (IsWindowsPlatform()) return {writeFolder};
  const std::filesystem::path home = UserHomeDirectory();
  // Not the scan order: CandidateDataDirectories lists .spring before .config/spring. A map in
  // .spring may thus be scanned first and still be marked as ignored for its namesake in
  // .config/spring, unless .spring is the write folder.
  return {writeFolder, home / ".config" / "spring", home / ".spring"};
}

}  // namespace palvestrine
