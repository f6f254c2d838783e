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
  Stop(false);
  ClearMainThreadQueue();
}

int JobSystem::DefaultWorkerCountFor(unsigned processors) {
  if (processors < 3) return 1;
  return static_cast<int>(std::min(processors - 1, 8u));
}

int JobSystem::DefaultWorkerCount() { return DefaultWorkerCountFor(std::thread::hardware_concurrency()); }

void JobSystem::Start(int workerCount) {
  if (running_.load()) return;
  const int count = workerCount > 0 ? workerCount : DefaultWorkerCount();
  stopping_.store(false);
  abandoning_.store(false);
  startNs_.store(MonotonicNs());
  {
    std::lock_guard<std::mutex> hold(statsLock_);
    workerStatus_.assign(static_cast<size_t>(count), WorkerStatus{});
    recent_.clear();
    submitted_ = 0;
    completed_ = 0;
    failed_ = 0;
    busyMs_ = 0.0;
  }
  workers_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) workers_.emplace_back(&JobSystem::WorkerLoop, this, static_cast<uint32_t>(i));
  workerCount_.store(workers_.size());
  running_.store(true);
}

void JobSystem::Stop(bool drain) {
  if (!running_.load() && workers_.empty()) return;
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    stopping_.store(true);
    abandoning_.store(!drain);
    if (!drain) dropped.swap(queue_);
  }
  // Destroyed outside the lock: a job's captures may submit or post when they go.
  dropped.clear();
  queueSignal_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  workerCount_.store(0);
  running_.store(false);
  std::lock_guard<std::mutex> hold(statsLock_);
  workerStatus_.clear();
}

uint64_t JobSystem::Submit(std::function<void()> job, const char* label) {
  if (!job) return 0;
  const uint64_t id = nextJobId_.fetch_add(1);
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    if (stopping_.load()) return 0;
    queue_.push_back(Job{id, std::move(job), label, MonotonicNs()});
  }
  {
    std::lock_guard<std::mutex> hold(statsLock_);
    ++submitted_;
  }
  queueSignal_.notify_one();
  return id;
}

void JobSystem::WorkerLoop(uint32_t index) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(queueLock_);
      queueSignal_.wait(hold, [this] { return stopping_.load() || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    const int64_t t0 = MonotonicNs();
    {
      std::lock_guard<std::mutex> hold(statsLock_);
      if (workerStatus_.size() < index + 1) workerStatus_.resize(index + 1);
      workerStatus_[index] = WorkerStatus{job.id, job.label, index, t0, true};
    }
    const bool labelled = job.label != nullptr;
    const char* open = labelled ? " [" : "";
    const char* name = labelled ? job.label : "";
    const char* close = labelled ? "]" : "";
    bool failed = false;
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
    {
      std::lock_guard<std::mutex> hold(statsLock_);
      if (index < workerStatus_.size()) workerStatus_[index] = WorkerStatus{};
      ++completed_;
      if (failed) ++failed_;
      const double duration = Millis(t0, t1);
      busyMs_ += duration;
      recent_.push_back(CompletedJob{job.id, job.label, index, duration, failed});
      while (recent_.size() > kRecentJobs) recent_.pop_front();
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
  if (wake_) wake_();
}

uint64_t JobSystem::RunMainThreadCallbacks(uint64_t limit) {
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
    stats.submitted = submitted_;
    stats.completed = completed_;
    stats.failed = failed_;
    stats.busyMs = busyMs_;
    for (const WorkerStatus& w : workerStatus_)
      if (w.active)
        stats.active.push_back(JobInfo{w.jobId, LabelText(w.label), w.workerIndex, Millis(w.startNs, now), 0.0, false});
    for (auto it = recent_.rbegin(); it != recent_.rend(); ++it)
      stats.recent.push_back(
          JobInfo{it->jobId, LabelText(it->label), it->workerIndex, 0.0, it->durationMs, it->failed});
  }
  const double capacity = static_cast<double>(std::max<uint64_t>(stats.workerCount, 1)) * stats.uptimeMs;
  stats.utilisation = capacity > 1e-9 ? std::clamp(stats.busyMs / capacity, 0.0, 1.0) : 0.0;
  return stats;
}
