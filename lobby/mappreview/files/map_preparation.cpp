#include "lobby/mappreview/files/map_preparation.h"

#include <filesystem>
#include <system_error>

#include "lobby/mappreview/files/map_preview_kept.h"

namespace palvestrine {
namespace {

// The preview of an unpacked map folder.
MapPreviewData PrepareFolderPreview(const std::string& folder, const MapArchiveOptions& options) {
  const std::string smf = FindSmfInDirectory(folder);
  MapPreviewData data;
  if (smf.empty())
    data.error = "archive contains no SMF";
  else if (options.cancelled && options.cancelled())
    data.error = "stopped: the program is closing";
  else
    data = LoadMapPreviewData(smf, true);
  return data;
}

// The map read from an archive's unpacked copy in the cache (unpacked now,
// or `reused` from before), kept beside it for the next time; `unreadable`
// when the copy is there but its map could not be read.
MapPreviewData ReadUnpackedArchive(const std::string& archivePath, const MapArchiveOptions& options, bool& reused,
                                   bool& unreadable) {
  MapPreviewData data;
  std::string smf;
  std::string error;
  unreadable = false;
  if (!ExtractMapArchive(archivePath, smf, error, options, &reused)) {
    data.error = error;
    return data;
  }
  const std::string keptKey = MapArchiveVersionKey(archivePath);
  const std::string keptPath = KeptMapPreviewPath(MapArchiveCacheFolder(archivePath, options));
  std::string why;
  if (ReadKeptMapPreview(keptPath, keptKey, data, why)) {
    data.kept = true;
    return data;
  }
  std::string keptNote;
  if (!why.empty())
    keptNote = "map viewer: kept preview of '" + archivePath + "' not used (" + why + "); prepared again";
  if (options.cancelled && options.cancelled()) {
    data.error = "stopped: the program is closing";
    return data;
  }
  data = LoadMapPreviewData(smf, true);
  data.keptNote = std::move(keptNote);
  unreadable = !data.error.empty();
  if (!unreadable && !WriteKeptMapPreview(keptPath, keptKey, data, why)) {
    if (!data.keptNote.empty()) data.keptNote += "; ";
    data.keptNote += "map viewer: cannot keep the preview of '" + archivePath + "': " + why;
  }
  return data;
}

// An archive's preview, from its unpacked copy. A copy unpacked before that
// cannot be read is the cache's damage, never the archive's: it is made
// again from the archive, and only what that gives counts. An archive whose
// fresh copy cannot be read is refused, and its copy removed.
MapPreviewData PrepareArchivePreview(const std::string& archivePath, const MapArchiveOptions& options) {
  bool reused = false;
  bool unreadable = false;
  MapPreviewData data = ReadUnpackedArchive(archivePath, options, reused, unreadable);
  std::error_code ec;
  if (unreadable && reused) {
    const std::string note = "map viewer: the unpacked copy of '" + archivePath + "' could not be read (" + data.error +
                             "); unpacked again from the archive";
    std::filesystem::remove_all(MapArchiveCacheFolder(archivePath, options), ec);
    data = ReadUnpackedArchive(archivePath, options, reused, unreadable);
    data.keptNote = data.keptNote.empty() ? note : note + "; " + data.keptNote;
  }
  if (unreadable) {
    // What a refused archive unpacked is of no use to anybody, and it is not
    // unpacked again for the next look.
    RefuseMapArchive(archivePath, data.error, options);
    std::filesystem::remove_all(MapArchiveCacheFolder(archivePath, options), ec);
  }
  return data;
}

}  // namespace

MapPreviewData PrepareMapPreview(const std::string& archivePath, const MapArchiveOptions& options) {
  std::error_code ec;
  MapPreviewData data = std::filesystem::is_directory(archivePath, ec) ? PrepareFolderPreview(archivePath, options)
                                                                       : PrepareArchivePreview(archivePath, options);
  if (!data.error.empty()) data.error = "map viewer unavailable: " + data.error;
  return data;
}

std::string CheckMapArchive(const std::string& archivePath, const MapArchiveOptions& options) {
  std::error_code ec;
  if (std::filesystem::is_directory(archivePath, ec)) return {};
  if (const std::string refused = MapArchiveRefusal(archivePath, options); !refused.empty()) return refused;
  PrepareArchivePreview(archivePath, options);
  return MapArchiveRefusal(archivePath, options);
}

}  // namespace palvestrine
