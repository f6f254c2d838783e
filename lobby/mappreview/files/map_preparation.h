#pragma once
// A map's preview data made from its archive or folder, on a job worker:
// unpacked into the cache, its map read, its mesh and texture built and kept
// beside the copy. No GL: the preview installs what this makes, and the
// client checks every map that arrives through it.

#include <string>

#include "lobby/mappreview/files/map_archive_extraction.h"
#include "lobby/mappreview/files/map_preview_data.h"

namespace palvestrine {

// Prepares one preview (worker side): extraction or folder walk, map,
// mesh and texture; `error` of the result is the full status text. An
// archive whose unpacked copy in the cache cannot be read is unpacked again;
// one whose fresh copy cannot be read is refused (RefuseMapArchive).
MapPreviewData PrepareMapPreview(const std::string& archivePath, const MapArchiveOptions& options);

// What the program makes of a map archive it has just received: it is
// prepared as the preview would prepare it (unpacked into the cache, its map
// read and the preview kept), so that a refusal is known before the map is
// said to be here. Why the program refuses the archive (MapArchiveRefusal);
// empty when it takes it, or could not tell (no 7-Zip tool, the program
// closing).
std::string CheckMapArchive(const std::string& archivePath, const MapArchiveOptions& options = {});

}  // namespace palvestrine
