#pragma once
// Whether another running copy of the program uses a folder: an exclusive
// advisory lock on a file in it, held until this process ends. The system
// drops it when the process ends in any way, so a crash leaves nothing stale.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class InstanceLockStatus {
  kHeld,    // this process holds it now
  kTaken,   // another process (or another lock in this one) holds it
  kFailed,  // the lock file cannot be opened or locked; `error` says why
};

// Creates `path` (owner-only) when missing and locks it for the life of the
// process. A second call for the same path in this process is kTaken.
InstanceLockStatus HoldInstanceLock(const std::string& path, std::string* error = nullptr);

// A file held under the same kind of lock while the object lives: an flock,
// which holds across process id namespaces on one machine, so a program
// that cannot see another's process still sees its lock.
class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();  // the lock goes with the descriptor
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Makes the new owner-only file `path` (never over anything there, never
  // through a link), writes `text` into it and locks it. False with the
  // reason in `error`.
  bool Create(const std::string& path, std::string_view text, std::string* error);
  // Locks the regular file `path` (a link is not followed) without waiting
  // and reads up to `maxBytes` of it into `text`. kTaken while another holds
  // a lock on it.
  InstanceLockStatus Open(const std::string& path, std::size_t maxBytes, std::string& text, std::string* error);

 private:
  int fd_ = -1;
};

}  // namespace platform
