#pragma once
// Where downloaded content goes, where engines are usually installed, and how
// a path is written on a tool's command line.

#include <filesystem>
#include <string>
#include <vector>

#include "lobby/session/settings.h"

namespace palvestrine {

// The first configured content folder, else (Windows switch on)
// home/AppData/Local/Spring, else home/.config/spring.
std::filesystem::path SyncWriteDirectory(const Settings& settings);

// The conventional engine folders, in search order: twelve with the Windows
// switch on (AppData, Documents, program-files folders), four otherwise
// (~/.spring/engine, ~/.config/spring/engine, ~/.local/share/{spring,Recoil}/engine).
std::vector<std::filesystem::path> CandidateEngineDirectories();

// Creates the folder `file` goes into (with its parents); "." for a bare name.
// False with the system's reason in `error` when it cannot be made.
bool CreateFolderFor(const std::filesystem::path& file, std::filesystem::path& folder, std::string& error);

// `text` equals `root`, or lies below it ('/' separated, case-sensitive).
bool IsPathAtOrUnder(const std::string& text, const std::string& root);

// A path as a tool's command line gets it: unchanged outside the Windows
// switch and for drive ("C:...") and network ("\\host") paths; otherwise the
// drive form Wine shows (see ToWindowsPath).
std::string CommandPathText(const std::filesystem::path& path);

}  // namespace palvestrine
