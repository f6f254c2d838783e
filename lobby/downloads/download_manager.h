#pragma once
// The lobby's content downloads: one job at a time on a worker thread (battle
// sync, map mirror refresh, map downloads), their progress handed to the
// lobby window as events, and the list of recent jobs for the Downloads page.
// The queue calls and snapshots are made on the lobby window's thread;
// workers report through Report.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lobby/downloads/download_event.h"
#include "lobby/downloads/map_file_placement.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"

namespace palvestrine {

struct DownloadJob {
  int id = 0;
  std::string title;  // "Battle sync", "Map index", "Map download", "Map batch"
  std::string label;  // what the job works on
  int state = Running;
  int percent = 0;  // -1: none
  std::string status = "queued";
  std::vector<std::string> log;  // every text that reached the job, oldest first
  bool rescan = false;
};

struct MapIndexEntry {
  std::string name;  // archive file name as the mirror lists it
  std::string url;
  std::string extra;
};

class DownloadManager {
 public:
  static constexpr size_t kMaxJobs = 32;

  // Clears what killed fetches of an earlier run left (credential files).
  DownloadManager();
  // Asks a running worker to stop (its tools are ended) and joins it.
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Each returns a DownloadState and replaces `message`: Running when the
  // job was queued, Failed when refused for want of input, Complete when there
  // is nothing to do, and the current state while another job runs.
  // `queued` (when given) tells a queued job apart from a busy refusal, which
  // return the same state.
  int QueueMissingContent(const BattleInfo& battle, const Settings& settings, std::string& message,
                          bool* queued = nullptr);
  int QueueMapIndexRefresh(const Settings& settings, std::string& message, bool* queued = nullptr);
  int QueueMapDownload(const Settings& settings, const std::string& mapName, std::string& message,
                       bool* queued = nullptr);
  int QueueMapDownloads(const Settings& settings, const std::vector<std::string>& mapNames, std::string& message,
                        bool* queued = nullptr);

  // Queues again the engine the last battle sync could not verify (its
  // verdict had needsConfirmation), now allowed to install it unverified:
  // the player confirmed. Failed when no engine waits for that word; any
  // other job started since takes the permission back.
  int QueueUnverifiedEngine(const Settings& settings, std::string& message, bool* queued = nullptr);
  // The engine version waiting for the player's word; "" when none.
  std::string UnverifiedEngine() const;

  // Every event queued since the last call, oldest first.
  std::vector<DownloadEvent> DrainEvents();
  int State() const;
  std::vector<MapIndexEntry> MapIndex() const;
  // The index without a copy, and its revision with it; never null.
  std::shared_ptr<const std::vector<MapIndexEntry>> SharedMapIndex(uint64_t* revision = nullptr) const;
  // Newest first, at most kMaxJobs.
  std::vector<DownloadJob> Jobs() const;
  // Grow whenever the map index (or the job list) changes, so a reader can
  // keep its copy until then.
  uint64_t MapIndexRevision() const;
  uint64_t JobsRevision() const;

  // Ends the running job at the player's word: its tool or transfer stops at
  // once, what it had written is removed, and the job ends Cancelled, which
  // frees the manager for the next one. False, with why in `message`, when
  // no job runs.
  bool CancelRunning(std::string& message);
  // A cancel was asked for the job that still runs.
  bool Cancelling() const;

  // From a worker (or any thread): updates the current job and queues the event.
  void Report(DownloadEvent event);

  // How the workers check a map archive that arrived before they say it is
  // here; set while no job runs (unset: no check).
  void SetMapArchiveCheck(MapArchiveCheck check) { mapArchiveCheck_ = std::move(check); }
  const MapArchiveCheck& ArchiveCheck() const { return mapArchiveCheck_; }

  // The worker bodies, each on the worker thread with its own copies.
  static void RunBattleSync(DownloadManager* manager, BattleInfo battle, Settings settings,
                            bool allowUnverifiedEngine = false);
  static void RunMapIndexRefresh(DownloadManager* manager, Settings settings);
  static void RunMapDownloads(DownloadManager* manager, Settings settings, std::vector<std::string> mapNames);

  // From a battle sync: its engine could not be verified and waits for the
  // player's word (QueueUnverifiedEngine).
  void NoteUnverifiedEngine(const BattleInfo& battle);

  // A worker's last step: its outcome becomes the manager's state and the
  // manager is free for the next job. `index`, when given, replaces the map
  // index in the same locked step.
  void FinishWorker(int state, std::vector<MapIndexEntry>* index = nullptr);

 protected:
  // Starts `body` as the next job (the queue calls' common steps).
  // The worker's transfers stall after `stallSeconds` without data. A
  // `battleSync` job that finds the worker busy says whether a sync or
  // another job holds it; any other says "download manager busy".
  int StartWorker(const std::string& title, const std::string& label, std::function<void()> body, std::string& message,
                  const std::string& queuedMessage, bool battleSync, bool* queued, int stallSeconds);

 private:
  void AddJob(const std::string& title, const std::string& label);
  void JoinWorker();

  mutable std::mutex mutex_;
  std::deque<DownloadEvent> events_;
  // Shared, so that a reader on another thread takes it without a copy.
  std::shared_ptr<const std::vector<MapIndexEntry>> mapIndex_ = std::make_shared<const std::vector<MapIndexEntry>>();
  std::vector<DownloadJob> jobs_;
  uint64_t mapIndexRevision_ = 0;
  uint64_t jobsRevision_ = 0;
  int nextJobId_ = 1;
  int currentJobId_ = -1;
  int state_ = Idle;
  bool busy_ = false;
  std::string runningTitle_;  // the kind of the job that holds the worker
  std::string runningLabel_;  // and what it works on
  bool runningSync_ = false;  // that job is a battle sync
  // The engine-only battle whose engine could not be verified, until the
  // player's word or the next job.
  std::optional<BattleInfo> unverifiedEngine_;
  std::atomic<bool> stopping_{false};
  // The player's cancel of the running job; set only while busy_, cleared
  // when the next job starts.
  std::atomic<bool> cancelling_{false};
  MapArchiveCheck mapArchiveCheck_;
  std::thread worker_;
};

// pr-downloader: the configured path, then the engine's folders and every
// folder below the usual engine folders, then PATH; "" when none is found.
std::string FindPrDownloader(const Settings& settings);

// Reports a map download's event: unchanged when its text starts with
// "map download ", else as a Running event about the map whose text has
// "map download <map>: " in front.
void ForwardMapDownloadLine(DownloadManager& manager, const std::string& mapName, const DownloadEvent& event);

}  // namespace palvestrine
