/*
 * Drives a JobSystem with real threads: Submit queues a job for a worker, and PostToMainThread
 * queues a callback that waits until RunMainThreadCallbacks is called. Thread timing varies, so
 * the tests hold jobs back with atomics or promises and poll counters through WaitFor instead of
 * trusting a fixed delay. Stop(true) runs what is still queued and Stop(false) drops it; both wait
 * for jobs already running. After a stop the statistics can still be read.
 */
#include "framework/core/job_system.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/test_time.h"
#include <gtest/gtest.h>

namespace {

// Waits (bounded) until `done` holds.
template <class F>
bool WaitFor(F done) {
  // The steady clock is not moved by changes of the system time, so the limit holds.
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(20));
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Closing the program (a Stop that drops the queue) tells a running job to
// give up; a draining Stop lets it finish its work.
TEST(JobSystemTest, ALongJobLearnsThatTheProgramIsClosing) {
  for (const bool drain : {false, true}) {
    // A pool built with a worker count runs at once; one built without arguments waits for Start.
    JobSystem pool(1);
    std::atomic<bool> started{false};
    std::atomic<bool> toldToStop{false};
    std::atomic<bool> release{false};
    pool.Submit([&] {
      started = true;
      while (!pool.StopRequested() && !release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      toldToStop = pool.StopRequested();
    });
    // A Stop before the job has begun could drop it from the queue, and toldToStop would then stay
    // false for the wrong reason.
    ASSERT_TRUE(WaitFor([&] { return started.load(); }));
    EXPECT_FALSE(pool.StopRequested());
    // A draining Stop does not raise StopRequested, so this flag is the only thing that ends the
    // job's loop; without it Stop would wait for ever.
    if (drain) release = true;
    pool.Stop(drain);
    EXPECT_EQ(toldToStop.load(), !drain);
  }
}

}  // namespace

TEST(JobSystem, DefaultWorkerCount) {
  const std::pair<unsigned, int> cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {8, 2}, {9, 2}, {16, 2}, {128, 2}};
  // The result is the processor count minus one, held between 1 and 2: 2 gives 1, 3 gives 2 and
  // 128 still gives 2. The 0 case matters because the standard library may report 0 when the count
  // is unknown.
  for (const auto& [processors, workers] : cases) EXPECT_EQ(JobSystem::DefaultWorkerCountFor(processors), workers);
  // Asking for 0 workers means the default count.
  JobSystem pool(0);
  EXPECT_EQ(pool.GetWorkerCount(), static_cast<uint64_t>(JobSystem::DefaultWorkerCount()));
  EXPECT_TRUE(pool.IsRunning());
}

TEST(JobSystem, IdsCountAcrossRefusalsStopsAndRestarts) {
  JobSystem pool;
  // Id 0 marks a refused submission, so real ids begin at 1.
  EXPECT_EQ(pool.Submit(nullptr), 0u);
  EXPECT_EQ(pool.Submit([] {}), 1u) << "queued before the first start, run at the start";
  pool.Start(2);
  EXPECT_EQ(pool.Submit([] {}, "b"), 2u);
  EXPECT_EQ(pool.Submit(nullptr), 0u) << "an empty job uses no id";
  EXPECT_EQ(pool.Submit([] {}), 3u);
  pool.Stop(true);
  EXPECT_FALSE(pool.IsRunning());
  EXPECT_EQ(pool.GetWorkerCount(), 0u);
  EXPECT_EQ(pool.Submit([] {}), 0u) << "refused while stopped";
  pool.Stop(false);  // a second stop does nothing
  pool.Start(1);
  EXPECT_EQ(pool.Submit([] {}), 5u) << "the refused submission used up id 4";
  pool.Stop(true);
  // Only the job sent after the second Start counts, although the ids went on from before the
  // stop.
  EXPECT_EQ(pool.GetStats().completed, 1u) << "a restart starts fresh statistics";

  JobSystem never;
  never.Stop(false);
  EXPECT_FALSE(never.IsRunning());
}

