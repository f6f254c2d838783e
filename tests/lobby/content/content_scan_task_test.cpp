// The background scan that the lobby window starts and polls each frame.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/content/content_scan_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using namespace palvestrine;

namespace {

using test::WriteFile;

std::string Zip(size_t size) {
  std::string s(size, 'z');
  s[0] = 'P';
  s[1] = 'K';
  return s;
}

}  // namespace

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

  std::optional<LocalContentDatabase> result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(result = task.Poll()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(result.has_value());
  EXPECT_THAT(result->data_dirs, ElementsAre(dir.path() / "data"));
  ASSERT_EQ(result->maps.size(), 1u);
  EXPECT_EQ(result->maps[0].name, "Red");
  EXPECT_FALSE(task.IsRunning());
  EXPECT_FALSE(task.Poll().has_value());

  // Collected: a new scan may start; the owner going away waits for it.
  ASSERT_TRUE(task.Start(settings));
  const std::optional<LocalContentDatabase> second = task.Wait();
  ASSERT_TRUE(second.has_value());
  EXPECT_TRUE(second->data_dirs.empty());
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
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (unsigned i = 0; !stop.load(); ++i) {
      const std::string n = std::to_string(i % 40);
      std::error_code ec;
      if (i % 2 == 0) {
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
    const std::optional<LocalContentDatabase> db = task.Wait();
    ASSERT_TRUE(db.has_value());
    for (const MapRecord& map : db->maps) {
      if (map.checksum.size() == 16) continue;
      bool explained = false;
      for (const std::string& m : db->messages) explained |= m.find(map.path.string()) != std::string::npos;
      EXPECT_TRUE(explained) << map.path;
    }
  }
  stop = true;
  churn.join();
}
