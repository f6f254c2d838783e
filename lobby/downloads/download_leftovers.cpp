#include "lobby/downloads/download_leftovers.h"

#include "framework/core/atomic_file.h"
#include "lobby/downloads/content_folders.h"
#include "lobby/downloads/engine_release.h"
#include "lobby/downloads/pr_downloader_staging.h"

namespace palvestrine {

void RemoveDownloadLeftovers(const Settings& settings, double minAgeSeconds) {
  const std::filesystem::path install = SyncWriteDirectory(settings);
  // Maps and engines are staged hidden beside their place; engine archives
  // under their own name in a private folder.
  RemoveStagedLeftovers((install / "maps").string(), true, minAgeSeconds);
  RemoveStagedLeftovers((install / "engine").string(), true, minAgeSeconds);
  // A pr-downloader run's games and packages when copied to a linked folder.
  RemoveStagedLeftovers((install / "games").string(), true, minAgeSeconds);
  RemoveStagedLeftovers((install / "packages").string(), true, minAgeSeconds);
  RemoveStagedLeftovers(EngineDownloadFolder(settings).string(), false, minAgeSeconds);
  // pr-downloader works in a hidden folder of the run's own, removed when
  // it is provably a killed run's.
  RemovePrDownloaderStagingLeftovers();
}

}  // namespace palvestrine
