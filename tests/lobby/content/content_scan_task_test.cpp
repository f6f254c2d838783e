// The background scan that the lobby window starts and polls each frame.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/content_scan_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace palvestrine;

namespace {

using test::WriteFile;

// Gives an archive just enough to pass for a zip: the "PK" start and a chosen length. The size
// must be at least 2, because the two indexed writes assume those characters exist.
std::string Zip(size_t size) {
  std::string s(size, 'z');
  s[0] = 'P';
  s[1] = 'K';
  return s;
}

}  // namespace

// Takes one task through idle, running, collected by Poll, collected by Wait, and destroyed while
// its third scan is uncollected.
TEST(LocalContentScanTask, RunsOnASettingsCopyAndHandsTheResultOverOnce) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.Set("HOME", (dir.path() / "home").string());
  WriteFile(dir.path() / "data" / "maps" / "Red.sdz", Zip(4096));

  LocalContentScanTask task;
  EXPECT_FALSE(task.IsRunning());
  EXPECT_FALSE(task.Poll().has_value());
  Settings settings;
  settings.content_paths = {dir.path() / "data"};
  ASSERT_TRUE(task.Start(settings));
  settings.content_paths.clear();  // the task has its own copy
  EXPECT_TRUE(task.IsRunning());
  EXPECT_FALSE(task.Start(settings));  // one scan at a time

  std::optional<LocalContentScanResult> collected;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(30));
  // Poll gives nothing until the scan has finished, so the result is taken in the loop condition
  // itself; polling again afterwards would find it already handed over. Past the deadline the loop
  // ends empty and the next assertion fails.
  while (!(collected = task.Poll()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(collected.has_value() && collected->database.has_value());
  const LocalContentDatabase* result = &*collected->database;
  // The caller's list was cleared right after Start, so this folder can only come from the task's
  // copy.
  EXPECT_THAT(result->data_dirs, ElementsAre(dir.path() / "data"));
  ASSERT_EQ(result->maps.size(), 1u);
  EXPECT_EQ(result->maps[0].name, "Red");
  EXPECT_FALSE(task.IsRunning());
  EXPECT_FALSE(task.Poll().has_value());

  // Collected: a new scan may start; the owner going away waits for it.
  ASSERT_TRUE(task.Start(settings));
  const std::optional<LocalContentScanResult> second = task.Wait();
  ASSERT_TRUE(second.has_value() && second->database.has_value());
  // This scan started from the cleared settings, and HOME names a folder that was never made, so
  // there is nothing to list.
  EXPECT_TRUE(second->database->data_dirs.empty());
  // Left uncollected on purpose. The task is declared after the temporary folder and the
  // environment, so it is destroyed before them.
  EXPECT_TRUE(task.Start(settings));
}

// Files appear and vanish while scans run: every scan completes, and every
// record either has its checksum or a note says why not.
TEST(LocalContentScanTask, ScansSurviveFilesChangingUnderThem) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.Set("HOME", (dir.path() / "home").string());
  const fs::path data = dir.path() / "data";
  fs::create_directories(data / "maps");
  fs::create_directories(data / "games");
  // Atomic because this thread writes it while the churn thread reads it.
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (unsigned i = 0; !stop.load(); ++i) {
      const std::string n = std::to_string(i % 40);
      // With an error_code the removals report trouble instead of throwing; an exception leaving
      // the thread's function would end the whole test program.
      std::error_code ec;
      if (i % 2 == 0) {
        // The size steps through 8192, 16384 and 24576 bytes. M0.sdz is written at i = 0, 40 and
        // 80 with each of them in turn, so a scan can meet a file whose length is changing.
        WriteFile(data / "maps" / ("M" + n + ".sdz"), Zip(8192 * (1 + i % 3)));
        WriteFile(data / "games" / ("G" + n + ".sdd") / "gamedata" / "sidedata.tdf", "name=Arm;\n");
      } else {
        fs::remove(data / "maps" / ("M" + n + ".sdz"), ec);
        fs::remove_all(data / "games" / ("G" + n + ".sdd"), ec);
      }
    }
  });
  Settings settings;
  settings.content_paths = {data};
  LocalContentScanTask task;
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(task.Start(settings));
    // Wait also collects the result, which frees the task for the next round's Start.
    const std::optional<LocalContentScanResult> scanned = task.Wait();
    ASSERT_TRUE(scanned.has_value() && scanned->database.has_value());
    const LocalContentDatabase* db = &*scanned->database;
    for (const MapRecord& map : db->maps) {
      // Sixteen characters are a full 64-bit checksum in hex. A shorter one is accepted only if
      // some message contains the map's path.
      if (map.checksum.size() == 16) continue;
      bool explained = false;
      for (const std::string& m : db->messages) explained |= m.find(map.path.string()) != std::string::npos;
      EXPECT_TRUE(explained) << map.path;
    }
  }
  // The flag has to be set before the join, as the churn loop has no other end.
  stop = true;
  churn.join();
}

// A scan that throws, and one whose thread cannot start, are failures the
// owner is told about; either way the task can scan again.
TEST(LocalContentScanTask, AFailedScanIsReportedAndAnotherMayStart) {
  LocalContentScanTask task;
  // Throws in the caller's thread, the way std::async does when no thread can be created, so the
  // failure belongs to Start and not to a result.
  task.SetLauncher([](Settings) -> std::future<LocalContentDatabase> {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
  });
  std::string error;
  EXPECT_FALSE(task.Start(Settings{}, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("thread"));
  EXPECT_FALSE(task.IsRunning());
  EXPECT_FALSE(task.Poll().has_value());

  // Here the thread does start. The exception is kept in the future and comes out only when the
  // result is fetched, so Start succeeds and Wait carries the failure.
  task.SetLauncher([](Settings) {
    return std::async(std::launch::async, []() -> LocalContentDatabase { throw std::runtime_error("disk gone"); });
  });
  ASSERT_TRUE(task.Start(Settings{}));
  const std::optional<LocalContentScanResult> failed = task.Wait();
  ASSERT_TRUE(failed.has_value());
  // A failed scan still yields a result: the optional around it is set, the database inside is
  // not, and the failure text is the exception's own.
  EXPECT_FALSE(failed->database.has_value());
  EXPECT_EQ(failed->failure, "disk gone");
  EXPECT_FALSE(task.IsRunning());

  task.SetLauncher([](Settings) { return std::async(std::launch::async, [] { return LocalContentDatabase{}; }); });
  ASSERT_TRUE(task.Start(Settings{}));
  const std::optional<LocalContentScanResult> next = task.Wait();
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(next->database.has_value());
}
