#pragma once
// The content that comes from outside: the download manager and its events,
// the map mirror index and the maps chosen from it, the battle's map and
// engine, the sync of a battle with its verdict, and the progress bars.
//
// One file per concern: content_downloads_mirror.cpp (the index and its
// selection), content_downloads_battle.cpp (a battle's map and engine, the
// default engine), content_downloads_sync.cpp (the sync and the events).

#include <set>
#include <string>
#include <vector>

#include "lobby/client/content/local_content.h"
#include "lobby/client/downloads/content_progress.h"
#include "lobby/client/services/client_services.h"
#include "lobby/client/services/lobby_tab.h"
#include "lobby/content/content_records.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class BattleListing;
class BattleRoom;

class ContentDownloads {
 public:
  // What the downloads take from the client that holds them, handed over
  // once when the client is made: the shared services and the concerns they
  // call. The settings are changed by the repository and engine choices.
  struct Wiring {
    ClientServices* services = nullptr;
    Settings* settings = nullptr;
    // The local content the battles are checked against; scanned again
    // after a download.
    LocalContent* content = nullptr;
    // The listed battles: the joined, selected and current one, checked
    // again when the content changed.
    BattleListing* listing = nullptr;
    // The room, whose sync status goes out again when it changed.
    BattleRoom* room = nullptr;
  };
  explicit ContentDownloads(Wiring wiring);
  ContentDownloads(const ContentDownloads&) = delete;
  ContentDownloads& operator=(const ContentDownloads&) = delete;

  // --- readers ----------------------------------------------------------------
  const ContentProgress& Progress() const { return progress_; }
  // The download manager's last message.
  const std::string& StatusText() const { return statusText_; }
  // The maps the next mirror download takes: archive names of the map index.
  const std::set<std::string>& MirrorSelection() const { return mirrorSelection_; }
  // The archive of the last row clicked ("" none).
  const std::string& MirrorLastName() const { return mirrorLastName_; }
  const DownloadManager& Manager() const { return manager_; }
  // The manager itself, for the window's background jobs and test reports.
  DownloadManager& Manager() { return manager_; }
  // A download job holds the manager: the pages offer to cancel it.
  bool DownloadRunning() const { return manager_.State() == Running; }
  // Whether the map download percentage is the download of that map.
  bool MapPercentIsFor(const std::string& mapName) const;
  // The selected archive names that the index lists, in index order.
  std::vector<std::string> SelectedMirrorNames(const std::vector<MapIndexEntry>& index) const;
  // The row of the first index entry that names the map best
  // (MirrorEntryMatch: by its name, else by its name without the version).
  // -1 when none does.
  static int FindMirrorMapMatch(const std::string& mapName, const std::vector<MapIndexEntry>& index);

  // --- the map mirror index and its selection ------------------------------------
  // Asks the download manager for a fresh map mirror index; true when queued.
  bool RefreshMapMirrorIndex();
  // "dovrak" (any case) picks the Dovrak rapid mirror, anything else the
  // default repository; saved.
  void SetRapidRepoSource(const std::string& key);
  // A click on a row of the current map index (Ctrl toggles, Shift extends
  // from the anchor). The selection is kept by archive name, so a refreshed
  // index never turns it into other maps.
  void SelectMirrorMapRow(int row, bool ctrl, bool shift);
  // The same for the row that lists this archive now; nothing when none does.
  void SelectMirrorMapName(const std::string& archive, bool ctrl, bool shift);
  void DownloadSelectedMirrorMaps();
  // A message of other content work shown where the download messages are.
  void SetStatusText(std::string text) { statusText_ = std::move(text); }

  // --- the battle's map and engine, the default engine ----------------------------
  // The current battle's map by its name in the index; with no index yet
  // the index is refreshed first and the download goes on by itself.
  void DownloadBattleMap();
  // The waiting battle map goes on; while the download manager is busy it
  // keeps waiting (reported once).
  void ContinuePendingMapDownload();
  // Once per frame: a waiting battle map asks for the index or goes on once
  // the download manager is free.
  void PumpPendingMapDownload();
  // The map side of a download event: a refreshed index continues a waiting
  // battle map, a failed refresh drops it.
  void HandleMapDownloadEvent(const DownloadEvent& event);
  // The waiting battle map is forgotten (the bars stay on show).
  void ForgetPendingMap() { progress_.Reset(); }
  void DownloadBattleEngine();
  // The player confirmed the engine the last sync could not verify.
  void InstallUnverifiedEngine();
  void SearchBattleMap();
  // Engine row of the local content as the default engine (refused for an
  // engine of another platform).
  void SetDefaultEngine(int row);
  // An item's bar set from outside the download events (-1 hides it); the
  // map bar names the map it belongs to.
  void ShowProgress(DownloadItem item, int percent, const std::string& mapName = "");

  // --- the sync and the download events ---------------------------------------------
  // Hands the battle of the Sync button (on the Room page the joined one,
  // elsewhere the selected row) to the download manager; a queued sync opens
  // the popup that follows its events.
  void SyncSelectedBattle();
  // Ends the running download job at the player's word (its tool with it);
  // its end, "cancelled", comes as its last event.
  void CancelDownload();
  // Every listed battle checked again against the local content; the room's
  // sync status follows.
  void RefreshBattleSyncStates();
  // The download manager's events: log, progress bars, the sync popup, the
  // sync-failed popup and the rescan they ask for.
  void PumpDownloadEvents();
  // Says the verdict of a sync whose rescan was taken over (or failed).
  void FinishSyncVerdict(bool scanned);
  // The "Sync failed" popup and an error notification with the message.
  void ShowSyncFailedPopup(const std::string& message);

 private:
  void ShowMapNotFoundPopup(const std::string& mapName);
  // Steps 3 and 4 of a battle map download: match the name and queue the file.
  void QueueMatchedMap(const std::string& map, const std::vector<MapIndexEntry>& index);
  // The manager's answer to queued map downloads: logged and kept as the
  // status; one that runs shows the map bar, named after `mapName`.
  void MapDownloadQueued(const std::string& message, int result, const std::string& mapName);
  // The Sync button's battle; `joinedForLackOfRow` tells that the joined
  // battle was taken off the Room page because no row is selected.
  const BattleInfo* SyncTargetBattle(bool& joinedForLackOfRow) const;

  Wiring wiring_;
  ContentProgress progress_;
  std::string statusText_;
  // The selection by archive name; the last and the anchor row's names.
  std::set<std::string> mirrorSelection_;
  std::string mirrorLastName_;
  std::string mirrorAnchorName_;
  // A battle sync's verdict waits for the rescan after its downloads: only
  // content the scan then finds counts as here.
  struct SyncVerdict {
    bool awaiting = false;    // a sync job for `battle` was queued
    bool rescanning = false;  // it ended well; its rescan decides
    BattleInfo battle;
  };
  SyncVerdict syncVerdict_;
  // Downloads run one at a time on its worker; declared last, so destroyed
  // (joined) first.
  DownloadManager manager_;
};

}  // namespace palvestrine
