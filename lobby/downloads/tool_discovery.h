#pragma once
// Finding the external programs the downloads use (curl, wget, 7-Zip, tar,
// pr-downloader): a configured path, then the program search path, then, with
// the Windows switch on, the program's own folder and the usual folders of a
// Wine installation.

#include <filesystem>
#include <string>
#include <vector>

namespace palvestrine {

// The names 7-Zip goes by, best first.
extern const std::vector<std::string> kSevenZipNames;

// A regular file this user may execute; with the Windows switch on it must
// also end in ".exe" (any case).
bool IsExeFile(const std::filesystem::path& path);

// `configured` unchanged when it qualifies; else the first qualifying
// folder/name, folders in search order and names in the given order within
// each folder; "" when nothing qualifies. Only absolute PATH entries are
// searched; with PATH unset nothing is.
std::string FindTool(const std::string& configured, const std::vector<std::string>& names);

// WINEPREFIX/drive_c, else HOME/.wine/drive_c, else the relative
// ".wine/drive_c".
std::filesystem::path WineDriveCDirectory();

// "7z" -> "7z.exe"; a name that already holds ".exe" stays as it is.
std::string ExeName(const std::string& name);

}  // namespace palvestrine
