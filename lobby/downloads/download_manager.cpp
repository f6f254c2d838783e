/*
 * Runs downloads one at a time on a worker thread and keeps their jobs, events and the map index
 * for callers to read. The Queue methods prepare a title, a label and a body and hand them to
 * StartWorker, which refuses while busy_ is set. As work goes on, Report updates the current job
 * and queues events for DrainEvents; FinishWorker then publishes the final state and clears busy_.
 * mutex_ guards this shared state, while stopping_ and cancelling_ are atomic flags through which
 * a running body is told to end.
 */
#include "lobby/downloads/download_manager.h"

#include <algorithm>
#include <system_error>

#include "framework/core/ascii_text.h"
#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/downloads/tool_transfer.h"

namespace palvestrine {

DownloadManager::DownloadManager() { RemoveStaleCredentialFiles(); }

DownloadManager::~DownloadManager() {
  // Set before the join, so that a running transfer is told to stop instead of being waited for to
  // its natural end.
  stopping_.store(true);
  JoinWorker();
}

// Call it without holding mutex_: a worker still on its way through Report or FinishWorker needs
// that mutex, and the join would never return.
void DownloadManager::JoinWorker() {
  if (worker_.joinable()) worker_.join();
}

// worker_ is joined and assigned outside mutex_, so jobs must be started from one thread at a
// time. The body has to lead to FinishWorker, since nothing else clears busy_ and later jobs would
// be refused.
int DownloadManager::StartWorker(const std::string& title, const std::string& label, std::function<void()> body,
                                 std::string& message, const std::string& queuedMessage, bool battleSync, bool* queued,
                                 int stallSeconds) {
  if (queued) *queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) {
      // Only a running battle sync is a sync already running.
      if (!battleSync)
        message = "download manager busy";
      else if (runningSync_)
        message = "sync already running";
      else
        message = "sync waits: the download manager is busy with a " + AsciiLower(runningTitle_) +
                  "; press Sync again when it ends";
      return state_;
    }
  }
  // The previous worker has cleared busy already; it only needs joining.
  JoinWorker();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = true;
    state_ = Running;
    runningTitle_ = title;
    runningLabel_ = label;
    runningSync_ = battleSync;
    // Cleared under the same lock that sets busy_. CancelRunning takes this lock too, so a cancel
    // either finds nothing running or applies to the new job and is not wiped out.
    cancelling_.store(false);
    // A permission is for the next job only, and only when asked for.
    unverifiedEngine_.reset();
  }
  // The job must exist before the thread does, or the worker's first Report could find no current
  // job to update.
  AddJob(title, label);
  try {
    worker_ = std::thread([this, stallSeconds, body = std::move(body)] {
      ScopedStopFlag stop(&stopping_, &cancelling_);
      ScopedStallLimit stall(stallSeconds);
      body();
    });
  } catch (const std::system_error& error) {
    message = title + " could not start: " + error.what();
    // No worker will run to end the job, so it is closed here: the event marks it failed, and
    // FinishWorker frees the manager for the next one.
    Report(DownloadEvent{Failed, message, false});
    FinishWorker(Failed);
    return Failed;
  }
  message = queuedMessage;
  if (queued) *queued = true;
  return Running;
}

int DownloadManager::QueueMissingContent(const BattleInfo& battle, const Settings& settings, std::string& message,
                                         bool* queued) {
  if (queued) *queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Skipped while busy, so that state_ keeps describing the running job; StartWorker then gives
    // the refusal. This shortcut adds no job and no event.
    if (!busy_ && battle.missingContent.empty()) {
      message = "All required content appears local.";
      state_ = Complete;
      return Complete;
    }
  }
  const std::string id = std::to_string(battle.id);
  const std::string label = battle.title.empty() ? "battle " + id : battle.title;
  return StartWorker(
      "Battle sync", label, [this, battle, settings] { RunBattleSync(this, battle, settings); }, message,
      "sync queued for battle " + id, true, queued, settings.download_stall_seconds);
}

int DownloadManager::QueueUnverifiedEngine(const Settings& settings, std::string& message, bool* queued) {
  if (queued) *queued = false;
  std::optional<BattleInfo> battle;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (busy_) {
      message = "download manager busy";
      return state_;
    }
    // Copied out now because StartWorker drops the stored battle when it takes the job. If it
    // refuses before that, the stored one stays for another try.
    battle = unverifiedEngine_;
  }
  if (!battle) {
    message = "engine install blocked: no engine waits for confirmation";
    return Failed;
  }
  const std::string label = battle->title.empty() ? "battle " + std::to_string(battle->id) : battle->title;
  return StartWorker(
      "Battle sync", label, [this, battle = *battle, settings] { RunBattleSync(this, battle, settings, true); },
      message, "unverified engine install queued: " + battle->engineVersion, true, queued,
      settings.download_stall_seconds);
}

std::string DownloadManager::UnverifiedEngine() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return unverifiedEngine_ ? unverifiedEngine_->engineVersion : std::string();
}

void DownloadManager::NoteUnverifiedEngine(const BattleInfo& battle) {
  // Only the engine is asked for again.
  BattleInfo engineOnly = battle;
  engineOnly.engineLocal = false;
  engineOnly.gameLocal = true;
  engineOnly.mapLocal = true;
  engineOnly.missingContent = {"engine: " + battle.engineVersion};
  std::lock_guard<std::mutex> lock(mutex_);
  unverifiedEngine_ = std::move(engineOnly);
}

