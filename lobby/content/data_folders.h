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

}  // namespace palvestrine
