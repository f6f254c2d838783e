// Bringing a battle's content onto the machine: the Sync command, the
// download manager's events (log, progress bars, the sync popup) and the
// battles' sync states after the local content changed.

#include <string>
#include <utility>
#include <vector>

#include "lobby/client/battles/battle_listing.h"
#include "lobby/client/downloads/content_downloads.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/download_text.h"

using namespace palvestrine;

void ContentDownloads::RefreshBattleSyncStates() {
  wiring_.listing->CheckBattlesAgain();
  wiring_.room->ResendSyncIfChanged();
}

bool ContentDownloads::MapPercentIsFor(const std::string& mapName) const {
  if (mapName.empty() || progress_.mapPercentName.empty()) return false;
  // The bar may name the map or the file being fetched for it.
  return MapNameKeys::OfFileName(progress_.mapPercentName).Names(mapName, MapNameUse::File);
}

void ContentDownloads::ShowSyncFailedPopup(const std::string& message) {
  const std::string text = message.empty() ? std::string("Unable to sync missing content.") : message;
  wiring_.services->Post(PopupNotice("Sync failed", text, false));
  wiring_.services->Notify(3, "Sync failed", text, 8000);
}

const BattleInfo* ContentDownloads::SyncTargetBattle(bool& joinedForLackOfRow) const {
  joinedForLackOfRow = false;
  const BattleInfo* joined = wiring_.listing->ListedBattle(wiring_.room->JoinedBattleId());
  const BattleInfo* selected = wiring_.listing->SelectedBattle();
  if (wiring_.services->ShownPage() == LobbyTab::Room) return joined ? joined : selected;
  if (selected) return selected;
  joinedForLackOfRow = joined != nullptr;
  return joined;
}

void ContentDownloads::SyncSelectedBattle() {
  RefreshBattleSyncStates();
  bool joinedForLackOfRow = false;
  const BattleInfo* target = SyncTargetBattle(joinedForLackOfRow);
  if (!target) {
    wiring_.services->Log("sync blocked: no current or selected battle");
    return;
  }
  if (joinedForLackOfRow) {
    wiring_.services->Log("sync using current room battle; select a battle row to sync a battle-list item");
  }
  // The manager works on its own copy; the list may change under the pointer.
  const BattleInfo battle = *target;
  std::string message;
  bool queued = false;
  const int result = manager_.QueueMissingContent(battle, *wiring_.settings, message, &queued);
  wiring_.services->Log(message);
  statusText_ = message;
  if (result == Complete) {
    progress_.Show(DownloadItem::Engine, battle.engineLocal ? -1 : 100);
    progress_.Show(DownloadItem::Game, battle.gameLocal ? -1 : 100);
    progress_.Show(DownloadItem::Map, battle.mapLocal ? -1 : 0);
    wiring_.services->Log("sync complete: required content already appears local");
    wiring_.services->Post(SyncPopupEndNotice());
  } else if (result == Failed) {
    for (const DownloadItem item : {DownloadItem::Engine, DownloadItem::Game, DownloadItem::Map})
      progress_.Show(item, -1);
    wiring_.services->Log("sync did not start because the previous sync failed or is still being reported");
    wiring_.services->Post(SyncPopupEndNotice());
  } else if (result == Running && !queued) {
    // Another job (a map index refresh, a map download) holds the manager:
    // a popup following its events would report that job as this sync.
    wiring_.services->Log("sync did not start: the download manager is busy; press Sync again when it is free");
  } else if (result == Running) {
    syncVerdict_ = {true, false, battle};
    wiring_.services->Post(
        PopupNotice("Battle sync in progress", "Queueing engine, game/mod, and map downloads...", true));
    progress_.mapPercentName = battle.mapName;
    progress_.Show(DownloadItem::Engine, battle.engineLocal ? -1 : 0);
    progress_.Show(DownloadItem::Game, battle.gameLocal ? -1 : 0);
    progress_.Show(DownloadItem::Map, battle.mapLocal ? -1 : 0);
    wiring_.services->Log("sync progress will appear here; content will rescan automatically when complete");
  }
  for (const std::string& hint : wiring_.content->ManualDownloadHints(battle)) wiring_.services->Log(hint);
}

