// Emptying the engine's rapid, pool and cache folders from the Sync page:
// a confirmation first, then the deletion with its report in the popup.
#include <string>

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/rapid_cleanup.h"

using namespace palvestrine;

void PalvestrineWindow::RequestRapidCleanup() {
  const auto dataDir = EngineUserDataDirectory(settings);
  popupOpen = true;
  popupConfirm = true;
  popupRapidCleanup = true;
  popupTitle = kRapidCleanupConfirmTitle;
  popupText = RapidCleanupConfirmationText(dataDir);
}

void PalvestrineWindow::RunRapidCleanup() {
  const RapidCleanupResult result = CleanRapidFolders(EngineUserDataDirectory(settings));
  const std::string count = std::to_string(result.removed);
  AppendLog("rapid/pool/cache cleanup removed " + count + " filesystem entries", false);
  popupOpen = true;
  popupConfirm = false;
  popupRapidCleanup = false;
  popupTitle = RapidCleanupTitle(result);
  popupText = result.report;
  mirrorStatusText = "rapid/pool/cache cleanup removed " + count + " entries";
  // Games whose rapid packages are gone leave the local content database.
  QueueLocalContentScan();
}
