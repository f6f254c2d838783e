/*
 * Keeps the stop flags and the stall limit per thread, so what one worker sets is unseen by the
 * others. Each scope object saves the earlier values, installs its own and puts the old ones back
 * when destroyed, so scopes nest and must end in reverse order. The flags are borrowed pointers
 * and have to outlive their scope.
 */
#include "lobby/downloads/stop_flag.h"

namespace palvestrine {
namespace {
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
thread_local const std::atomic<bool>* t_cancelFlag = nullptr;

bool IsSet(const std::atomic<bool>* flag) { return flag && flag->load(std::memory_order_relaxed); }
thread_local int t_stallSeconds = kDefaultStallSeconds;
}  // namespace

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* flag, const std::atomic<bool>* cancel)
    : previous_(t_stopFlag), previousCancel_(t_cancelFlag) {
  t_stopFlag = flag;
  t_cancelFlag = cancel;
}

ScopedStopFlag::~ScopedStopFlag() {
  t_stopFlag = previous_;
  t_cancelFlag = previousCancel_;
}

bool StopRequested() { return IsSet(t_stopFlag) || IsSet(t_cancelFlag); }

// Shutdown outranks a cancel: with both flags set this is false, and StoppedText reports the
// shutdown.
bool CancelRequested() { return IsSet(t_cancelFlag) && !IsSet(t_stopFlag); }

std::string StoppedText() { return CancelRequested() ? "cancelled" : "stopped: the program is shutting down"; }

ScopedStallLimit::ScopedStallLimit(int seconds) : previous_(t_stallSeconds) {
  // Zero or a negative limit becomes 1.
  t_stallSeconds = seconds < 1 ? 1 : seconds;
}

ScopedStallLimit::~ScopedStallLimit() { t_stallSeconds = previous_; }

int StallLimitSeconds() { return t_stallSeconds; }

std::string StalledText(int seconds) { return "stalled: no data for " + std::to_string(seconds) + " s"; }

std::string TooSlowText(int seconds) {
  return "too slow: less than " + std::to_string(kMinTransferBytesPerSecond / 1024) + " KiB/s for " +
         std::to_string(seconds) + " s";
}

}  // namespace palvestrine
