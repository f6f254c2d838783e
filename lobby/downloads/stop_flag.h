#pragma once
// How a download worker learns that the program is shutting down: the
// download manager gives its worker thread a flag, and the long waits of that
// thread (external tools, transfers) look at it and give up when it is set,
// so that closing the lobby never waits without bound for a stalled tool.

#include <atomic>

namespace palvestrine {

// Makes `flag` the stop flag of the calling thread while it lives.
class ScopedStopFlag {
 public:
  explicit ScopedStopFlag(const std::atomic<bool>* flag);
  ~ScopedStopFlag();
  ScopedStopFlag(const ScopedStopFlag&) = delete;
  ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// True when the calling thread's stop flag is set; false without one.
bool StopRequested();

}  // namespace palvestrine
