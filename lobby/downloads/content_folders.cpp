/*
 * Picks the folder downloads are written to, lists the folders engines are looked for in, and puts
 * paths into the form a command line gets. IsWindowsPlatform() selects between two layouts, both
 * built on UserHomeDirectory(). The folders are returned without a test that they exist; a caller
 * about to write a file goes through CreateFolderFor first.
 */
#include "lobby/downloads/content_folders.h"
#include "framework/core/ascii_text.h"
#include "framework/core/environment.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "lobby/content/data_folders.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/windows_conventions.h"

namespace palvestrine {
namespace fs = std::filesystem;

fs::path SyncWriteDirectory(const Settings& settings) {
  if (!settings.content_paths.empty()) return settings.content_paths.front();
  const fs::path home = UserHomeDirectory();
  if (IsWindowsPlatform()) return home / "AppData" / "Local" / "Spring";
  return home / ".config" / "spring";
}

std::vector<fs::path> CandidateEngineDirectories() {
  const fs::path home = UserHomeDirectory();
  if (!IsWindowsPlatform()) {
    return {home / ".spring" / "engine", home / ".config" / "spring" / "engine",
            home / ".local" / "share" / "spring" / "engine", home / ".local" / "share" / "Recoil" / "engine"};
  }
  // A variable that is set counts even when empty, as the system would read it.
  auto variable = [](const char* name, const fs::path& fallback) {
    const std::optional<std::string> value = EnvironmentValue(name);
    return value ? fs::path(*value) : fallback;
  };
  const fs::path programFiles = variable("PROGRAMFILES", home / "Program Files");
  // Falls back to the resolved programFiles, not to a folder of its own, so without this variable
  // the last two candidates repeat the two before them.
  const fs::path programFilesX86 = variable("PROGRAMFILES(X86)", programFiles);
  const fs::path localAppData = variable("LOCALAPPDATA", home / "AppData" / "Local");
  return {
      localAppData / "Spring" / "engine",
      localAppData / "Recoil" / "engine",
      home / "AppData" / "Roaming" / "Spring" / "engine",
      home / "AppData" / "Roaming" / "Recoil" / "engine",
      home / "Documents" / "My Games" / "Spring" / "engine",
      home / "Documents" / "My Games" / "Recoil" / "engine",
      home / "My Documents" / "My Games" / "Spring" / "engine",
      home / "My Documents" / "My Games" / "Recoil" / "engine",
      programFiles / "Spring" / "engine",
      programFiles / "Recoil" / "engine",
      programFilesX86 / "Spring" / "engine",
      programFilesX86 / "Recoil" / "engine",
  };
}

bool CreateFolderFor(const fs::path& file, fs::path& folder, std::string& error) {
  folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::error_code ec;
  // An existing folder is no error here, so success is read from `ec`, not from the return value,
  // which is false when nothing new was made.
  fs::create_directories(folder, ec);
  if (ec) error = ec.message();
  return !ec;
}

bool IsPathAtOrUnder(const std::string& text, const std::string& root) {
  if (text == root) return true;
  // The strict size test keeps text[root.size()] in range, and the '/' test keeps "/a/bc" from
  // counting as under "/a/b". `root` must come without a trailing slash: "/a/" does not match
  // "/a/b".
  return root.size() < text.size() && text.compare(0, root.size(), root) == 0 && text[root.size()] == '/';
}

std::string CommandPathText(const fs::path& path) {
  const std::string text = path.string();
  if (text.empty()) return text;
  const bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
  const bool network = StartsWith(text, "\\\\");
  if (drive || network || !IsWindowsPlatform()) return text;
  return ToWindowsPath(path);
}

}  // namespace palvestrine
