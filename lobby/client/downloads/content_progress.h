#pragma once
// How far the current battle's content has come: the download progress of
// its engine, game and map, and a battle map waiting for the map index.

#include <string>

#include "lobby/downloads/download_event.h"

namespace palvestrine {

struct ContentProgress {
  // Download progress of the battle's engine, game and map (-1 none).
  int enginePercent = -1;
  int gamePercent = -1;
  int mapPercent = -1;
  // The item's last download failed: its bar stays (red) until it starts again.
  bool engineFailed = false;
  bool gameFailed = false;
  bool mapFailed = false;
  // The map the map download percentage belongs to (as the download names it).
  std::string mapPercentName;
  // A battle's map waits for the map mirror index.
  bool mapDownloadPending = false;
  std::string pendingMapName;
  // Our index refresh for it runs; its refresh completed; the wait for a busy
  // download manager was reported.
  bool pendingMapIndexAsked = false;
  bool pendingMapIndexArrived = false;
  bool pendingMapWaitReported = false;

  // Forgets the waiting battle map (the percents stay on show).
  void Reset();
  // A download event about the engine, the game or the map moves that item's
  // bar: to the event's percent, else at least to 0. An item that arrived
  // leaves no bar; one that failed keeps an empty bar marked failed. Only the
  // event's typed fields count: a text that merely mentions a download moves
  // nothing. A cancelled item leaves no bar, and a cancelled job's end takes
  // away every bar still under way (a failed one stays marked).
  void Follow(const DownloadEvent& event);
  // An item's bar set from outside the events (-1 hides it); a new start
  // forgets an earlier failure.
  void Show(DownloadItem item, int percent);
  // The item failed before any download of it could start.
  void ShowFailed(DownloadItem item);
};

}  // namespace palvestrine
