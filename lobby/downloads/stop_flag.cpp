#include "lobby/downloads/stop_flag.h"

namespace palvestrine {
namespace {
thread_local const std::atomic<bool>* t_stopFlag = nullptr;
}  // namespace

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* flag) : previous_(t_stopFlag) { t_stopFlag = flag; }

ScopedStopFlag::~ScopedStopFlag() { t_stopFlag = previous_; }

bool StopRequested() { return t_stopFlag && t_stopFlag->load(std::memory_order_relaxed); }

}  // namespace palvestrine
