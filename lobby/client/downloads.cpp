// The window's requests to the download manager: the map mirror index, the
// Downloads selection and its maps, the battle's map and engine, the default
// engine and the rapid repository.
#include <algorithm>

#include "framework/core/ascii_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/content/engine_files.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/session/name_keys.h"

using namespace palvestrine;

namespace {

// Gives the first row with exactly this name, or -1 when it is empty or not listed. Callers keep
// names and look rows up afresh, since a refresh may move them.
int IndexRow(const std::vector<MapIndexEntry>& index, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Returns whether this call's own refresh was taken on, which the state cannot tell, as a busy
// manager also answers Running. The waiting battle map needs the difference to know whether to ask
// again.
bool LobbyClient::RefreshMapMirrorIndex() {
  std::string message;
  bool queued = false;
  const int state = downloads.QueueMapIndexRefresh(settings, message, &queued);
  AppendLog(message, false);
  mirrorStatusText = message;
  // Also while busy: the manager then answers with its running job's state.
  if (state == Running) AppendLog("downloads: fetching Pellum map index", false);
  return queued;
}

void LobbyClient::SetRapidRepoSource(const std::string& key) {
  std::string label;
  if (AsciiLower(key) == "dovrak") {
    settings.rapid_repo_source = "dovrak";
    // An address already stored is kept; choosing the default source clears it, so switching there
    // and back ends with the built-in one.
    if (settings.rapid_repo_master_url.empty()) settings.rapid_repo_master_url = kDovrakMasterListUrl;
    label = "Dovrak";
  } else {
    settings.rapid_repo_source = "springrts";
    settings.rapid_repo_master_url.clear();
    label = "SpringRTS default";
  }
  StoreSettings();
  AppendLog("rapid repo source set to " + label, false);
}

void LobbyClient::SelectMirrorMapRow(int row, bool ctrl, bool shift) {
  const std::vector<MapIndexEntry> index = downloads.MapIndex();
  // An empty index makes the upper bound -1 too, so any row then clears the selection; with 10
  // entries, row 12 becomes 9.
  row = std::clamp(row, -1, static_cast<int>(index.size()) - 1);
  if (row < 0) {
    mirrorSelection.clear();
    mirrorLastName.clear();
    return;
  }
  const std::string& archive = index[static_cast<size_t>(row)].name;
  // A range adds to the selection and leaves the anchor in place: with only row 2 selected as
  // anchor, shift on 5 selects 2 to 5, and shift on 1 then adds row 1 without dropping the others.
  // An anchor no longer listed gives way to the last pick, then to the row itself.
  if (shift) {
    int anchor = IndexRow(index, mirrorAnchorName);
    if (anchor < 0) anchor = IndexRow(index, mirrorLastName);
    if (anchor < 0) anchor = row;
    for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
      mirrorSelection.insert(index[static_cast<size_t>(r)].name);
  } else if (ctrl) {
    // A name that was not selected erases nothing and is added instead; either way it anchors the
    // next range.
    if (!mirrorSelection.erase(archive)) mirrorSelection.insert(archive);
    mirrorAnchorName = archive;
  } else {
    mirrorSelection = {archive};
    mirrorAnchorName = archive;
  }
  mirrorLastName = archive;
}

void LobbyClient::SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift) {
  const int row = IndexRow(downloads.MapIndex(), archive);
  // An unlisted name leaves the selection alone, whereas passing its -1 on would clear it.
  if (row >= 0) SelectMirrorMapRow(row, ctrl, shift);
}

std::vector<std::string> LobbyClient::SelectedMirrorNames(const std::vector<MapIndexEntry>& index) const {
  std::vector<std::string> names;
  if (mirrorSelection.empty()) return names;
  // Walking the index rather than the set gives the names in index order and leaves out those it
  // no longer lists.
  for (const MapIndexEntry& entry : index)
    if (mirrorSelection.count(entry.name)) names.push_back(entry.name);
  // An index may list a name twice; it is fetched once.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void LobbyClient::DownloadSelectedMirrorMaps() {
  const std::vector<MapIndexEntry> index = downloads.MapIndex();
  std::vector<std::string> names = SelectedMirrorNames(index);
  if (names.empty() && IndexRow(index, mirrorLastName) >= 0) names.push_back(mirrorLastName);
  if (names.empty()) {
    AppendLog("map download blocked: select a map in Downloads first", false);
    return;
  }
  std::string message;
  const int result = downloads.QueueMapDownloads(settings, names, message);
  AppendLog(message, false);
  mirrorStatusText = message;
  // Several maps may be queued, but there is one map percentage, so it carries the first name.
  if (result == Running) {
    progress.Show(DownloadItem::Map, 0);
    progress.mapPercentName = names.front();
  }
}

// The first entry in index order whose file name keys accept the battle's map name wins; -1 when
// none does.
int LobbyClient::FindMirrorMapMatch(const std::string& mapName, const std::vector<MapIndexEntry>& index) {
  for (size_t i = 0; i < index.size(); ++i)
    if (MapNameKeys::OfFileName(index[i].name).Names(mapName)) return static_cast<int>(i);
  return -1;
}

void LobbyClient::ShowMapNotFoundPopup(const std::string& mapName) {
  std::string text = "Map not found on server, cannot download.";
  if (!mapName.empty()) text += "\n\nMap: " + mapName;
  text += "\n\nRefresh the map index or check whether the server uses a different map version/name.";
  ShowSyncFailedPopup(text);
}

namespace {

// Steps 3 and 4 of a battle map download: match the name and queue the file.
void QueueMatchedMap(LobbyClient& w, const std::string& map, const std::vector<MapIndexEntry>& index) {
  const int row = LobbyClient::FindMirrorMapMatch(map, index);
  if (row < 0) {
    w.AppendLog("map download blocked: Pellum index has no close match for " + map, false);
    w.ShowMapNotFoundPopup(map);
    w.progress.ShowFailed(DownloadItem::Map);
    return;
  }
  const std::string& name = index[static_cast<size_t>(row)].name;
  w.AppendLog("map download matched: " + map + " -> " + name, false);
  // The match replaces the whole Downloads selection and becomes the anchor of the next shift
  // range.
  w.mirrorSelection = {name};
  w.mirrorLastName = name;
  w.mirrorAnchorName = name;
  std::string message;
  const int result = w.downloads.QueueMapDownload(w.settings, name, message);
  w.AppendLog(message, false);
  w.mirrorStatusText = message;
  if (result == Running) {
    w.progress.Show(DownloadItem::Map, 0);
    w.progress.mapPercentName = name;
  }
}

}  // namespace

void LobbyClient::DownloadBattleMap() {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->mapName.empty()) {
    AppendLog("map download blocked: no selected battle map", false);
    return;
  }
  const std::string map = battle->mapName;
  const std::vector<MapIndexEntry> index = downloads.MapIndex();
  if (!index.empty()) {
    QueueMatchedMap(*this, map, index);
    return;
  }
  // Only one battle map waits at a time: the reset drops an earlier one, so its flags cannot steer
  // the new wait.
  progress.Reset();
  progress.mapDownloadPending = true;
  progress.pendingMapName = map;
  AppendLog("map download queued: refreshing the Pellum index first", false);
  progress.pendingMapIndexAsked = RefreshMapMirrorIndex();
  // Refused while another job runs: the per-frame pump asks again once the
  // manager is free.
  if (!progress.pendingMapIndexAsked) PumpPendingMapDownload();
}

