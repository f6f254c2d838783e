#pragma once
// A battle's local-content state, kept in BattleInfo::syncState and written by
// the content check.

namespace palvestrine {

enum SyncState : int {
  SyncStateUnknown = 0,  // not checked yet
  SyncStateReady = 1,
  SyncStateMissingEngine = 2,
  SyncStateMissingMap = 3,
  SyncStateMissingGame = 4,
  SyncStatePartial = 5,  // two or three parts missing
};

// 1 "ready", 2 "missing engine", 3 "missing map", 4 "missing game/mod",
// 5 "partial", anything else "unknown".
const char* SyncStateName(int state);

}  // namespace palvestrine
