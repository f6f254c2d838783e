#pragma once
// Turns a map archive into an extracted .smf path. Each archive version (path,
// size and modification time) gets one cache folder, so a map is unpacked
// once. Zip archives are read here; other archives go through an external
// 7-Zip tool. Runs on a job worker; touches no window or OpenGL state.

#include <cstdint>
#include <functional>
#include <string>

#include "lobby/mappreview/files/zip_reader.h"

namespace palvestrine {

// The most the extracted archives may take in all; the least recently used
// go first.
inline constexpr uint64_t kMaxMapArchiveCacheBytes = 4ull << 30;

struct MapArchiveOptions {
  // Folder holding one sub-folder per archive version; empty:
  // DefaultMapArchiveCacheRoot().
  std::string cacheRoot;
  uint64_t maxCacheBytes = kMaxMapArchiveCacheBytes;
  // Asked between steps and while unpacking: true makes the extraction give
  // up (the program is closing). Unset: never.
  std::function<bool()> cancelled;
  // Full path of the 7-Zip tool, or empty when there is none; unset:
  // FindSevenZipExecutable.
  std::function<std::string()> findSevenZip;
  // The tool is ended when it runs longer than this.
  double toolSeconds = 300.0;
  ArchiveLimits limits;
};

// True exactly when `smfPath` names an extracted .smf; otherwise false with
// `error` set. A cache folder appears under its final name only once its
// extraction is complete, so a failure part-way leaves nothing that a later
// call would take for a finished cache, and two extractions of one archive
// never write into the same folder.
// `reused` (when given) tells that the archive was unpacked before this call.
bool ExtractMapArchive(const std::string& archivePath, std::string& smfPath, std::string& error,
                       const MapArchiveOptions& options = {}, bool* reused = nullptr);

// Remembers that the archive's current version cannot be shown (its map
// came out but could not be read), so that no later call unpacks it again:
// ExtractMapArchive then refuses it with `why`.
void RefuseMapArchive(const std::string& archivePath, const std::string& why, const MapArchiveOptions& options = {});

// Why the archive's current version was refused (ExtractMapArchive or
// RefuseMapArchive remembered it); empty when it was not.
std::string MapArchiveRefusal(const std::string& archivePath, const MapArchiveOptions& options = {});

// The per-user cache folder's "map-archives": $XDG_CACHE_HOME/Marvolund/
// map-archives (default ~/.cache/Marvolund/map-archives). What is there can
// be made again from the archives, so it is a cache, not data.
std::string DefaultMapArchiveCacheRoot();

// Where earlier versions kept it: the layout's archives folder
// (Paths::GetArchivesDir) in the per-user data folder.
std::string FormerMapArchiveCacheRoot();

// Removes from a former cache folder what this program put there (archive
// folders, refusal marks, work folders; links not followed), then the
// folder itself when nothing else is in it.
void RemoveFormerMapArchiveCache(const std::string& root);

// The cache key of the archive's current version (as the file is now).
std::string MapArchiveVersionKey(const std::string& archivePath);

// The cache folder the archive's current version extracts into.
std::string MapArchiveCacheFolder(const std::string& archivePath, const MapArchiveOptions& options = {});

// Removes the least recently used cache folders (by modification time, which
// an extraction or a use sets) until the rest take at most `maxBytes`, never
// `keep`; and work folders a killed run left behind (older than an hour).
void PruneMapArchiveCache(const std::string& root, const std::string& keep, uint64_t maxBytes);

// The cache key text: the path as given, the size and the modification time
// in nanoseconds since 1970, joined by ':'.
std::string MapArchiveCacheKey(const std::string& archivePath, uint64_t size, int64_t mtimeNs);

// The first regular file (links followed) with the extension .smf in any
// case, walking `folder` recursively; empty when there is none.
std::string FindSmfInDirectory(const std::string& folder);

}  // namespace palvestrine