// Ends the wait with a download request or a reported failure. While the manager is busy nothing
// changes, and the pump calls again later.
void LobbyClient::ContinuePendingMapDownload() {
  if (!progress.mapDownloadPending) return;
  // A job that is still ending (or a new one) would refuse the download: wait.
  if (downloads.State() == Running) return;
  // The name is copied before the reset empties it. The reset comes before queueing, so a refused
  // download is not tried again every frame.
  const std::string map = progress.pendingMapName;
  progress.Reset();
  if (map.empty()) return;
  const std::vector<MapIndexEntry> index = downloads.MapIndex();
  // An index still empty here counts as a failure; waiting on would only repeat the refresh.
  if (index.empty()) {
    AppendLog("map download blocked: Pellum index is still empty after refresh", false);
    ShowMapNotFoundPopup(map);
    progress.ShowFailed(DownloadItem::Map);
    return;
  }
  QueueMatchedMap(*this, map, index);
}

void LobbyClient::HandleMapDownloadEvent(const DownloadEvent& event) {
  // A failed refresh gives up the waiting map: with the asked flag still set, the pump would wait
  // for a report that has already come.
  if (event.mapIndex == MapIndexOutcome::Failed) {
    progress.Reset();
    return;
  }
  if (event.mapIndex != MapIndexOutcome::Refreshed) return;
  // Names the new index no longer lists leave the selection.
  if (!mirrorSelection.empty()) {
    std::set<std::string> kept;
    for (const MapIndexEntry& entry : downloads.MapIndex())
      if (mirrorSelection.count(entry.name)) kept.insert(entry.name);
    mirrorSelection.swap(kept);
  }
  if (!progress.mapDownloadPending) return;
  progress.pendingMapIndexAsked = false;
  // Set before continuing, because a manager still Running makes the call below return early; the
  // pump then finishes from this flag.
  progress.pendingMapIndexArrived = true;
  ContinuePendingMapDownload();
}

