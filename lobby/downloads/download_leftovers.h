#pragma once
// What downloads killed with the program leave behind: the staging files and
// folders of maps, of unpacked engines and of engine archives, removed at the
// next start before the first scan could take them for content.

#include "lobby/session/settings.h"

namespace palvestrine {

// A download's staging is never this old while it runs: a transfer is ended
// when its file stops growing for far less, and an unpacking writes as it goes.
inline constexpr double kDownloadLeftoverSeconds = 600.0;

// Removes the staging that nothing has written to for `minAgeSeconds` from
// the maps folder, the engine folder and the engine download folder, and the
// folders of pr-downloader runs a killed program left
// (RemovePrDownloaderStagingLeftovers).
void RemoveDownloadLeftovers(const Settings& settings, double minAgeSeconds = kDownloadLeftoverSeconds);

}  // namespace palvestrine
