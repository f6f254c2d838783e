// A battle's map and engine: the map matched in the mirror index (waiting
// for the index when there is none yet), the engine of the battle and the
// default engine.
#include <string>
#include <vector>

#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/downloads/content_downloads.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/session/name_keys.h"

using namespace palvestrine;

// Turns a battle's need for its map or engine into jobs for the download manager. A map request is
// matched and queued at once when the mirror index has entries; otherwise it is parked in
// progress_ until a refreshed index arrives. Both the refresh event and the per-frame pump can
// resume the parked request, and the pending, asked and arrived flags keep them from asking twice.
// A request without a match ends in the failure popup. The engine path passes the manager a battle
// copy in which only the engine is missing.
void ContentDownloads::ShowMapNotFoundPopup(const std::string& mapName) {
  std::string text = "Map not found on server, cannot download.";
  if (!mapName.empty()) text += "\n\nMap: " + mapName;
  text += "\n\nRefresh the map index or check whether the server uses a different map version/name.";
  ShowSyncFailedPopup(text);
}

void ContentDownloads::QueueMatchedMap(const std::string& map, const std::vector<MapIndexEntry>& index) {
  const int row = FindMirrorMapMatch(map, index);
  if (row < 0) {
    wiring_.services->Log("map download blocked: Pellum index has no close match for " + map);
    ShowMapNotFoundPopup(map);
    progress_.ShowFailed(DownloadItem::Map);
    return;
  }
  const std::string& name = index[static_cast<size_t>(row)].name;
  wiring_.services->Log("map download matched: " + map + " -> " + name);
  // The matched archive becomes the whole selection as well as the last and the anchor row, so a
  // later Shift click extends from it.
  mirrorSelection_ = {name};
  mirrorLastName_ = name;
  mirrorAnchorName_ = name;
  std::string message;
  const int result = manager_.QueueMapDownload(*wiring_.settings, name, message);
  MapDownloadQueued(message, result, name);
}

void ContentDownloads::DownloadBattleMap() {
  const BattleInfo* battle = wiring_.listing->CurrentBattle();
  if (!battle || battle->mapName.empty()) {
    wiring_.services->Log("map download blocked: no selected battle map");
    return;
  }
  const std::string map = battle->mapName;
  const std::vector<MapIndexEntry> index = manager_.MapIndex();
  if (!index.empty()) {
    QueueMatchedMap(map, index);
    return;
  }
  // Reset has to come before the pending fields are set, since it also forgets a waiting map.
  progress_.Reset();
  progress_.mapDownloadPending = true;
  progress_.pendingMapName = map;
  wiring_.services->Log("map download queued: refreshing the Pellum index first");
  // True only when this refresh was really queued, so the flag tells our own refresh from another
  // job that holds the manager.
  progress_.pendingMapIndexAsked = RefreshMapMirrorIndex();
  // Refused while another job runs: the per-frame pump asks again once the
  // manager is free.
  if (!progress_.pendingMapIndexAsked) PumpPendingMapDownload();
}

void ContentDownloads::ContinuePendingMapDownload() {
  if (!progress_.mapDownloadPending) return;
  // A job that is still ending (or a new one) would refuse the download: wait.
  if (manager_.State() == Running) return;
  // The name is copied out and the wait cleared before matching. Whatever the outcome, the request
  // ends here and the pump does not take it up again next frame.
  const std::string map = progress_.pendingMapName;
  progress_.Reset();
  if (map.empty()) return;
  const std::vector<MapIndexEntry> index = manager_.MapIndex();
  // An index that is empty even now ends the request with a popup; asking for another refresh here
  // could go on forever.
  if (index.empty()) {
    wiring_.services->Log("map download blocked: Pellum index is still empty after refresh");
    ShowMapNotFoundPopup(map);
    progress_.ShowFailed(DownloadItem::Map);
    return;
  }
  QueueMatchedMap(map, index);
}

void ContentDownloads::HandleMapDownloadEvent(const DownloadEvent& event) {
  if (event.mapIndex == MapIndexOutcome::Failed) {
    progress_.Reset();
    return;
  }
  if (event.mapIndex != MapIndexOutcome::Refreshed) return;
  // Names the new index no longer lists leave the selection.
  if (!mirrorSelection_.empty()) {
    // Keeps what is both selected and listed: with a and b selected and an index of b and c, only
    // b stays. The last and anchor names are left alone because they are looked up in the index
    // when used.
    std::set<std::string> kept;
    for (const MapIndexEntry& entry : manager_.MapIndex())
      if (mirrorSelection_.count(entry.name)) kept.insert(entry.name);
    mirrorSelection_.swap(kept);
  }
  if (!progress_.mapDownloadPending) return;
  // Both flags change before the call below. If the manager is still ending its job, that call
  // returns early and the pump later sees that the index arrived, so it continues without a second
  // refresh.
  progress_.pendingMapIndexAsked = false;
  progress_.pendingMapIndexArrived = true;
  ContinuePendingMapDownload();
}

