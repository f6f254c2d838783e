/*
 * Looks for a tool in three stages, each reached only when the one before found nothing: the
 * configured path, the PATH folders, then a list of Windows folders. FindTool drives this,
 * FindInFolder tries the names in one folder, and IsExeFile decides whether a candidate counts, so
 * a configured path meets the same test as a found one.
 */
#include "lobby/downloads/tool_discovery.h"

#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/settings.h"
#include "lobby/session/windows_conventions.h"
#include "platform/executable_file.h"
#include "platform/executable_path.h"

namespace palvestrine {
namespace fs = std::filesystem;

const std::vector<std::string> kSevenZipNames = {"7z", "7za", "7zr", "7zz"};

namespace {

// Folders a Windows program under Wine finds its helpers in, after PATH.
std::vector<fs::path> WindowsToolFolders() {
  std::vector<fs::path> folders;
  const std::string self = platform::ExecutablePath();
  // When the program's own path is unknown, its folders are left out rather than searched as
  // relative ones.
  if (!self.empty()) {
    const fs::path dir = fs::path(self).parent_path();
    folders.insert(folders.end(), {dir, dir / "tools", dir / "bin"});
  }
  const fs::path c = WineDriveCDirectory();
  const fs::path git = c / "Program Files" / "Git";
  const fs::path gitX86 = c / "Program Files (x86)" / "Git";
  folders.insert(folders.end(), {git / "mingw64" / "bin", git / "usr" / "bin", git / "bin", gitX86 / "mingw64" / "bin",
                                 gitX86 / "usr" / "bin", c / "Program Files" / "7-Zip",
                                 c / "Program Files (x86)" / "7-Zip", c / "Windows" / "System32", c / "Windows"});
  return folders;
}

// A plain file name: a name with a folder in it would search somewhere else.
bool IsBareName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos && name != "." &&
         name != "..";
}

std::string FindInFolder(const fs::path& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!IsBareName(name)) continue;
    if (IsExeFile(folder / name)) return (folder / name).string();
    // With the Windows switch on, a bare "7z" fails the test above for want of an extension, so
    // "7z.exe" is tried next, before the following name.
    if (IsWindowsPlatform() && IsExeFile(folder / ExeName(name))) return (folder / ExeName(name)).string();
  }
  return {};
}

}  // namespace

std::string ExeName(const std::string& name) { return name.find(".exe") != std::string::npos ? name : name + ".exe"; }

bool IsExeFile(const fs::path& path) {
  if (path.empty() || !platform::IsUserExecutableFile(path.string())) return false;
  if (!IsWindowsPlatform()) return true;
  return AsciiLower(path.extension().string()) == ".exe";
}

fs::path WineDriveCDirectory() { return WinePrefixDirectory() / "drive_c"; }

std::string FindTool(const std::string& configured, const std::vector<std::string>& names) {
  if (!configured.empty() && IsExeFile(configured)) return configured;
  const std::string path = GetEnvOr("PATH", "");
  // An empty PATH ends the search here, so the Windows folders below are not tried either.
  if (path.empty()) return {};
  // The folder outranks the name: with 7zr in the first folder and 7z in the second, the first
  // folder's 7zr is returned.
  for (const std::string& folder : platform::SearchPathFolders(path)) {
    std::string found = FindInFolder(folder, names);
    if (!found.empty()) return found;
  }
  if (!IsWindowsPlatform()) return {};
  for (const fs::path& folder : WindowsToolFolders()) {
    std::string found = FindInFolder(folder, names);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace palvestrine
