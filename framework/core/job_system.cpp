/*
 * Runs submitted jobs on worker threads and carries callbacks back to whichever thread calls
 * RunMainThreadCallbacks. Submit queues a job, a worker takes it in order of arrival, and the job
 * may hand its result on with PostToMainThread. Jobs and callbacks have separate queues and locks,
 * and user code is run and dropped outside them. Each worker records its status and latest results
 * in its own slot, which GetStats merges with the history kept from stopped workers. Where two
 * locks are held together, statsLock_ is taken before a slot's lock.
 */
#include "framework/core/job_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "framework/core/text_and_time.h"

namespace {

// (later - earlier) in milliseconds; 0 when earlier is unset or after later.
double Millis(int64_t earlier, int64_t later) {
  if (earlier == 0 || earlier > later) return 0.0;
  return static_cast<double>(later - earlier) / 1e6;
}

std::string LabelText(const char* label) { return label && *label ? label : "(unnamed)"; }

}  // namespace

JobSystem::JobSystem(int workerCount) { Start(workerCount); }

JobSystem::~JobSystem() {
  // Waiting jobs are dropped and running ones waited for. With the workers gone none of them can
  // post any more, and the remaining callbacks are destroyed without being run.
  Stop(false);
  ClearMainThreadQueue();
}

int JobSystem::DefaultWorkerCountFor(unsigned processors) {
  // Measured (core_job_system_bench, small jobs posting back): one or two
  // workers carry 0.6-2.3 million round trips a second, three to seven a
  // fifth of that, as they queue on the same locks. Two keep a short job
  // moving beside a long one (a map preparation).
  return processors < 3 ? 1 : 2;
}

// hardware_concurrency may return 0 when the number is unknown; that gives one worker.
int JobSystem::DefaultWorkerCount() { return DefaultWorkerCountFor(std::thread::hardware_concurrency()); }

void JobSystem::Start(int workerCount) {
  if (running_.load()) return;
  const int count = workerCount > 0 ? workerCount : DefaultWorkerCount();
  stopping_.store(false);
  abandoning_.store(false);
  startNs_.store(MonotonicNs());
  {
    std::lock_guard<std::mutex> hold(statsLock_);
    // The slots are made before the threads, because each worker holds a plain pointer to its slot
    // until Stop has joined it. Job ids are not reset, so they stay distinct across restarts.
    slots_.clear();
    for (int i = 0; i < count; ++i) slots_.push_back(std::make_unique<WorkerSlot>());
    recent_.clear();
    submitted_.store(0);
    completed_.store(0);
    failed_.store(0);
    busyNs_.store(0);
  }
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    sleeping_ = waking_ = 0;
  }
  workers_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    workers_.emplace_back(&JobSystem::WorkerLoop, this, static_cast<uint32_t>(i), slots_[static_cast<size_t>(i)].get());
  workerCount_.store(workers_.size());
  running_.store(true);
}

void JobSystem::Stop(bool drain) {
  if (!running_.load() && workers_.empty()) return;
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    // Set under queueLock_, so a worker cannot see the flag clear and fall asleep just after
    // notify_all has passed.
    stopping_.store(true);
    abandoning_.store(!drain);
    if (!drain) dropped.swap(queue_);
  }
  // Destroyed outside the lock: a job's captures may submit or post when they go.
  dropped.clear();
  queueSignal_.notify_all();
  // No lock is held while joining, as the workers need the locks to finish. A job must not call
  // Stop, for its worker would be joining itself.
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  workerCount_.store(0);
  running_.store(false);
  // What the workers finished stays in the statistics, in completion order.
  std::lock_guard<std::mutex> hold(statsLock_);
  for (const auto& slot : slots_)
    for (const CompletedJob& done : slot->recent)
      if (done.order != 0) recent_.push_back(done);
  slots_.clear();
  std::sort(recent_.begin(), recent_.end(),
            [](const CompletedJob& a, const CompletedJob& b) { return a.order < b.order; });
  while (recent_.size() > kRecentJobs) recent_.pop_front();
}

// Returns the job's id, or 0 when the job is empty or Stop has begun. Only the label's pointer is
// kept, and the statistics read it even after the job has ended, so its text must live that long;
// a string literal does.
uint64_t JobSystem::Submit(std::function<void()> job, const char* label) {
  if (!job) return 0;
  const uint64_t id = nextJobId_.fetch_add(1);
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    if (stopping_.load()) return 0;
    queue_.push_back(Job{id, std::move(job), label, MonotonicNs()});
    // A worker awake takes every job queued before it sleeps: only a sleeper
    // not already woken needs the signal.
    if (sleeping_ > waking_) {
      ++waking_;
      wake = true;
    }
  }
  submitted_.fetch_add(1, std::memory_order_relaxed);
  if (wake) queueSignal_.notify_one();
  return id;
}