TEST(JobSystem, FailingJobsAreReportedOnStandardErrorAndCounted) {
  JobSystem pool;
  // A single worker runs the jobs in the order sent, which fixes the order of the messages
  // compared below.
  pool.Start(1);
  std::atomic<int> ran{0};
  // The capture starts before the first submission because the worker may print at once, and it is
  // read only after the draining Stop has let all four jobs finish.
  testing::internal::CaptureStderr();
  pool.Submit([] { throw std::runtime_error("boom"); }, "x");
  pool.Submit([] { throw std::runtime_error("boom"); });
  // A thrown int is no std::exception and carries no text, so the message can only say that the
  // exception is unknown.
  pool.Submit([] { throw 42; }, "odd");
  pool.Submit([&] { ++ran; });
  pool.Stop(true);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "JobSystem worker job failed [x]: boom\n"
            "JobSystem worker job failed: boom\n"
            "JobSystem worker job failed [odd] with unknown exception\n");
  EXPECT_EQ(ran.load(), 1) << "the worker goes on after a failure";
  const auto stats = pool.GetStats();
  EXPECT_EQ(stats.submitted, 4u);
  // A failed job also counts as completed, so these four include the three failures.
  EXPECT_EQ(stats.completed, 4u);
  EXPECT_EQ(stats.failed, 3u);
}

TEST(JobSystem, MainThreadCallbacksRunInBatches) {
  JobSystem pool;
  std::vector<int> order;
  // The pool is never started: callbacks need no worker and run inside RunMainThreadCallbacks on
  // the calling thread, so the plain vector needs no lock.
  for (int i = 0; i < 200; ++i) pool.PostToMainThread([&order, i] { order.push_back(i); });
  pool.PostToMainThread(nullptr);
  // The empty callback was not queued, or this would be 201.
  EXPECT_EQ(pool.GetPendingMainThreadCount(), 200u);
  EXPECT_EQ(pool.RunMainThreadCallbacks(128), 128u);
  ASSERT_EQ(order.size(), 128u);
  EXPECT_EQ(order.back(), 127);
  // A batch takes at most its limit, so 200 - 128 = 72 are left for the second call.
  EXPECT_EQ(pool.RunMainThreadCallbacks(128), 72u);
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i);

  int nested = 0;
  pool.PostToMainThread([&] { pool.PostToMainThread([&] { ++nested; }); });
  // A limit of 0 means no limit, but only callbacks pending when the call begins are run.
  EXPECT_EQ(pool.RunMainThreadCallbacks(0), 1u);
  EXPECT_EQ(nested, 0) << "a callback posted by a callback waits for the next call";
  EXPECT_EQ(pool.RunMainThreadCallbacks(0), 1u);
  EXPECT_EQ(nested, 1);

  testing::internal::CaptureStderr();
  int after = 0;
  pool.PostToMainThread([] { throw std::logic_error("bad state"); });
  pool.PostToMainThread([] { throw 7; });
  pool.PostToMainThread([&] { ++after; });
  // A callback that throws still counts as run and does not keep the later ones from running.
  EXPECT_EQ(pool.RunMainThreadCallbacks(0), 3u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "JobSystem main-thread callback failed: bad state\n"
            "JobSystem main-thread callback failed with unknown exception\n");
  EXPECT_EQ(after, 1);
}