void ContentDownloads::PumpPendingMapDownload() {
  if (!progress_.mapDownloadPending) return;
  if (manager_.State() == Running) {
    // Our own refresh is the expected wait; another job is reported once.
    if (!progress_.pendingMapIndexAsked && !progress_.pendingMapWaitReported) {
      wiring_.services->Log("map download pending: waiting for the download manager to finish its current job");
      progress_.pendingMapWaitReported = true;
    }
    return;
  }
  // Tested before the asked flag and the index itself: after a refresh the request must finish
  // even with an empty index, which ContinuePendingMapDownload reports as not found.
  if (progress_.pendingMapIndexArrived) {
    ContinuePendingMapDownload();
    return;
  }
  // The refresh ended; its complete or failed report decides.
  if (progress_.pendingMapIndexAsked) return;
  // Reached when the refresh was refused earlier. Another job may have filled the index meanwhile,
  // and then no refresh is needed.
  if (manager_.MapIndexRevision() > 0 && !manager_.MapIndex().empty()) {
    ContinuePendingMapDownload();
    return;
  }
  wiring_.services->Log("map download pending: refreshing the Pellum index");
  // If refused again the flag stays false, and the next frame tries once more.
  progress_.pendingMapIndexAsked = RefreshMapMirrorIndex();
}

void ContentDownloads::DownloadBattleEngine() {
  // The battle the page shows: the Sync page's selected row, the room's own.
  bool joinedForLackOfRow = false;
  const BattleInfo* battle = SyncTargetBattle(joinedForLackOfRow);
  if (!battle || battle->engineVersion.empty()) {
    wiring_.services->Log("engine download blocked: no selected battle engine");
    return;
  }
  // The flags are set on a copy, so the listed battle keeps its real sync state. Marking map and
  // game as local leaves the engine as the only item to fetch.
  BattleInfo copy = *battle;
  copy.engineLocal = false;
  copy.mapLocal = true;
  copy.gameLocal = true;
  copy.missingContent = {"engine: " + copy.engineVersion};
  std::string message;
  const int result = manager_.QueueMissingContent(copy, *wiring_.settings, message);
  wiring_.services->Log(message);
  statusText_ = message;
  if (result == Running) wiring_.services->Log("engine sync queued for " + copy.engineVersion);
}

void ContentDownloads::SearchBattleMap() {
  const BattleInfo* battle = wiring_.listing->CurrentBattle();
  if (!battle || battle->mapName.empty()) {
    wiring_.services->Log("map search blocked: no selected battle map");
    return;
  }
  const std::string map = battle->mapName;
  ClientNotice search;
  search.kind = ClientNotice::Kind::MapSearch;
  search.text = map;
  wiring_.services->Post(search);
  // The search text and the page come before the index check, so the player lands on Downloads
  // even when there is nothing to match yet.
  wiring_.services->ShowPage(LobbyTab::Downloads);
  const std::vector<MapIndexEntry> index = manager_.MapIndex();
  if (index.empty()) {
    wiring_.services->Log("map search: refresh the Pellum index to find " + map);
    return;
  }
  const std::string key = NormalizeName(map);
  std::vector<std::string> matches;
  for (const MapIndexEntry& entry : index) {
    // An empty key would be found in every name, so no entry is compared.
    if (key.empty()) break;
    const std::string stem = MirrorEntryStemKey(entry.name);
    // A stem without letters or digits would match every search.
    if (NormalizeName(entry.name).find(key) != std::string::npos ||
        (!stem.empty() && key.find(stem) != std::string::npos))
      matches.push_back(entry.name);
    // Five suggestions are enough for the log; the first ones in index order win.
    if (matches.size() == 5) break;
  }
  if (matches.empty()) {
    wiring_.services->Log("map search: no close Pellum matches for " + map);
    return;
  }
  wiring_.services->Log("map search close matches for " + map + ":");
  for (const std::string& match : matches) wiring_.services->Log("  " + match);
}

void ContentDownloads::SetDefaultEngine(int row) {
  if (row < 0 || row >= static_cast<int>(wiring_.content->Database().engines.size())) {
    wiring_.services->Log("engine selection blocked: invalid engine row");
    return;
  }
  const EngineRecord& engine = wiring_.content->Database().engines[static_cast<size_t>(row)];
  // Checked before the settings are touched, so a refused engine leaves the previous default in
  // place.
  if (!EnginePlatformFitsBuild(engine.platform)) {
    wiring_.services->Log(std::string("engine selection blocked: ") + EnginePlatformName(engine.platform) +
                          " engine is not valid for this build");
    return;
  }
  wiring_.settings->engine_executable = engine.executable.string();
  wiring_.services->StoreSettings();
  wiring_.services->Log("default engine executable set to " + wiring_.settings->engine_executable);
}

void ContentDownloads::ShowProgress(DownloadItem item, int percent, const std::string& mapName) {
  progress_.Show(item, percent);
  // An empty name keeps the one already set, so a plain percentage update does not detach the bar
  // from its map.
  if (item == DownloadItem::Map && !mapName.empty()) progress_.mapPercentName = mapName;
}

void ContentDownloads::MapDownloadQueued(const std::string& message, int result, const std::string& mapName) {
  wiring_.services->Log(message);
  statusText_ = message;
  // Other answers leave the bar and its name as they were; MapPercentIsFor compares against this
  // name.
  if (result == Running) {
    progress_.Show(DownloadItem::Map, 0);
    progress_.mapPercentName = mapName;
  }
}