void ContentDownloads::CancelDownload() {
  std::string message;
  manager_.CancelRunning(message);
  wiring_.services->Log(message);
  statusText_ = message;
}

void ContentDownloads::InstallUnverifiedEngine() {
  std::string message;
  bool queued = false;
  manager_.QueueUnverifiedEngine(*wiring_.settings, message, &queued);
  wiring_.services->Log(message);
  statusText_ = message;
  if (queued)
    wiring_.services->Post(PopupNotice("Battle sync in progress", "Installing the unverified engine...", true));
}

void ContentDownloads::PumpDownloadEvents() {
  const std::vector<DownloadEvent> events = manager_.DrainEvents();
  for (const DownloadEvent& event : events) {
    const std::string& text = event.text;
    wiring_.services->Log(text);
    statusText_ = text;
    ClientNotice message;
    message.kind = ClientNotice::Kind::DownloadMessage;
    message.text = text;
    message.state = event.state;
    if (syncVerdict_.awaiting && event.state == Complete && event.rescan) {
      // Not done until the rescan finds what was fetched.
      message.state = Running;
      syncVerdict_.rescanning = true;
    } else if (event.state == Failed || event.state == Cancelled) {
      syncVerdict_ = {};
    }
    wiring_.services->Post(message);
    progress_.Follow(event);
    // A failed index refresh that no battle map waited for (the refresh at
    // start, say, with the mirror out of reach) is no failure of the
    // player's: a modal popup then would only take the keys they are typing.
    const bool indexFailed = event.mapIndex == MapIndexOutcome::Failed;
    const bool mapWaited = progress_.mapDownloadPending;
    // The map index events (a failed refresh forgets a battle map that
    // waited for the index, a done one lets it go on) belong to the
    // map downloads, which take each event here, before the failure popup.
    HandleMapDownloadEvent(event);
    if (event.state == Failed && (!indexFailed || mapWaited)) ShowSyncFailedPopup(text);
    if (event.needsConfirmation) {
      ClientNotice confirm;
      confirm.kind = ClientNotice::Kind::UnverifiedEngine;
      confirm.title = "Engine could not be verified";
      confirm.text = "The engine " + StripControlCharacters(event.itemName) +
                     " could not be verified: " + event.unverifiedReason +
                     ".\nAn engine is a program you will run. Install it anyway?";
      wiring_.services->Post(std::move(confirm));
    }
    if (event.rescan) wiring_.content->QueueScan();
  }
  // The battles are checked again when the rescan an event asked for is
  // taken over: the events themselves change no local content.
  PumpPendingMapDownload();
}

void ContentDownloads::FinishSyncVerdict(bool scanned) {
  if (!syncVerdict_.rescanning) return;
  const BattleInfo battle = wiring_.content->CheckBattle(syncVerdict_.battle);
  syncVerdict_ = {};
  ClientNotice verdict;
  verdict.kind = ClientNotice::Kind::DownloadMessage;
  if (scanned && battle.missingContent.empty()) {
    verdict.state = Complete;
    verdict.text = "sync complete: every required item is here";
    wiring_.services->Log(verdict.text);
  } else {
    std::string missing;
    for (const std::string& item : battle.missingContent) missing += (missing.empty() ? "" : ", ") + item;
    std::string reasons;
    for (const std::string* reason : {&battle.mapMissingReason, &battle.gameMissingReason})
      if (!reason->empty()) reasons += (reasons.empty() ? "" : "; ") + *reason;
    const std::string why = "what arrived does not provide it" + (reasons.empty() ? "" : ": " + reasons);
    verdict.state = Failed;
    verdict.text = scanned ? "sync failed: still missing after the downloads: " + missing + " (" + why + ")"
                           : "sync failed: the local content could not be scanned again";
    wiring_.services->Log(verdict.text);
    wiring_.services->Notify(3, "Sync failed", verdict.text, 8000);
  }
  statusText_ = verdict.text;
  wiring_.services->Post(std::move(verdict));
}
