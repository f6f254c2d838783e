/*
 * Maps a sync state to a string literal, so the returned pointer stays valid and needs no freeing.
 */
#include "lobby/session/sync_state.h"

namespace palvestrine {

const char* SyncStateName(int state) {
  switch (state) {
    case 1: return "ready";
    case 2: return "missing engine";
    case 3: return "missing map";
    case 4: return "missing game/mod";
    case 5: return "partial";
    default: return "unknown";
  }
}

}  // namespace palvestrine
