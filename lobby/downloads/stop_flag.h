#pragma once
// How a download worker learns that it is to stop, because the program is
// shutting down or the player cancelled its job: the download manager gives
// its worker thread two flags, and the long waits of that thread (external
// tools, transfers) look at them and give up when one is set, so that
// neither closing the lobby nor a cancel waits without bound for a tool.

#include <atomic>
#include <string>

namespace palvestrine {

// Makes `flag` (shutting down) and `cancel` (the player's cancel, when
// given) the stop flags of the calling thread while it lives.
class ScopedStopFlag {
 public:
  explicit ScopedStopFlag(const std::atomic<bool>* flag, const std::atomic<bool>* cancel = nullptr);
  ~ScopedStopFlag();
  ScopedStopFlag(const ScopedStopFlag&) = delete;
  ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

 private:
  const std::atomic<bool>* previous_;
  const std::atomic<bool>* previousCancel_;
};

// True when one of the calling thread's stop flags is set; false without one.
bool StopRequested();
// True when the player cancelled the calling thread's job (and the program
// is not shutting down).
bool CancelRequested();
// Why a stopped step ended: "stopped: the program is shutting down", or
// "cancelled" when the player cancelled the job.
std::string StoppedText();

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
