#pragma once
// A small pool of worker threads taking labelled jobs from one queue, and a
// queue of callbacks that the main thread runs each frame (where SDL, OpenGL
// and the windows may be touched). Jobs and callbacks that throw are reported
// on standard error and do not stop the pool.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JobSystem {
 public:
  struct Job {
    uint64_t id = 0;
    std::function<void()> job;
    // Owned by the submitter; must outlive the job.
    const char* label = nullptr;
    int64_t enqueueNs = 0;
  };

  struct WorkerStatus {
    uint64_t jobId = 0;
    const char* label = nullptr;
    uint32_t workerIndex = 0;
    int64_t startNs = 0;
    bool active = false;
  };

  struct CompletedJob {
    // Completion order across the workers (1 first).
    uint64_t order = 0;
    uint64_t jobId = 0;
    const char* label = nullptr;
    uint32_t workerIndex = 0;
    double durationMs = 0.0;
    bool failed = false;
  };

  struct JobInfo {
    uint64_t jobId = 0;
    std::string label;  // "(unnamed)" without a label
    uint32_t workerIndex = 0;
    double elapsedMs = 0.0;   // waiting (queued) or running (active) time
    double durationMs = 0.0;  // recent jobs only
    bool failed = false;      // recent jobs only
  };

  struct Stats {
    bool running = false;
    uint64_t workerCount = 0;
    uint64_t queuedJobs = 0;
    uint64_t pendingCallbacks = 0;
    uint64_t submitted = 0;
    uint64_t completed = 0;
    uint64_t failed = 0;
    double uptimeMs = 0.0;
    double busyMs = 0.0;
    double utilisation = 0.0;
    std::vector<JobInfo> queued;  // queue order
    std::vector<JobInfo> active;  // worker order
    std::vector<JobInfo> recent;  // newest first
  };

  JobSystem() = default;
  explicit JobSystem(int workerCount);
  // Stops without draining and drops pending callbacks unrun.
  ~JobSystem();
  JobSystem(const JobSystem&) = delete;
  JobSystem& operator=(const JobSystem&) = delete;

  // Starts `workerCount` workers (0: DefaultWorkerCount); nothing when running.
  void Start(int workerCount);
  // Stops and joins the workers. Without `drain` queued jobs are dropped; the
  // running ones finish. Callbacks stay pending. Never call from a job.
  void Stop(bool drain);
  // The new job's id, or 0 for an empty function or while stopped.
  uint64_t Submit(std::function<void()> job, const char* label = nullptr);
  void PostToMainThread(std::function<void()> callback);
  // Called (from the posting thread) after each post: wakes a waiting main
  // loop. Set before jobs run.
  void SetMainThreadWake(std::function<void()> wake) { wake_ = std::move(wake); }
  // Runs up to `limit` callbacks (0: all) pending at the call, oldest first, on
  // the calling thread; returns how many it took.
  uint64_t RunMainThreadCallbacks(uint64_t limit);

  bool IsRunning() const { return running_.load(); }
  // True once a Stop that drops the queue has begun (closing the program): a
  // long job looks at it and gives up, so that closing does not wait for it.
  // A draining Stop lets the jobs finish their work.
  bool StopRequested() const { return abandoning_.load(); }
  uint64_t GetWorkerCount() const { return workerCount_.load(); }
  // 2, or 1 below 3 logical processors.
  static int DefaultWorkerCount();
  static int DefaultWorkerCountFor(unsigned processors);
  uint64_t GetQueuedJobCount();
  uint64_t GetPendingMainThreadCount();
  void ClearQueue();
  void ClearMainThreadQueue();
  Stats GetStats();

 private:
  static constexpr size_t kRecentJobs = 32;

  // What one worker reports: only it and GetStats take its lock, so a job's
  // bookkeeping never waits on another worker's.
  struct alignas(64) WorkerSlot {
    std::mutex lock;
    WorkerStatus status;
    // The last kRecentJobs it finished, a ring from `next`.
    CompletedJob recent[kRecentJobs];
    size_t next = 0;
  };

  void WorkerLoop(uint32_t index, WorkerSlot* slot);

  std::mutex queueLock_;
  std::condition_variable queueSignal_;
  std::deque<Job> queue_;
  // Workers waiting for a job, and wake-ups sent to them not yet taken (both
  // under queueLock_): a job wakes one sleeper, and none while enough are
  // already on their way.
  size_t sleeping_ = 0;
  size_t waking_ = 0;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> abandoning_{false};
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> nextJobId_{1};
  std::atomic<int64_t> startNs_{0};
  std::atomic<uint64_t> workerCount_{0};

  std::mutex mainThreadLock_;
  std::function<void()> wake_;
  std::deque<std::function<void()>> callbacks_;

  // Guards which slots exist (Start, Stop, GetStats); never taken per job.
  std::mutex statsLock_;
  std::vector<std::unique_ptr<WorkerSlot>> slots_;
  // What stopped workers finished last, newest last.
  std::deque<CompletedJob> recent_;
  std::atomic<uint64_t> submitted_{0};
  std::atomic<uint64_t> completed_{0};
  std::atomic<uint64_t> failed_{0};
  std::atomic<int64_t> busyNs_{0};
};
