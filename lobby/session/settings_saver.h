#pragma once
// Writes the lobby settings: only a snapshot that differs from the one last
// written, and, once in the background, by a thread of its own that writes
// the newest snapshot and skips those it replaced. A server may repeat the
// lines that store a setting as fast as it likes; a whole file written on
// the window's turn for each froze the window.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lobby/session/settings.h"

namespace palvestrine {

class SettingsSaver {
 public:
  struct Outcome {
    bool ok = true;
    std::string error;  // why the write failed
  };

  SettingsSaver() = default;
  SettingsSaver(const SettingsSaver&) = delete;
  SettingsSaver& operator=(const SettingsSaver&) = delete;
  // Writes what is still waiting, then ends the thread.
  ~SettingsSaver();

  // From now on the snapshots are written by the saver's thread.
  void Background();
  bool InBackground() const { return thread_.joinable(); }
  // A snapshot to write. One equal to the last offered is not written again
  // unless that write failed. Not in the background: written at once, and
  // the outcome is returned (none when nothing was written). In the
  // background: none; TakeOutcome gives it once written.
  std::optional<Outcome> Offer(SettingsSnapshot snapshot);
  // Returns once the last snapshot offered is written (or failed).
  void Flush();
  // The outcome of the newest write done in the background since the last
  // call, if any.
  std::optional<Outcome> TakeOutcome();
  // The writes tried so far.
  uint64_t Writes() const;

 private:
  // Writes the snapshot and notes the outcome; the lock is held.
  Outcome Write(const SettingsSnapshot& snapshot, std::unique_lock<std::mutex>& lock);
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<SettingsSnapshot> lastOffered_;
  std::optional<SettingsSnapshot> pending_;
  bool writing_ = false;
  bool stop_ = false;
  std::optional<Outcome> outcome_;
  uint64_t writes_ = 0;
  std::thread thread_;
};

}  // namespace palvestrine
