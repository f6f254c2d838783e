/*
 * Clears the pending flags together with the map name, so none outlives it.
 */
#include "lobby/client/content_progress.h"

namespace palvestrine {

void ContentProgress::Reset() {
  mapDownloadPending = false;
  pendingMapName.clear();
  pendingMapIndexAsked = false;
  pendingMapIndexArrived = false;
  pendingMapWaitReported = false;
}

}  // namespace palvestrine