// The order of the checks matters: a busy manager comes first since it would refuse a download,
// then an arrived index, then our own outstanding refresh. Only when none applies is an index at
// hand used or a new refresh asked for.
void LobbyClient::PumpPendingMapDownload() {
  if (!progress.mapDownloadPending) return;
  if (downloads.State() == Running) {
    // Our own refresh is the expected wait; another job is reported once.
    if (!progress.pendingMapIndexAsked && !progress.pendingMapWaitReported) {
      AppendLog("map download pending: waiting for the download manager to finish its current job", false);
      progress.pendingMapWaitReported = true;
    }
    return;
  }
  if (progress.pendingMapIndexArrived) {
    ContinuePendingMapDownload();
    return;
  }
  // The refresh ended; its complete or failed report decides.
  if (progress.pendingMapIndexAsked) return;
  if (downloads.MapIndexRevision() > 0 && !downloads.MapIndex().empty()) {
    ContinuePendingMapDownload();
    return;
  }
  AppendLog("map download pending: refreshing the Pellum index", false);
  // If this is refused as well, the flag stays false and a later call asks again.
  progress.pendingMapIndexAsked = RefreshMapMirrorIndex();
}

void LobbyClient::DownloadBattleEngine() {
  // The battle the page shows: the Sync page's selected row, the room's own.
  bool joinedForLackOfRow = false;
  const BattleInfo* battle = SyncTargetBattle(joinedForLackOfRow);
  if (!battle || battle->engineVersion.empty()) {
    AppendLog("engine download blocked: no selected battle engine", false);
    return;
  }
  // The copy names the engine as the only missing item, so map and game are not requested with it,
  // and the battle itself keeps its real sync state.
  BattleInfo copy = *battle;
  copy.engineLocal = false;
  copy.mapLocal = true;
  copy.gameLocal = true;
  copy.missingContent = {"engine: " + copy.engineVersion};
  std::string message;
  const int result = downloads.QueueMissingContent(copy, settings, message);
  AppendLog(message, false);
  mirrorStatusText = message;
  if (result == Running) AppendLog("engine sync queued for " + copy.engineVersion, false);
}

void LobbyClient::SearchBattleMap() {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->mapName.empty()) {
    AppendLog("map search blocked: no selected battle map", false);
    return;
  }
  const std::string map = battle->mapName;
  // The notice and the page switch come before the index check, so Downloads opens with the search
  // even when there is no index to match against.
  ClientNotice search;
  search.kind = ClientNotice::Kind::MapSearch;
  search.text = map;
  notices_.push_back(search);
  ShowPage(LobbyTab::Downloads);
  const std::vector<MapIndexEntry> index = downloads.MapIndex();
  if (index.empty()) {
    AppendLog("map search: refresh the Pellum index to find " + map, false);
    return;
  }
  const std::string key = NormalizeName(map);
  std::vector<std::string> matches;
  for (const MapIndexEntry& entry : index) {
    // An empty key is found at position 0 of every name, so without this the first five entries
    // would all pass as matches.
    if (key.empty()) break;
    const std::string stem = MirrorEntryStemKey(entry.name);
    // A stem without letters or digits would match every search.
    if (NormalizeName(entry.name).find(key) != std::string::npos ||
        (!stem.empty() && key.find(stem) != std::string::npos))
      matches.push_back(entry.name);
    if (matches.size() == 5) break;
  }
  if (matches.empty()) {
    AppendLog("map search: no close Pellum matches for " + map, false);
    return;
  }
  AppendLog("map search close matches for " + map + ":", false);
  for (const std::string& match : matches) AppendLog("  " + match, false);
}

void LobbyClient::SetDefaultEngine(int row) {
  if (row < 0 || row >= static_cast<int>(localContent.Database().engines.size())) {
    AppendLog("engine selection blocked: invalid engine row", false);
    return;
  }
  const EngineRecord& engine = localContent.Database().engines[static_cast<size_t>(row)];
  if (!EnginePlatformFitsBuild(engine.platform)) {
    AppendLog(std::string("engine selection blocked: ") + EnginePlatformName(engine.platform) +
                  " engine is not valid for this build",
              false);
    return;
  }
  // The path is stored rather than the row, since a later scan may list the engines in another
  // order.
  settings.engine_executable = engine.executable.string();
  StoreSettings();
  AppendLog("default engine executable set to " + settings.engine_executable, false);
}
