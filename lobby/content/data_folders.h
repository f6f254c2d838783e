#pragma once
// The engine data folders a local scan looks at before the configured ones.

#include <filesystem>
#include <vector>

namespace palvestrine {

// The home folder the candidate data folders hang under. Windows conventions:
// USERPROFILE, LOCALAPPDATA, APPDATA, then a Wine prefix's user folder.
// Otherwise: HOME. "." when nothing is set.
std::filesystem::path UserHomeDirectory();

// Windows conventions: the twelve Spring/Recoil folders under Documents,
// AppData and the program-files folders. Otherwise: ~/.spring,
// ~/.config/spring, ~/.local/share/spring, ~/.local/share/Recoil.
std::vector<std::filesystem::path> CandidateDataDirectories();

// The data folders the program scans and whose archive names a download
// keeps clear of: the candidate folders, then `contentPaths`, each existing
// folder once however it is written.
std::vector<std::filesystem::path> ContentDataFolders(const std::vector<std::filesystem::path>& contentPaths);

// The engine's data folders in the order it ranks them, as the program
// starts it (its data and write folder both `writeFolder`): the write
// folder, then, outside the Windows conventions, ~/.config/spring and
// ~/.spring (measured with Debian's engine, which reads the packaged
// folders after those).
std::vector<std::filesystem::path> EngineDataFolderPrecedence(const std::filesystem::path& writeFolder);

}  // namespace palvestrine
