#include "lobby/downloads/stop_flag.h"

namespace palvestrine {
namespace {
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
thread_local int t_stallSeconds = kDefaultStallSeconds;
}  // namespace

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* flag) : previous_(t_stopFlag) { t_stopFlag = flag; }

ScopedStopFlag::~ScopedStopFlag() { t_stopFlag = previous_; }

bool StopRequested() { return t_stopFlag && t_stopFlag->load(std::memory_order_relaxed); }

ScopedStallLimit::ScopedStallLimit(int seconds) : previous_(t_stallSeconds) {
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