int DownloadManager::QueueMapIndexRefresh(const Settings& settings, std::string& message, bool* queued) {
  return StartWorker(
      "Map index", MirrorAddress(settings.map_mirror_url).url, [this, settings] { RunMapIndexRefresh(this, settings); },
      message, "map mirror refresh queued", false, queued, settings.download_stall_seconds);
}

int DownloadManager::QueueMapDownload(const Settings& settings, const std::string& mapName, std::string& message,
                                      bool* queued) {
  if (queued) *queued = false;
  if (mapName.empty()) {
    message = "map download blocked: no map selected";
    return Failed;
  }
  return QueueMapDownloads(settings, {mapName}, message, queued);
}

int DownloadManager::QueueMapDownloads(const Settings& settings, const std::vector<std::string>& mapNames,
                                       std::string& message, bool* queued) {
  if (queued) *queued = false;
  std::vector<std::string> names;
  // The wording follows the merged list: one name left gives "Map download" labelled with it,
  // three give "Map batch" and "3 selected maps".
  for (const std::string& name : mapNames) AppendUnique(names, name);
  if (names.empty()) {
    message = "map download blocked: no maps selected";
    return Failed;
  }
  const bool one = names.size() == 1;
  const std::string count = std::to_string(names.size());
  const std::string title = one ? "Map download" : "Map batch";
  const std::string label = one ? names[0] : count + " selected maps";
  const std::string queuedMessage = "map download queued: " + (one ? names[0] : count + " maps");
  return StartWorker(
      title, label, [this, settings, names] { RunMapDownloads(this, settings, names); }, message, queuedMessage, false,
      queued, settings.download_stall_seconds);
}

bool DownloadManager::CancelRunning(std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!busy_) {
    message = "nothing to cancel: no download is running";
    return false;
  }
  // Only raises the flag. The job stays busy until its worker reaches FinishWorker, so true means
  // the cancel was asked for, not that the download has ended.
  cancelling_.store(true);
  message = "cancelling " + AsciiLower(runningTitle_) + ": " + StripControlCharacters(runningLabel_);
  return true;
}

bool DownloadManager::Cancelling() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The flag stays set after a cancelled job ends, until the next start clears it; busy_ keeps it
  // from being reported in between.
  return busy_ && cancelling_.load();
}

void DownloadManager::AddJob(const std::string& title, const std::string& label) {
  std::lock_guard<std::mutex> lock(mutex_);
  DownloadJob job;
  job.id = nextJobId_++;
  job.title = title;
  job.label = label;
  job.log.push_back("queued " + title + ": " + label);
  currentJobId_ = job.id;
  ++jobsRevision_;
  // Newest first, so the resize drops the oldest jobs. Positions shift with each insert, which is
  // why the current job is remembered by id.
  jobs_.insert(jobs_.begin(), std::move(job));
  if (jobs_.size() > kMaxJobs) jobs_.resize(kMaxJobs);
}

void DownloadManager::Report(DownloadEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (currentJobId_ >= 0) {
    auto job = std::find_if(jobs_.begin(), jobs_.end(), [&](const DownloadJob& j) { return j.id == currentJobId_; });
    if (job != jobs_.end()) {
      ++jobsRevision_;
      job->state = event.state;
      job->status = event.text;
      job->log.push_back(event.text);
      job->rescan = event.rescan;
      const bool ends = event.state == Failed || event.state == Complete || event.state == Cancelled;
      // The job's percent is read from the text, not from event.percent. A running text without
      // one leaves the last value, so 40 stays 40; completion then gives 100, and failure or
      // cancel gives -1.
      const int percent = ParseProgressPercent(event.text);
      if (percent >= 0)
        job->percent = percent;
      else if (event.state == Complete)
        job->percent = 100;
      else if (event.state == Failed || event.state == Cancelled)
        job->percent = -1;
      // Events after the ending one still reach events_ but no longer change the finished job.
      if (ends) currentJobId_ = -1;
    }
  }
  // Moved last, since the job above still copies from the event.
  events_.push_back(std::move(event));
}

void DownloadManager::FinishWorker(int state, std::vector<MapIndexEntry>* index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index) {
    // A new list replaces the old one instead of changing it, so callers holding the earlier
    // pointer can go on reading. Without `index` both list and revision stay as they were.
    mapIndex_ = std::make_shared<const std::vector<MapIndexEntry>>(std::move(*index));
    ++mapIndexRevision_;
  }
  state_ = state;
  // Changes under the same lock as state_, so nobody sees the manager idle with the old job's
  // state. The thread may still be returning, hence the join at the next start.
  busy_ = false;
}

// Hands over the events in the order they were reported, each one once.
std::vector<DownloadEvent> DownloadManager::DrainEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<DownloadEvent> drained(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  events_.clear();
  return drained;
}

int DownloadManager::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::vector<MapIndexEntry> DownloadManager::MapIndex() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return *mapIndex_;
}

std::shared_ptr<const std::vector<MapIndexEntry>> DownloadManager::SharedMapIndex(uint64_t* revision) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Read under the same lock as the pointer, so the two belong together; a separate
  // MapIndexRevision() call could already describe a newer list.
  if (revision) *revision = mapIndexRevision_;
  return mapIndex_;
}

uint64_t DownloadManager::MapIndexRevision() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mapIndexRevision_;
}

uint64_t DownloadManager::JobsRevision() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobsRevision_;
}

std::vector<DownloadJob> DownloadManager::Jobs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

}  // namespace palvestrine