TEST(JobSystem, StopDropsQueuedJobsButLetsRunningOnesFinish) {
  for (const bool drain : {false, true}) {
    JobSystem pool;
    pool.Start(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> blockerStarted{false};
    std::atomic<bool> blockerFinished{false};
    std::atomic<int> ran{0};
    pool.Submit([&] {
      blockerStarted = true;
      released.wait();
      blockerFinished = true;
    });
    // The only worker must hold the blocker before more jobs are sent; otherwise the blocker might
    // still be queued and the count below would be 11.
    ASSERT_TRUE(WaitFor([&] { return blockerStarted.load(); }));
    for (int i = 0; i < 10; ++i) pool.Submit([&] { ++ran; });
    ASSERT_EQ(pool.GetQueuedJobCount(), 10u);
    // Let the running job end only once Stop has dealt with the queue.
    std::thread releaser([&] {
      // With drain the queue cannot shrink until the blocker ends, so waiting for it to empty
      // would only use up the time limit.
      if (!drain) WaitFor([&] { return pool.GetQueuedJobCount() == 0; });
      release.set_value();
    });
    // Stop blocks until the running job returns, which is why another thread has to release it.
    pool.Stop(drain);
    releaser.join();
    EXPECT_TRUE(blockerFinished.load());
    EXPECT_EQ(ran.load(), drain ? 10 : 0) << "drain " << drain;
    // Dropped jobs stay in the submitted count but never reach completed: without drain 11 were
    // sent and only the blocker completed.
    EXPECT_EQ(pool.GetStats().completed, drain ? 11u : 1u);
    EXPECT_EQ(pool.GetStats().submitted, 11u);
  }
}

TEST(JobSystem, StatsSnapshot) {
  JobSystem idle;
  auto stats = idle.GetStats();
  EXPECT_FALSE(stats.running);
  EXPECT_EQ(stats.uptimeMs, 0.0);
  EXPECT_EQ(stats.utilisation, 0.0);

  JobSystem pool;
  pool.Start(1);
  for (int i = 0; i < 40; ++i) pool.Submit([] {}, i % 2 ? "odd" : "");
  // The forty short jobs have to be over before the blocker is sent, so that the recent list is
  // settled.
  ASSERT_TRUE(WaitFor([&] { return pool.GetStats().completed == 40; }));

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  const uint64_t running = pool.Submit(
      [&] {
        started = true;
        released.wait();
      },
      "map prepare");
  // The only worker is held by the blocker, so this job must stay in the queue for the snapshot.
  const uint64_t waiting = pool.Submit([] {});
  ASSERT_TRUE(WaitFor([&] { return started.load(); }));
  stats = pool.GetStats();
  EXPECT_TRUE(stats.running);
  EXPECT_EQ(stats.workerCount, 1u);
  EXPECT_EQ(stats.submitted, 42u);
  EXPECT_EQ(stats.completed, 40u);
  EXPECT_EQ(stats.queuedJobs, 1u);
  ASSERT_EQ(stats.queued.size(), 1u);
  EXPECT_EQ(stats.queued[0].jobId, waiting);
  EXPECT_EQ(stats.queued[0].label, "(unnamed)");
  ASSERT_EQ(stats.active.size(), 1u);
  EXPECT_EQ(stats.active[0].jobId, running);
  EXPECT_EQ(stats.active[0].label, "map prepare");
  EXPECT_EQ(stats.active[0].workerIndex, 0u);
  // The list keeps 32 finished jobs: of ids 1 to 40 it holds 40 down to 9. Job 40 was sent with i
  // = 39 and so is labelled "odd"; job 39 had an empty label.
  ASSERT_EQ(stats.recent.size(), 32u);
  EXPECT_EQ(stats.recent.front().jobId, 40u) << "newest first";
  EXPECT_EQ(stats.recent.back().jobId, 9u);
  EXPECT_EQ(stats.recent.front().label, "odd");
  EXPECT_EQ(stats.recent[1].label, "(unnamed)") << "an empty label";
  EXPECT_GT(stats.uptimeMs, 0.0);
  EXPECT_GE(stats.utilisation, 0.0);
  EXPECT_LE(stats.utilisation, 1.0);
  // The blocker must be let go first, since Stop waits for it.
  release.set_value();
  pool.Stop(true);
}

TEST(JobSystem, DestructionDropsPendingCallbacksUnrun) {
  // The flag is declared outside the pool's scope because the pending callback refers to it until
  // the pool is destroyed.
  bool ran = false;
  {
    JobSystem pool(2);
    std::atomic<bool> posted{false};
    pool.Submit([&] {
      pool.PostToMainThread([&] { ran = true; });
      // Set after the post, so once the wait below ends the callback is certain to be in the
      // queue.
      posted = true;
    });
    ASSERT_TRUE(WaitFor([&] { return posted.load(); }));
    pool.Stop(false);
    EXPECT_EQ(pool.GetPendingMainThreadCount(), 1u) << "Stop leaves callbacks pending";
  }
  EXPECT_FALSE(ran);
}

TEST(JobSystem, ManyProducersRoundTripThroughTheMainThread) {
  JobSystem pool(4);
  constexpr int kProducers = 4;
  constexpr int kJobs = 2000;
  std::atomic<int> refused{0};
  std::vector<std::thread> producers;
  // Each key has its own slot, for example producer 1 with job 5 uses 2005. The slots change only
  // in callbacks run on this thread, so plain ints are enough.
  std::vector<int> seen(kProducers * kJobs, 0);
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&, p] {
      for (int j = 0; j < kJobs; ++j) {
        const int key = p * kJobs + j;
        // A job that submits a job that posts the result back.
        const uint64_t id = pool.Submit([&pool, &seen, key] {
          pool.Submit(
              [&pool, &seen, key] { pool.PostToMainThread([&seen, key] { ++seen[static_cast<size_t>(key)]; }); },
              "inner");
        });
        if (id == 0) ++refused;
      }
    });
  for (auto& t : producers) t.join();
  uint64_t total = 0;
  // The condition does the work itself: WaitFor calls it on this thread, and each call runs up to
  // 128 callbacks until all 8000 have run.
  ASSERT_TRUE(WaitFor([&] {
    total += pool.RunMainThreadCallbacks(128);
    return total == static_cast<uint64_t>(kProducers * kJobs);
  }));
  // All callbacks have run, so no job is left to drop. The stop still matters: it waits for the
  // last inner jobs to return and be counted.
  pool.Stop(false);
  EXPECT_EQ(refused.load(), 0);
  for (int v : seen) ASSERT_EQ(v, 1);
  // Each key takes an outer and an inner job, so 2 * 4 * 2000 = 16000 complete.
  EXPECT_EQ(pool.GetStats().completed, static_cast<uint64_t>(2 * kProducers * kJobs));
}

