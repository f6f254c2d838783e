// The background scan of the local content: at most one runs at a time, and
// any number of requests during a scan collapse into one follow-up scan.
#include <string>

#include "lobby/client/lobby_client.h"

using namespace palvestrine;

void LobbyClient::QueueLocalContentScan() {
  if (scanTask.IsRunning()) {
    scanFollowUp = true;
    AppendLog("local scan already queued", false);
    return;
  }
  scanFollowUp = false;
  AppendLog("local scan queued", false);
  std::string error;
  if (!scanTask.Start(settings, &error)) AppendLog("local scan could not start: " + error, false);
}

void LobbyClient::PollLocalContentScan() {
  std::optional<LocalContentScanResult> result = scanTask.Poll();
  if (!result) return;
  const bool scanned = result->database.has_value();
  if (!scanned) {
    // The last good database stays; the next request scans again.
    AppendLog("local scan failed: " + result->failure, false);
  } else {
    TakeOverScan(std::move(*result->database));
  }
  // A scan asked for during this one may be the one that sees a sync's files.
  if (!scanFollowUp) FinishSyncVerdict(scanned);
  if (scanFollowUp) {
    scanFollowUp = false;
    AppendLog("local scan follow-up queued", false);
    QueueLocalContentScan();
  }
}

void LobbyClient::TakeOverScan(LocalContentDatabase database) {
  localContent = std::move(database);
  ++localContentRevision;
  // The only place the side lists are invalidated: they depend on the games.
  room.DropSideCache();
  // Newly installed games may have the faction pictures that were missing.
  ClearViewFactionIcons();
  RefreshBattleSyncStates();
  AppendLog("local scan: engines=" + std::to_string(localContent.engines.size()) + " maps=" +
                std::to_string(localContent.maps.size()) + " games=" + std::to_string(localContent.games.size()),
            false);
}
