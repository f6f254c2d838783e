#pragma once
// How far the current battle's content has come: the download progress of
// its engine, game and map, and a battle map waiting for the map index.

#include <string>

namespace palvestrine {

struct ContentProgress {
  // Download progress of the battle's engine, game and map (-1 none).
  int enginePercent = -1;
  int gamePercent = -1;
  int mapPercent = -1;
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
};

}  // namespace palvestrine
