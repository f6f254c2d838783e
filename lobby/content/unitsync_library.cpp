/*
 * Keeps one unitsync library loaded for the process and ready for the games and maps at hand.
 * EnsureUnitsyncLoaded reuses the loaded library when it can; otherwise it searches, unloads the
 * old one, opens the new file, resolves its functions, checks them and runs Init. A file that
 * fails on the way is remembered with its time and size, so that it is skipped until it changes.
 * MountGameArchive then selects one game for the calls that follow. All of this works on the
 * single UnitsyncLibrary object, and the helpers here take no lock themselves: they rely on the
 * caller holding it.
 */
#include "lobby/content/unitsync_library.h"

#include <algorithm>
#include <system_error>

#include "framework/core/core.h"
#include "lobby/content/content_records.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/spring_settings_file.h"
#include "lobby/content/windows_paths.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/settings.h"
#include "lobby/session/user_folders.h"
#include "platform/dynamic_library.h"

namespace palvestrine {
namespace fs = std::filesystem;
namespace {

// Errors read after a failed Init; the first says why.
constexpr int kMaxErrorsRead = 64;

// The function type is deduced from the member that receives the pointer. Nothing checks it
// against the library, so a wrong signature in the struct still compiles and goes wrong only when
// called.
template <typename Fn>
void Resolve(void* module, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(platform::FindLibrarySymbol(module, name));
}

// Every entry point from `module`, null where it has none.
void ResolveEntryPoints(UnitsyncLibrary& lib) {
  void* m = lib.module;
  Resolve(m, "Init", lib.Init);
  Resolve(m, "UnInit", lib.UnInit);
  Resolve(m, "RemoveAllArchives", lib.RemoveAllArchives);
  Resolve(m, "AddAllArchives", lib.AddAllArchives);
  Resolve(m, "GetSideCount", lib.GetSideCount);
  Resolve(m, "GetSideName", lib.GetSideName);
  Resolve(m, "OpenFileVFS", lib.OpenFileVFS);
  Resolve(m, "CloseFileVFS", lib.CloseFileVFS);
  Resolve(m, "ReadFileVFS", lib.ReadFileVFS);
  Resolve(m, "FileSizeVFS", lib.FileSizeVFS);
  Resolve(m, "InitDirListVFS", lib.InitDirListVFS);
  Resolve(m, "FindFilesVFS", lib.FindFilesVFS);
  Resolve(m, "GetNextError", lib.GetNextError);
}

std::string MissingRequiredEntryPoints(const UnitsyncLibrary& lib) {
  // RemoveAllArchives, InitDirListVFS, FindFilesVFS and GetNextError are not in this table: a
  // library without them is accepted, so test those for null before each use.
  const std::pair<const char*, bool> required[] = {
      {"Init", lib.Init != nullptr},
      {"UnInit", lib.UnInit != nullptr},
      {"AddAllArchives", lib.AddAllArchives != nullptr},
      {"GetSideCount", lib.GetSideCount != nullptr},
      {"GetSideName", lib.GetSideName != nullptr},
      {"OpenFileVFS", lib.OpenFileVFS != nullptr},
      {"CloseFileVFS", lib.CloseFileVFS != nullptr},
      {"ReadFileVFS", lib.ReadFileVFS != nullptr},
      {"FileSizeVFS", lib.FileSizeVFS != nullptr},
  };
  std::string missing;
  for (const auto& [name, present] : required) {
    if (present) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return missing;
}

// UnInit when initialised, unload, forget every entry point.
void Unload(UnitsyncLibrary& lib) {
  // UnInit is code inside the module, so it must run before the module is closed. loadedPath and
  // the refused list are kept.
  if (lib.initialised && lib.UnInit) lib.UnInit();
  lib.initialised = false;
  platform::CloseDynamicLibrary(lib.module);
  lib.module = nullptr;
  ResolveEntryPoints(lib);  // without a module every entry point becomes null
}

// A changed time or size makes it a different file, so a replaced library gets a new try. So does
// a file whose time or size cannot be read.
bool SameFile(const UnitsyncLibrary::RefusedFile& refused, const fs::path& file) {
  std::error_code ec;
  if (refused.path != file) return false;
  const auto modified = fs::last_write_time(file, ec);
  if (ec) return false;
  const uintmax_t size = fs::file_size(file, ec);
  return !ec && modified == refused.modified && size == refused.size;
}

bool WasRefused(const UnitsyncLibrary& lib, const fs::path& file) {
  return std::any_of(lib.refused.begin(), lib.refused.end(),
                     [&](const UnitsyncLibrary::RefusedFile& r) { return SameFile(r, file); });
}

void Refuse(UnitsyncLibrary& lib, const fs::path& file, const std::string& reason) {
  CorePrint("(WW) unitsync library %s is not used: %s\n", file.string().c_str(), reason.c_str());
  lib.lastError = file.string() + " is not used: " + reason;
  UnitsyncLibrary::RefusedFile refused;
  refused.path = file;
  std::error_code ec;
  refused.modified = fs::last_write_time(file, ec);
  refused.size = ec ? 0 : fs::file_size(file, ec);
  // An older entry for the same path goes first, so the list holds one entry per path, with the
  // file's latest state.
  lib.refused.erase(std::remove_if(lib.refused.begin(), lib.refused.end(),
                                   [&](const UnitsyncLibrary::RefusedFile& r) { return r.path == file; }),
                    lib.refused.end());
  lib.refused.push_back(refused);
}

// Windows conventions: the library reads its data folders from the
// springsettings.cfg beside it.
void PointLibraryAtDataFolder(const fs::path& folder, const Settings& settings, const LocalContentDatabase& database) {
  if (!IsWindowsPlatform() || !IsUserDataFolder(folder, settings, database)) return;
  // Two folders joined by ';', the engine's user data folder first, then the library's own. If
  // writing them fails, that is only logged and loading goes on.
  const std::string value = ToWindowsPath(EngineUserDataDirectory(settings)) + ";" + ToWindowsPath(folder);
  std::string error;
  if (!WriteSpringDataSetting(folder / "springsettings.cfg", value, &error))
    CorePrint("(WW) could not set the unitsync data folder: %s\n", error.c_str());
}

// The games and maps the library would list, as a key.
std::string ContentKey(const LocalContentDatabase& database) {
  std::string key;
  // A game "/g/a.sd7" with checksum "1f" and no maps gives "/g/a.sd7\n1f\n\n". The blank line
  // between the lists makes a record that moves from one to the other change the key. Order counts
  // as well: a reordered list costs another Init.
  for (const GameRecord& game : database.games) key += game.path.string() + '\n' + game.checksum + '\n';
  key += '\n';
  for (const MapRecord& map : database.maps) key += map.path.string() + '\n' + map.checksum + '\n';
  return key;
}

// Init of the loaded library; when it fails the library is unloaded and
// refused with its first error.
bool Initialise(UnitsyncLibrary& lib, const std::string& content) {
  if (lib.Init(false, 0) == 0) {
    std::string reason = "Init failed";
    bool first = true;
    if (lib.GetNextError) {
      // The queue is drained, but a broken library whose queue never runs
      // dry must not hold the program.
      for (int read = 0; read < kMaxErrorsRead; ++read) {
        const char* text = lib.GetNextError();
        if (!text) break;
        // Only the first text is used: "no data" followed by "bad file" gives "Init failed: no
        // data". If the first is empty, the reason stays "Init failed".
        if (first && *text) reason += ": " + std::string(text);
        first = false;
      }
    }
    const fs::path file = lib.loadedPath;
    // The errors have to be read before this point, as Unload closes the module and clears
    // GetNextError.
    Unload(lib);
    Refuse(lib, file, reason);
    return false;
  }
  lib.initialised = true;
  lib.contentAtInit = content;
  return true;
}

// The loaded library, initialised again when the content changed.
bool UpToDate(UnitsyncLibrary& lib, const std::string& content) {
  if (content == lib.contentAtInit) return true;
  // Callers come here only with an initialised library, whose UnInit was checked as required. The
  // flag is cleared before Init runs again, so that a failure there does not make Unload call
  // UnInit a second time.
  lib.UnInit();
  lib.initialised = false;
  return Initialise(lib, content);
}

}  // namespace

// Destroying this object does not unload the library, as it holds the module as a plain pointer;
// UnloadUnitsyncLibrary has to be called for that.
UnitsyncLibrary& UnitsyncLibrary::Instance() {
  static UnitsyncLibrary library;
  return library;
}

bool EnsureUnitsyncLoaded(const Settings& settings, const LocalContentDatabase& database) {
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  std::lock_guard<std::mutex> lock(lib.mutex);
  const std::vector<fs::path> folders = UnitsyncSearchFolders(settings, database);
  // The walk is the costly part: while the same folders were searched and
  // the library found then is loaded and still there, the answer is the same.
  const std::string content = ContentKey(database);
  std::error_code ec;
  if (lib.module && lib.initialised && folders == lib.searchedFolders && fs::is_regular_file(lib.loadedPath, ec))
    return UpToDate(lib, content);
  const fs::path file = FindUnitsyncLibrary(folders);
  if (file.empty()) {
    lib.lastError = "no unitsync library found";
    return false;
  }
  // The folder list changed but the search led to the same file: the library stays, and the new
  // list is stored so that the next call can skip the walk. loadedPath also survives a failed
  // load, hence the tests of module and initialised.
  if (lib.module && lib.initialised && file == lib.loadedPath) {
    lib.searchedFolders = folders;
    return UpToDate(lib, content);
  }
  // Tested before Unload, so a file known to fail does not push out a library loaded earlier.
  if (WasRefused(lib, file)) return false;

  Unload(lib);
  lib.loadedPath = file;
  // Stays empty until Init has succeeded, so a failed attempt leaves no folder list behind.
  lib.searchedFolders.clear();
  // Must come before Init, which has to find the data folders already set.
  PointLibraryAtDataFolder(file.parent_path(), settings, database);

  std::string error;
  lib.module = platform::OpenDynamicLibrary(file.string(), &error);
  if (!lib.module) {
    Refuse(lib, file, "cannot be loaded (" + error + ")");
    return false;
  }
  ResolveEntryPoints(lib);
  const std::string missing = MissingRequiredEntryPoints(lib);
  if (!missing.empty()) {
    // The missing names were collected first, because Unload sets every entry point to null.
    // UnInit is not called here, as initialised is still false.
    Unload(lib);
    Refuse(lib, file, "not a unitsync library (missing " + missing + ")");
    return false;
  }
  if (!Initialise(lib, content)) return false;
  lib.searchedFolders = folders;
  return true;
}

bool MountGameArchive(const GameRecord& game) {
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  if (!lib.initialised || !lib.AddAllArchives || !lib.GetSideCount) return false;
  std::vector<std::string> names;
  // Empty and repeated names are left out: tag "a.sd7", name "A 1.0" and path "/g/a.sd7" give
  // three tries, since the path's file name equals the tag.
  for (const std::string& name : {game.archive_or_tag, game.name, game.path.filename().string(), game.path.string()}) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // Sides of a game mounted earlier would otherwise be counted for this one, and the first name
  // would seem to fit.
  if (lib.RemoveAllArchives) lib.RemoveAllArchives();
  for (const std::string& name : names) {
    lib.AddAllArchives(name.c_str());
    // AddAllArchives returns nothing, so the side count is the test of success. The game stays
    // mounted for the caller, who must keep the lock until done reading.
    if (lib.GetSideCount() > 0) return true;
    if (lib.RemoveAllArchives) lib.RemoveAllArchives();
  }
  return false;
}

void UnloadUnitsyncLibrary() {
  UnitsyncLibrary& lib = UnitsyncLibrary::Instance();
  std::lock_guard<std::mutex> lock(lib.mutex);
  Unload(lib);
  // With the list empty and no module, a later EnsureUnitsyncLoaded would search and load afresh.
  // Refused files stay refused.
  lib.searchedFolders.clear();
}

}  // namespace palvestrine
