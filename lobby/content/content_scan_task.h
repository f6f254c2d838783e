#pragma once
// The local content scan as a background task that the lobby window starts
// and then polls once per frame.

#include <future>
#include <optional>

#include "lobby/content/content_records.h"
#include "lobby/content/content_scanner.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class LocalContentScanTask {
 public:
  LocalContentScanTask() = default;
  // Waits for a running scan: its thread reads nothing of ours, but must not
  // outlive the owner.
  ~LocalContentScanTask();
  LocalContentScanTask(const LocalContentScanTask&) = delete;
  LocalContentScanTask& operator=(const LocalContentScanTask&) = delete;

  // Starts a scan on its own thread with a copy of `settings`. False (and
  // nothing started) while an earlier scan has not been collected.
  bool Start(Settings settings);

  // True from Start until the result has been collected by Poll or Wait.
  bool IsRunning() const;

  // The finished database, once; nothing while the scan still runs or when
  // none was started.
  std::optional<LocalContentDatabase> Poll();

  // Blocks until a started scan ends and returns its database.
  std::optional<LocalContentDatabase> Wait();

 private:
  std::future<LocalContentDatabase> pending_;
};

}  // namespace palvestrine
