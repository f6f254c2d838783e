#pragma once
// The local content scan as a background task that the client's local
// content starts and then polls once per frame.

#include <functional>
#include <future>
#include <optional>
#include <string>

#include "lobby/content/content_records.h"
#include "lobby/content/content_scanner.h"
#include "lobby/session/settings.h"

namespace palvestrine {

// A collected scan: its database, or (database empty) why the scan failed.
struct LocalContentScanResult {
  std::optional<LocalContentDatabase> database;
  std::string failure;
};

class LocalContentScanTask {
 public:
  // Starts the scan of a settings copy in the background. The default runs
  // LocalContentScanner on a thread of its own; tests pass one that fails.
  using Launcher = std::function<std::future<LocalContentDatabase>(Settings)>;

  LocalContentScanTask();
  // Waits for a running scan: its thread reads nothing of ours, but must not
  // outlive the owner.
  ~LocalContentScanTask();
  LocalContentScanTask(const LocalContentScanTask&) = delete;
  LocalContentScanTask& operator=(const LocalContentScanTask&) = delete;

  void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
  // How the default launcher's scans read map archives' map info.
  void SetMapInfoReader(MapInfoReader reader) { mapInfoReader_ = std::move(reader); }
  // How they read the refusal the program remembered for a map archive.
  void SetMapRefusalReader(MapRefusalReader reader) { mapRefusalReader_ = std::move(reader); }

  // Starts a scan on its own thread with a copy of `settings`. False (and
  // nothing started) while an earlier scan has not been collected, or when
  // the scan could not be started (then `error` says why).
  bool Start(Settings settings, std::string* error = nullptr);

  // True from Start until the result has been collected by Poll or Wait.
  bool IsRunning() const;

  // The finished scan, once; nothing while the scan still runs or when none
  // was started. A scan that ended with an exception is collected as a
  // failure, so a new scan may start.
  std::optional<LocalContentScanResult> Poll();

  // Blocks until a started scan ends and returns it as Poll would.
  std::optional<LocalContentScanResult> Wait();

 private:
  LocalContentScanResult Collect();

  Launcher launcher_;
  MapInfoReader mapInfoReader_;
  MapRefusalReader mapRefusalReader_;
  // The map names of the last collected scan, which the next one reuses for
  // the archives that did not change.
  KnownMapNames knownMapNames_;
  std::future<LocalContentDatabase> pending_;
};

}  // namespace palvestrine
