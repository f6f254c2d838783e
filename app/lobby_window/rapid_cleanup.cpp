// Emptying the engine's rapid, pool and cache folders from the Sync page:
// a confirmation first, then the deletion with its report in the popup.
#include <string>

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/content/engine_data_folder.h"
#include "lobby/content/rapid_cleanup.h"

using namespace palvestrine;

void PalvestrineWindow::RequestRapidCleanup() {
  const auto dataDir = EngineUserDataDirectory(client.settings);
  OpenPopup(kRapidCleanupConfirmTitle, RapidCleanupConfirmationText(dataDir), true, true);
}

void PalvestrineWindow::RunRapidCleanup() {
  const RapidCleanupResult result = CleanRapidFolders(EngineUserDataDirectory(client.settings));
  const std::string count = std::to_string(result.removed);
  client.AppendLog("rapid/pool/cache cleanup removed " + count + " filesystem entries", false);
  OpenPopup(RapidCleanupTitle(result), result.report, false, false);
  popupSucceeded = !result.hadError;
  client.contentDownloads.SetStatusText("rapid/pool/cache cleanup removed " + count + " entries");
  // Games whose rapid packages are gone leave the local content database.
  actions.scanLocal.Activate();
}
