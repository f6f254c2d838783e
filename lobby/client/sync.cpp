// Bringing a battle's content onto the machine: the Sync command, the
// download manager's events (log, progress bars, the sync popup) and the
// battles' sync states after the local content changed.

#include <vector>

#include "lobby/client/lobby_client.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/map_mirror.h"
#include "lobby/session/name_keys.h"

using namespace palvestrine;

void LobbyClient::RefreshRoomBattleSync() {
  RefreshBattleSyncStates();
  if (BattleInfo* joined = FindListedBattle(room.JoinedBattleId())) {
    *joined = syncChecker.CheckBattle(*joined, localContent.Database());
    battleList.Assign(lobbyState.battles);
  }
}

bool LobbyClient::MapPercentIsFor(const std::string& mapName) const {
  if (mapName.empty() || progress.mapPercentName.empty()) return false;
  // The bar may name the map or the file being fetched for it.
  return MapNameKeys::OfFileName(progress.mapPercentName).Names(mapName);
}

void LobbyClient::ShowSyncFailedPopup(const std::string& message) {
  const std::string text = message.empty() ? std::string("Unable to sync missing content.") : message;
  OpenPopup("Sync failed", text);
  Notify(3, "Sync failed", text, 8000);
}

const BattleInfo* LobbyClient::SyncTargetBattle(bool& joinedForLackOfRow) {
  joinedForLackOfRow = false;
  const BattleInfo* joined = FindListedBattle(room.JoinedBattleId());
  const BattleInfo* selected = battleList.At(battleList.selected);
  if (ShownPage() == LobbyTab::Room) return joined ? joined : selected;
  if (selected) return selected;
  joinedForLackOfRow = joined != nullptr;
  return joined;
}

void LobbyClient::SyncSelectedBattle() {
  RefreshRoomBattleSync();
  bool joinedForLackOfRow = false;
  const BattleInfo* target = SyncTargetBattle(joinedForLackOfRow);
  if (!target) {
    AppendLog("sync blocked: no current or selected battle", false);
    return;
  }
  if (joinedForLackOfRow) {
    AppendLog("sync using current room battle; select a battle row to sync a battle-list item", false);
  }
  // The manager works on its own copy; the list may change under the pointer.
  const BattleInfo battle = *target;
  std::string message;
  bool queued = false;
  const int result = downloads.QueueMissingContent(battle, settings, message, &queued);
  AppendLog(message, false);
  mirrorStatusText = message;
  if (result == Complete) {
    progress.Show(DownloadItem::Engine, battle.engineLocal ? -1 : 100);
    progress.Show(DownloadItem::Game, battle.gameLocal ? -1 : 100);
    progress.Show(DownloadItem::Map, battle.mapLocal ? -1 : 0);
    AppendLog("sync complete: required content already appears local", false);
    EndSyncPopup();
  } else if (result == Failed) {
    for (const DownloadItem item : {DownloadItem::Engine, DownloadItem::Game, DownloadItem::Map})
      progress.Show(item, -1);
    AppendLog("sync did not start because the previous sync failed or is still being reported", false);
    EndSyncPopup();
  } else if (result == Running && !queued) {
    // Another job (a map index refresh, a map download) holds the manager:
    // a popup following its events would report that job as this sync.
    AppendLog("sync did not start: the download manager is busy; press Sync again when it is free", false);
  } else if (result == Running) {
    syncVerdict = {true, false, battle};
    OpenPopup("Battle sync in progress", "Queueing engine, game/mod, and map downloads...", true);
    progress.mapPercentName = battle.mapName;
    progress.Show(DownloadItem::Engine, battle.engineLocal ? -1 : 0);
    progress.Show(DownloadItem::Game, battle.gameLocal ? -1 : 0);
    progress.Show(DownloadItem::Map, battle.mapLocal ? -1 : 0);
    AppendLog("sync progress will appear here; content will rescan automatically when complete", false);
  }
  for (const std::string& hint : syncChecker.ManualDownloadHints(battle)) AppendLog(hint, false);
}

void LobbyClient::InstallUnverifiedEngine() {
  std::string message;
  bool queued = false;
  downloads.QueueUnverifiedEngine(settings, message, &queued);
  AppendLog(message, false);
  mirrorStatusText = message;
  if (queued) OpenPopup("Battle sync in progress", "Installing the unverified engine...", true);
}

void LobbyClient::PumpDownloadEvents() {
  const std::vector<DownloadEvent> events = downloads.DrainEvents();
  for (const DownloadEvent& event : events) {
    const std::string& text = event.text;
    AppendLog(text, false);
    mirrorStatusText = text;
    ClientNotice message;
    message.kind = ClientNotice::Kind::DownloadMessage;
    message.text = text;
    message.state = event.state;
    if (syncVerdict.awaiting && event.state == Complete && event.rescan) {
      // Not done until the rescan finds what was fetched.
      message.state = Running;
      syncVerdict.rescanning = true;
    } else if (event.state == Failed) {
      syncVerdict = {};
    }
    notices_.push_back(message);
    progress.Follow(event);
    // A failed index refresh that no battle map waited for (the refresh at
    // start, say, with the mirror out of reach) is no failure of the
    // player's: a modal popup then would only take the keys they are typing.
    const bool indexFailed = event.mapIndex == MapIndexOutcome::Failed;
    const bool mapWaited = progress.mapDownloadPending;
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
                     " could not be verified: the release host gave no checksum for it.\n"
                     "An engine is a program you will run. Install it anyway?";
      notices_.push_back(std::move(confirm));
    }
    if (event.rescan) localContent.QueueScan();
  }
  PumpPendingMapDownload();
  // The local content cannot change between the events of one drain (a scan
  // is taken over elsewhere), so one check of the battles serves them all.
  if (!events.empty()) RefreshRoomBattleSync();
}

void LobbyClient::FinishSyncVerdict(bool scanned) {
  if (!syncVerdict.rescanning) return;
  const BattleInfo battle = syncChecker.CheckBattle(syncVerdict.battle, localContent.Database());
  syncVerdict = {};
  ClientNotice verdict;
  verdict.kind = ClientNotice::Kind::DownloadMessage;
  if (scanned && battle.missingContent.empty()) {
    verdict.state = Complete;
    verdict.text = "sync complete: every required item is here";
    AppendLog(verdict.text, false);
  } else {
    std::string missing;
    for (const std::string& item : battle.missingContent) missing += (missing.empty() ? "" : ", ") + item;
    verdict.state = Failed;
    verdict.text =
        scanned ? "sync failed: still missing after the downloads: " + missing + " (what arrived does not provide it)"
                : "sync failed: the local content could not be scanned again";
    AppendLog(verdict.text, false);
    Notify(3, "Sync failed", verdict.text, 8000);
  }
  mirrorStatusText = verdict.text;
  notices_.push_back(std::move(verdict));
}
