#pragma once
// Whether another running copy of the program uses a folder: an exclusive
// advisory lock on a file in it, held until this process ends. The system
// drops it when the process ends in any way, so a crash leaves nothing stale.

#include <string>

namespace platform {

enum class InstanceLockStatus {
  kHeld,    // this process holds it now
  kTaken,   // another process (or another lock in this one) holds it
  kFailed,  // the lock file cannot be opened or locked; `error` says why
};

// Creates `path` (owner-only) when missing and locks it for the life of the
// process. A second call for the same path in this process is kTaken.
InstanceLockStatus HoldInstanceLock(const std::string& path, std::string* error = nullptr);

}  // namespace platform
