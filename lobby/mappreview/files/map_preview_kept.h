#pragma once
// What a preparation made, kept on disk beside the unpacked archive (whose
// folder is named by the archive's path, size and modification time), so
// that showing the same map again reads it instead of preparing it again.
// Every section is checked on reading; runs on a job worker.

#include <string>

#include "lobby/mappreview/files/map_preview_data.h"

namespace palvestrine {

// The kept file of the archive version that `cacheFolder` holds.
std::string KeptMapPreviewPath(const std::string& cacheFolder);

// Reads the kept preview of the archive version named by `key`
// (MapArchiveCacheKey). False when there is none (`why` empty) or it cannot
// be used (`why` says why: unreadable, corrupt, of another version or
// archive); `data` is then left empty.
bool ReadKeptMapPreview(const std::string& path, const std::string& key, MapPreviewData& data, std::string& why);

// Keeps a prepared preview (only a usable one); false with `why` set when it
// cannot be written. A reader sees the old file or all of the new one.
bool WriteKeptMapPreview(const std::string& path, const std::string& key, const MapPreviewData& data, std::string& why);

}  // namespace palvestrine
