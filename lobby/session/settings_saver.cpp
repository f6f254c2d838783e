/*
 * Offer either writes on the caller's thread or leaves the snapshot in pending_ for Run to pick
 * up. The mutex guards the shared state but is released during the file write, so offers go on
 * meanwhile. Background starts the thread once; the destructor stops and joins it.
 */
#include "lobby/session/settings_saver.h"

#include <utility>

namespace palvestrine {

SettingsSaver::~SettingsSaver() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// Sets thread_ without the mutex, so call it from the thread that makes the offers.
void SettingsSaver::Background() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

std::optional<SettingsSaver::Outcome> SettingsSaver::Offer(SettingsSnapshot snapshot) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (lastOffered_ && *lastOffered_ == snapshot) return std::nullopt;
  lastOffered_ = snapshot;
  if (!thread_.joinable()) return Write(snapshot, lock);
  // A snapshot not yet written is replaced: only the newest counts.
  pending_ = std::move(snapshot);
  lock.unlock();
  wake_.notify_one();
  return std::nullopt;
}

void SettingsSaver::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !pending_ && !writing_; });
}

std::optional<SettingsSaver::Outcome> SettingsSaver::TakeOutcome() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(outcome_, std::nullopt);
}

uint64_t SettingsSaver::Writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writes_;
}

SettingsSaver::Outcome SettingsSaver::Write(const SettingsSnapshot& snapshot, std::unique_lock<std::mutex>& lock) {
  // Set before the lock is released, so Flush can't find both pending_ and writing_ clear while
  // the file is being written.
  writing_ = true;
  lock.unlock();
  Outcome outcome;
  outcome.ok = WriteSettingsSnapshot(snapshot, &outcome.error);
  lock.lock();
  writing_ = false;
  ++writes_;
  // A failed write is tried again when the same snapshot is offered.
  if (!outcome.ok && lastOffered_ == snapshot) lastOffered_.reset();
  return outcome;
}

void SettingsSaver::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_; });
    // Pending work is checked before stopping, so a snapshot left at shutdown is still written.
    if (!pending_) return;
    const SettingsSnapshot snapshot = std::move(*pending_);
    pending_.reset();
    outcome_ = Write(snapshot, lock);
    done_.notify_all();
  }
}

}  // namespace palvestrine