void JobSystem::WorkerLoop(uint32_t index, WorkerSlot* slot) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(queueLock_);
      // The condition is tested again after each wake-up, since a wait may end without a signal or
      // another worker may have taken the job first.
      while (!stopping_.load() && queue_.empty()) {
        ++sleeping_;
        queueSignal_.wait(hold);
        --sleeping_;
        if (waking_ > 0) --waking_;
      }
      // When Stop drains, the queue is still filled at this point, so the workers carry on until
      // it is empty before they leave.
      if (queue_.empty()) return;  // stopping, nothing left
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const int64_t t0 = MonotonicNs();
    {
      std::lock_guard<std::mutex> hold(slot->lock);
      slot->status = WorkerStatus{job.id, job.label, index, t0, true};
    }
    const bool labelled = job.label != nullptr;
    const char* open = labelled ? " [" : "";
    const char* name = labelled ? job.label : "";
    const char* close = labelled ? "]" : "";
    bool failed = false;
    // An exception that left the thread's function would end the whole program; here it costs only
    // this job, which still counts as completed.
    try {
      job.job();
    } catch (const std::exception& e) {
      failed = true;
      std::fprintf(stderr, "JobSystem worker job failed%s%s%s: %s\n", open, name, close, e.what());
    } catch (...) {
      failed = true;
      std::fprintf(stderr, "JobSystem worker job failed%s%s%s with unknown exception\n", open, name, close);
    }
    const int64_t t1 = MonotonicNs();
    if (failed) failed_.fetch_add(1, std::memory_order_relaxed);
    busyNs_.fetch_add(t1 > t0 ? t1 - t0 : 0, std::memory_order_relaxed);
    // The added 1 makes the order start at 1, leaving 0 to mark a ring entry not yet used.
    const uint64_t order = completed_.fetch_add(1, std::memory_order_relaxed) + 1;
    {
      std::lock_guard<std::mutex> hold(slot->lock);
      slot->status = WorkerStatus{};
      slot->recent[slot->next] = CompletedJob{order, job.id, job.label, index, Millis(t0, t1), failed};
      // Wraps to 0 at the end, so the slot's oldest result is overwritten next.
      slot->next = (slot->next + 1) % kRecentJobs;
    }
    job.job = nullptr;  // the job's captures go outside the locks
  }
}

void JobSystem::PostToMainThread(std::function<void()> callback) {
  if (!callback) return;
  {
    std::lock_guard<std::mutex> hold(mainThreadLock_);
    callbacks_.push_back(std::move(callback));
  }
  // Called on the posting thread after the lock is released, so the reader it rouses is not held
  // up by this call.
  if (wake_) wake_();
}

uint64_t JobSystem::RunMainThreadCallbacks(uint64_t limit) {
  // The batch is taken before anything runs: a callback posted by a callback waits for the next
  // call, so callbacks that keep posting cannot hold this one forever. A limit of 0 takes all that
  // are waiting.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> hold(mainThreadLock_);
    const size_t n = limit == 0 ? callbacks_.size() : std::min<size_t>(callbacks_.size(), limit);
    for (size_t i = 0; i < n; ++i) {
      batch.push_back(std::move(callbacks_.front()));
      callbacks_.pop_front();
    }
  }
  for (auto& callback : batch) {
    try {
      callback();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "JobSystem main-thread callback failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "JobSystem main-thread callback failed with unknown exception\n");
    }
  }
  return batch.size();
}

uint64_t JobSystem::GetQueuedJobCount() {
  std::lock_guard<std::mutex> hold(queueLock_);
  return queue_.size();
}

uint64_t JobSystem::GetPendingMainThreadCount() {
  std::lock_guard<std::mutex> hold(mainThreadLock_);
  return callbacks_.size();
}

void JobSystem::ClearQueue() {
  // Declared outside the locked block, so the jobs are destroyed after the lock is released and
  // their captures may submit again.
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    dropped.swap(queue_);
  }
}

void JobSystem::ClearMainThreadQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> hold(mainThreadLock_);
    dropped.swap(callbacks_);
  }
}

// The parts are read one after another under different locks, so the figures are not one instant's
// picture: a job may show as queued and also as active.
JobSystem::Stats JobSystem::GetStats() {
  const int64_t now = MonotonicNs();
  Stats stats;
  stats.running = running_.load();
  stats.workerCount = workerCount_.load();
  stats.uptimeMs = Millis(startNs_.load(), now);
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    stats.queuedJobs = queue_.size();
    for (const Job& job : queue_)
      stats.queued.push_back(JobInfo{job.id, LabelText(job.label), 0, Millis(job.enqueueNs, now), 0.0, false});
  }
  stats.pendingCallbacks = GetPendingMainThreadCount();
  {
    std::lock_guard<std::mutex> hold(statsLock_);
    stats.submitted = submitted_.load();
    stats.completed = completed_.load();
    stats.failed = failed_.load();
    stats.busyMs = static_cast<double>(busyNs_.load()) / 1e6;
    std::vector<CompletedJob> recent(recent_.begin(), recent_.end());
    for (const auto& slot : slots_) {
      std::lock_guard<std::mutex> holdSlot(slot->lock);
      const WorkerStatus& w = slot->status;
      if (w.active)
        stats.active.push_back(JobInfo{w.jobId, LabelText(w.label), w.workerIndex, Millis(w.startNs, now), 0.0, false});
      for (const CompletedJob& done : slot->recent)
        if (done.order != 0) recent.push_back(done);
    }
    std::sort(recent.begin(), recent.end(),
              [](const CompletedJob& a, const CompletedJob& b) { return a.order > b.order; });
    // The list is sorted newest first, so the cut drops the oldest results.
    if (recent.size() > kRecentJobs) recent.resize(kRecentJobs);
    for (const CompletedJob& done : recent)
      stats.recent.push_back(
          JobInfo{done.jobId, LabelText(done.label), done.workerIndex, 0.0, done.durationMs, done.failed});
  }
  // Two workers up for 1000 ms have a capacity of 2000 ms; 500 ms of finished work gives 0.25.
  // Jobs still running add nothing until they end. The floor of one worker keeps the capacity
  // above zero after a stop.
  const double capacity = static_cast<double>(std::max<uint64_t>(stats.workerCount, 1)) * stats.uptimeMs;
  stats.utilisation = capacity > 1e-9 ? std::clamp(stats.busyMs / capacity, 0.0, 1.0) : 0.0;
  return stats;
}
