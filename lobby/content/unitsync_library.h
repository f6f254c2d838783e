#pragma once
// The engine's unitsync library: found among the local engines, loaded once
// per process, and shared under one lock. It tells the side names of a game
// and reads files inside game archives through its virtual file system.
//
// Use: EnsureUnitsyncLoaded (takes the lock itself), then lock
// UnitsyncLibrary::Instance().mutex around MountGameArchive and the entry
// points. The lock is not recursive: release it before anything that may call
// EnsureUnitsyncLoaded again. The library keeps every string it returns in one
// buffer: copy each before the next call.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace palvestrine {

struct GameRecord;
struct LocalContentDatabase;
struct Settings;

struct UnitsyncLibrary {
  // The one object of the process, created on first use.
  static UnitsyncLibrary& Instance();

  std::mutex mutex;  // the unitsync lock
  void* module = nullptr;
  bool initialised = false;
  // The library file last chosen for loading (kept when loading it failed).
  std::filesystem::path loadedPath;

  // Entry points, null when not resolved. Init, UnInit, AddAllArchives,
  // GetSideCount, GetSideName and the four file calls are required.
  int (*Init)(bool isServer, int id) = nullptr;
  void (*UnInit)() = nullptr;
  void (*RemoveAllArchives)() = nullptr;
  void (*AddAllArchives)(const char* archive) = nullptr;
  int (*GetSideCount)() = nullptr;
  const char* (*GetSideName)(int side) = nullptr;
  int (*OpenFileVFS)(const char* name) = nullptr;
  void (*CloseFileVFS)(int file) = nullptr;
  int (*ReadFileVFS)(int file, unsigned char* buffer, int length) = nullptr;
  int (*FileSizeVFS)(int file) = nullptr;
  // Lists with modes such as "M" (the mounted game only); "" lists nothing.
  int (*InitDirListVFS)(const char* folder, const char* pattern, const char* modes) = nullptr;
  int (*FindFilesVFS)(int handle, char* name, int size) = nullptr;
  const char* (*GetNextError)() = nullptr;

  // Not part of the library: why it last could not be used or read (a
  // refusal, or the library's own errors of a failed read).
  std::string lastError;
  // What the last successful search looked at, and
  // the library files that were refused (each reported once, never retried
  // until the file changes).
  std::vector<std::filesystem::path> searchedFolders;
  // The local games and maps when Init ran: the library lists its data
  // folders' archives then, so a game that arrived later needs Init again.
  std::string contentAtInit;
  struct RefusedFile {
    std::filesystem::path path;
    std::filesystem::file_time_type modified;
    uintmax_t size = 0;
  };
  std::vector<RefusedFile> refused;
};

// Finds the library among the candidate folders (see UnitsyncSearchFolders)
// and makes sure it is loaded and initialised, with Init run again when the
// local games or maps changed since. True when it is. A library that
// cannot be loaded, lacks an entry point or fails Init is reported once in the
// log, unloaded and not used; false then, and the callers fall back. A search
// that finds nothing leaves a library loaded earlier as it is (and returns
// false). Takes the unitsync lock for its whole run. Main thread.
bool EnsureUnitsyncLoaded(const Settings& settings, const LocalContentDatabase& database);

// Makes the library's virtual file system show one game: tries the game's
// archive name or tag, its name, the file name of its path and the whole
// path, until one gives at least one side. The caller holds the lock and
// has had EnsureUnitsyncLoaded return true.
bool MountGameArchive(const GameRecord& game);

// Program exit: UnInit when initialised, then unload. Takes the lock.
void UnloadUnitsyncLibrary();

// Appends the four folders of one engine executable: its folder, that
// folder's "lib", the folder above, and that one's "lib". Nothing for an
// empty path.
void UnitsyncCandidatePaths(std::vector<std::filesystem::path>& folders, const std::filesystem::path& executable);

// The folders searched for the library, in order: those of the configured
// engine executable, those of each local engine, the engine data folder's
// "engine" and "engines", then each data folder's "engine", "engines",
// "engine/windows64" and "engine/win64". Not yet de-duplicated.
std::vector<std::filesystem::path> UnitsyncSearchFolders(const Settings& settings,
                                                         const LocalContentDatabase& database);

// The first library file in `folders`: <folder>/<library name> when it is a
// file, else the first file of that name found by walking the folder (links
// to files followed, links to folders and hidden entries not entered: an
// engine unpacks into a hidden staging folder). Library names: with the
// Windows conventions "unitsync.dll" (then also "libunitsync.dll" in the
// walk), otherwise "libunitsync.so". Empty when there is none.
std::filesystem::path FindUnitsyncLibrary(const std::vector<std::filesystem::path>& folders);

}  // namespace palvestrine
