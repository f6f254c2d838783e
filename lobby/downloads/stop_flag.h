#pragma once
// How a download worker learns that the program is shutting down: the
// download manager gives its worker thread a flag, and the long waits of that
// thread (external tools, transfers) look at it and give up when it is set,
// so that closing the lobby never waits without bound for a stalled tool.

#include <atomic>
#include <string>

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

// A transfer that receives nothing for this long has stalled and is ended.
constexpr int kDefaultStallSeconds = 60;

// Makes `seconds` (at least 1) the stall limit of the calling thread's
// transfers while it lives; a worker sets it from its settings.
class ScopedStallLimit {
 public:
  explicit ScopedStallLimit(int seconds);
  ~ScopedStallLimit();
  ScopedStallLimit(const ScopedStallLimit&) = delete;
  ScopedStallLimit& operator=(const ScopedStallLimit&) = delete;

 private:
  int previous_;
};

// The calling thread's stall limit in seconds (kDefaultStallSeconds unless set).
int StallLimitSeconds();
// "stalled: no data for <seconds> s": how a stalled transfer is reported.
std::string StalledText(int seconds);
// A transfer that brings less than this, on average, over the stall limit is
// ended as too slow: a mirror that trickles would hold the only worker.
constexpr long kMinTransferBytesPerSecond = 1024;
// "too slow: less than 1 KiB/s for <seconds> s".
std::string TooSlowText(int seconds);

}  // namespace palvestrine
