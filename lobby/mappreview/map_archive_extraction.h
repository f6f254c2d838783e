#pragma once
// Turns a map archive into an extracted .smf path. Each archive version (path,
// size and modification time) gets one cache folder, so a map is unpacked
// once. Zip archives are read here; other archives go through an external
// 7-Zip tool. Runs on a job worker; touches no window or OpenGL state.

#include <cstdint>
#include <functional>
#include <string>

#include "lobby/mappreview/zip_reader.h"

namespace palvestrine {

struct MapArchiveOptions {
  // Folder holding one sub-folder per archive version; empty: the archives
  // folder of the program's layout.
  std::string cacheRoot;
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
bool ExtractMapArchive(const std::string& archivePath, std::string& smfPath, std::string& error,
                       const MapArchiveOptions& options = {});

// The cache key text: the path as given, the size and the modification time
// in nanoseconds since 1970, joined by ':'.
std::string MapArchiveCacheKey(const std::string& archivePath, uint64_t size, int64_t mtimeNs);

// The first regular file (links followed) with the extension .smf in any
// case, walking `folder` recursively; empty when there is none.
std::string FindSmfInDirectory(const std::string& folder);

}  // namespace palvestrine
