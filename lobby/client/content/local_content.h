#pragma once
// The local content: the last scan's database and the background scans that
// replace it, and whether a battle's engine, map and game are among it. At
// most one scan runs at a time, and any number of requests during a scan
// collapse into one follow-up scan.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "lobby/client/services/client_services.h"
#include "lobby/content/content_records.h"
#include "lobby/content/content_scan_task.h"
#include "lobby/downloads/content_sync_check.h"
#include "lobby/session/settings.h"

namespace palvestrine {

class LocalContent {
 public:
  // What the local content takes from the client that holds it, handed over
  // once when the client is made: the shared services, the settings the
  // scans read (a copy as each starts), and what the client does when a
  // database is taken over (caches and battles checked again) and when a
  // scan that no follow-up replaces ends (`scanned`: it read the content).
  struct Wiring {
    ClientServices* services = nullptr;
    const Settings* settings = nullptr;
    std::function<void()> tookOver;
    std::function<void(bool scanned)> scanEnded;
  };
  explicit LocalContent(Wiring wiring);
  LocalContent(const LocalContent&) = delete;
  LocalContent& operator=(const LocalContent&) = delete;

  // --- readers ----------------------------------------------------------------
  const LocalContentDatabase& Database() const { return database_; }
  // Grows with every database taken over.
  uint64_t Revision() const { return revision_; }
  bool ScanRunning() const { return scanTask_.IsRunning(); }
  // The battle checked against the database.
  BattleInfo CheckBattle(BattleInfo battle) const { return syncChecker_.CheckBattle(std::move(battle), database_); }
  // What the player may fetch by hand for the battle's missing items.
  std::vector<std::string> ManualDownloadHints(const BattleInfo& battle) const {
    return syncChecker_.ManualDownloadHints(battle);
  }

  // --- scans ------------------------------------------------------------------
  // Starts a background scan; while one runs, the request is remembered and
  // makes exactly one follow-up scan.
  void QueueScan();
  // Takes over a finished scan (once per frame): a failed scan is logged and
  // keeps the database.
  void PollScan();
  // Waits for a running scan and drops it with any follow-up (at close).
  void EndScan();
  // A database replaces the last one, as a finished scan's does.
  void TakeOver(LocalContentDatabase database);
  // How scans start and read map archives (tests start ones that fail).
  void SetScanLauncher(LocalContentScanTask::Launcher launcher) { scanTask_.SetLauncher(std::move(launcher)); }
  void SetMapInfoReader(MapInfoReader reader) { scanTask_.SetMapInfoReader(std::move(reader)); }
  // How scans, and NoteMapRefusal, read the refusal remembered for an archive.
  void SetMapRefusalReader(MapRefusalReader reader);

  // The program has just refused the map archive at `archive` (the preview
  // would not unpack or read it): its record takes the refusal, and every
  // battle is checked again, without waiting for the next scan.
  void NoteMapRefusal(const std::filesystem::path& archive);

 private:
  Wiring wiring_;
  LocalContentDatabase database_;
  uint64_t revision_ = 0;
  // Keeps the name keys of the database's maps between checks.
  ContentSyncChecker syncChecker_;
  LocalContentScanTask scanTask_;
  MapRefusalReader readRefusal_;
  // Another scan was asked for while one ran.
  bool followUp_ = false;
};

}  // namespace palvestrine
