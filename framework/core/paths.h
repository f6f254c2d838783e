#pragma once
// Every folder and file of the framework's layout, and the start-up options
// (command line with OSTREL_ environment fallbacks) they come from.
//
// Paths is process-wide state without locks: Init runs on the main thread
// before other threads start; afterwards the getters may be read from any
// thread. Every getter and setter first runs Init(0, nullptr) when nothing has
// been initialised yet, so a location is always available.

#include <string>
#include <vector>

namespace Paths {

// Whether Init creates the whole folder tree (and migrates the old map cache).
// Off: only the parents of the window-state file and of the info log.
void SetCreateDirectories(bool create);
// Defaults for the project root, assets and runtime folders; an empty one is
// not used. Clears the initialised state.
void SetBaseDirs(const std::string& projectRoot, const std::string& assetsDir, const std::string& runtimeDir);
// Walks up from `start` to the first folder holding an entry named `marker` and
// uses it as the root (with `assetsName` and `runtimeName` beneath it). False
// when no such folder exists.
bool SetBaseDirs(const std::string& start, const std::string& marker, const std::string& assetsName,
                 const std::string& runtimeName);
// Parses options and environment and computes every location.
void Init(int argc, const char* const* argv);

// Absolute, links in the existing part resolved, "." and ".." removed; the path
// as given when that fails.
std::string Normalize(const std::string& path);
// True for "X:" followed by a separator, two leading separators, and on this
// platform also for a path beginning with '/'.
bool IsAbsolutePath(const std::string& path);
// The first folder at or above `start` (a folder, or a file whose folder is
// used) that holds an entry named `marker`, normalised; "" when none does.
std::string FindFolderWithMarker(const std::string& start, const std::string& marker);
// The current folder, or its parent when only the parent holds CMakeLists.txt.
std::string FindProjectRoot();
// Moves one entry of the old map cache into the archives folder (merging folders).
void MigrateMapCacheEntry(const std::string& source, const std::string& target);

std::string GetProjectRoot();
std::string GetAssetsDir();
std::string GetRuntimeDir();
std::string GetCacheDir();
std::string GetDataDir();
std::string GetProjectsDir();
std::string GetAudioEnvelopeDir();
std::string GetVideoThumbnailsDir();
std::string GetSpringMapsDir();
std::string GetArchivesDir();
std::string GetLogsDir();
std::string GetRecordingsDir();
std::string GetVideoFile();
std::string GetPicturesDir();
std::string GetObjFile();
std::string GetObjFilterFile();
std::string GetMenuJsonFile();
std::string GetDemoImageFile();
std::string GetRuntimeImageFile();
std::string GetFontFile();
std::string GetWindowStateFile();
std::string GetAppConfigFile();
std::string GetKeyBindingsFile();
std::string GetInfoLogFile();

std::vector<std::string> GetWindowSessions();
std::string GetCurrentWindowSession();
std::string GetWindowsOption();
std::string GetGfxPresetName();
// Both sizes; true when both are greater than 0.
bool GetWindowSize(int& width, int& height);
// Ignored below 320x240; otherwise also names the preset "WIDTHxHEIGHT".
void SetWindowSize(int width, int height);
void SetVideoFile(const std::string& path);
void SetPicturesDir(const std::string& path);

// Option values the last Init ignored (an unknown graphics preset, a window
// size that does not parse or is too small), one warning line each, for the
// log once it is open.
std::vector<std::string> GetOptionWarnings();

}  // namespace Paths