// Jobs queued while every worker sleeps each wake one: four jobs that can
// only finish together finish on four workers, round after round, however
// the submissions and the wake-ups interleave.
TEST(JobSystem, EachQueuedJobWakesASleepingWorker) {
  constexpr int kWorkers = 4;
  JobSystem pool(kWorkers);
  for (int round = 0; round < 50; ++round) {
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < kWorkers; ++i)
      pool.Submit([&] {
        ++arrived;
        // Held until all four run at once; bounded, so a lost wake-up fails
        // the round instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(20));
        while (arrived.load() < kWorkers && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (arrived.load() == kWorkers) ++finished;
      });
    // The completed count runs on across rounds: 4 after the first and 200 after the last. Waiting
    // for it also means that no job still uses this round's counters when the next round makes new
    // ones.
    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().completed == static_cast<uint64_t>((round + 1) * kWorkers); }))
        << "round " << round;
    EXPECT_EQ(finished.load(), kWorkers) << "round " << round << ": the four jobs ran at once";
  }
}

// The recent jobs are the newest across every worker in the order they
// finished, while running and after a stop.
TEST(JobSystem, RecentJobsAreTheNewestAcrossWorkersInTheOrderTheyFinished) {
  JobSystem pool(3);
  std::vector<uint64_t> ids;
  for (uint64_t i = 0; i < 50; ++i) {
    ids.push_back(pool.Submit([] {}, i % 2 ? "odd" : "even"));
    // One at a time: the order they finish is the order they were sent.
    ASSERT_TRUE(WaitFor([&] { return pool.GetStats().completed == i + 1; }));
  }
  auto check = [&ids](const JobSystem::Stats& stats, const char* when) {
    ASSERT_EQ(stats.recent.size(), 32u) << when;
    for (size_t k = 0; k < stats.recent.size(); ++k) {
      // With 50 ids, place 0 must hold ids[49] and place 31 must hold ids[18].
      EXPECT_EQ(stats.recent[k].jobId, ids[ids.size() - 1 - k]) << when << ", newest first, at " << k;
      EXPECT_EQ(stats.recent[k].label, (ids.size() - 1 - k) % 2 ? "odd" : "even") << when;
    }
  };
  check(pool.GetStats(), "running");
  pool.Stop(true);
  check(pool.GetStats(), "stopped");
  EXPECT_EQ(pool.GetStats().completed, 50u);
}
