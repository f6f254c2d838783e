// The download manager: jobs, events, refusals, the worker's lifecycle, and
// the battle sync's outline when a tool is missing or stalls.
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/stop_flag.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/ascii_text.h"
#include "lobby/content/archive_names.h"
#include "lobby/content/content_scanner.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/process_gone.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

using namespace palvestrine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A manager whose jobs run bodies the test gives.
class TestManager : public DownloadManager {
 public:
  int Start(const std::string& label, std::function<void()> body, std::string& message, bool* queued = nullptr) {
    return StartWorker("Test", label, std::move(body), message, "queued " + label, false, queued, kDefaultStallSeconds);
  }
};

// Waits until the manager is free again.
template <class Manager>
void WaitIdle(Manager& manager) {
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  while (manager.State() == Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<std::string> Texts(const std::vector<DownloadEvent>& events) {
  std::vector<std::string> texts;
  for (const DownloadEvent& e : events) texts.push_back(e.text);
  return texts;
}

TEST(DownloadManager, KeepsTheNewest32JobsAndCountsIds) {
  TestManager manager;
  EXPECT_EQ(manager.State(), Idle);
  for (int i = 1; i <= 33; ++i) {
    std::string message;
    bool queued = false;
    ASSERT_EQ(manager.Start(
                  "job" + std::to_string(i), [&manager] { manager.FinishWorker(Complete); }, message, &queued),
              Running);
    EXPECT_TRUE(queued);
    EXPECT_EQ(message, "queued job" + std::to_string(i));
    WaitIdle(manager);
  }
  const std::vector<DownloadJob> jobs = manager.Jobs();
  ASSERT_EQ(jobs.size(), 32u);
  EXPECT_EQ(jobs.front().id, 33);
  EXPECT_EQ(jobs.back().id, 2);
  EXPECT_EQ(jobs.front().status, "queued");
  EXPECT_THAT(jobs.front().log, ElementsAre("queued Test: job33"));
  EXPECT_EQ(manager.State(), Complete);
}

TEST(DownloadManager, ReportUpdatesTheCurrentJobUntilItEnds) {
  TestManager manager;
  std::promise<void> go;
  std::shared_future<void> started = go.get_future().share();
  std::string message;
  manager.Start(
      "x",
      [&manager, started] {
        started.wait();
        manager.FinishWorker(Failed);
      },
      message);
  struct Row {
    DownloadEvent event;
    int state, percent;
  } rows[] = {
      {{Running, "engine download 105.1: 45.5%", false}, Running, 45},
      {{Running, "no number here", false}, Running, 45},
      {{Running, "x: 120%", false}, Running, 100},
      {{Failed, "sync failed", false}, Failed, -1},
      {{Complete, "after the end: 10%", true}, Failed, -1},  // the job has ended: only the queue sees it
  };
  for (const Row& row : rows) {
    manager.Report(row.event);
    const DownloadJob job = manager.Jobs().front();
    EXPECT_EQ(job.state, row.state) << row.event.text;
    EXPECT_EQ(job.percent, row.percent) << row.event.text;
  }
  const DownloadJob job = manager.Jobs().front();
  EXPECT_EQ(job.status, "sync failed");
  EXPECT_EQ(job.log.size(), 5u);
  EXPECT_THAT(Texts(manager.DrainEvents()), ElementsAre("engine download 105.1: 45.5%", "no number here", "x: 120%",
                                                        "sync failed", "after the end: 10%"));
  EXPECT_TRUE(manager.DrainEvents().empty());
  go.set_value();
  WaitIdle(manager);
  EXPECT_EQ(manager.State(), Failed);

  // A Complete event without a number finishes at 100.
  manager.Start(
      "y",
      [&manager] {
        manager.Report({Complete, "sync complete; rescanning local content", true});
        manager.FinishWorker(Complete);
      },
      message);
  WaitIdle(manager);
  EXPECT_EQ(manager.Jobs().front().percent, 100);
  EXPECT_TRUE(manager.Jobs().front().rescan);
}

TEST(DownloadManager, BusyRefusalsAreNotReportedAsQueued) {
  test::TempDir temp;
  TestManager manager;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::string message;
  manager.Start(
      "blocker",
      [&manager, released] {
        released.wait();
        manager.FinishWorker(Complete);
      },
      message);

  Settings settings;
  settings.content_paths = {temp.path()};
  BattleInfo battle;
  battle.id = 1234;
  battle.missingContent = {"game"};
  bool queued = true;
  // Another kind of job holds the worker: no sync is running.
  const std::string waits = "sync waits: the download manager is busy with a test; press Sync again when it ends";
  EXPECT_EQ(manager.QueueMissingContent(battle, settings, message, &queued), Running);
  EXPECT_EQ(message, waits);
  EXPECT_FALSE(queued);
  battle.missingContent.clear();
  EXPECT_EQ(manager.QueueMissingContent(battle, settings, message, &queued), Running);
  EXPECT_EQ(message, waits);
  queued = true;
  EXPECT_EQ(manager.QueueMapIndexRefresh(settings, message, &queued), Running);
  EXPECT_EQ(message, "download manager busy");
  EXPECT_FALSE(queued);
  EXPECT_EQ(manager.QueueMapDownloads(settings, {"a.sd7"}, message, &queued), Running);
  EXPECT_EQ(message, "download manager busy");
  EXPECT_EQ(manager.Jobs().size(), 1u);
  release.set_value();
  WaitIdle(manager);

  // Nothing missing: Complete at once, no job, no event.
  EXPECT_EQ(manager.QueueMissingContent(battle, settings, message, &queued), Complete);
  EXPECT_EQ(message, "All required content appears local.");
  EXPECT_FALSE(queued);
  EXPECT_EQ(manager.Jobs().size(), 1u);
  EXPECT_TRUE(manager.DrainEvents().empty());

  // Names are cleaned before anything is queued.
  const int before = manager.State();
  EXPECT_EQ(manager.QueueMapDownload(settings, "", message), Failed);
  EXPECT_EQ(message, "map download blocked: no map selected");
  EXPECT_EQ(manager.QueueMapDownloads(settings, {"", ""}, message), Failed);
  EXPECT_EQ(message, "map download blocked: no maps selected");
  EXPECT_EQ(manager.State(), before);
}

TEST(DownloadManager, MapJobsAreLabelledByTheirCleanedNames) {
  test::TempDir temp;
  test::ScopedEnv env;
  env.Set("PATH", temp.path().string());  // no curl, no wget: the built-in download, refused at once below
  Settings settings;
  settings.content_paths = {temp.path()};
  settings.map_mirror_url = "ftp://127.0.0.1:1/maps";
  DownloadManager manager;
  std::string message;
  bool queued = false;
  EXPECT_EQ(manager.QueueMapDownloads(settings, {"a.sd7", "", "a.sd7", "b.sd7"}, message, &queued), Running);
  EXPECT_TRUE(queued);
  EXPECT_EQ(message, "map download queued: 2 maps");
  WaitIdle(manager);
  EXPECT_EQ(manager.Jobs().front().title, "Map batch");
  EXPECT_EQ(manager.Jobs().front().label, "2 selected maps");
  EXPECT_EQ(manager.QueueMapDownload(settings, "x.sd7", message), Running);
  EXPECT_EQ(message, "map download queued: x.sd7");
  WaitIdle(manager);
  EXPECT_EQ(manager.Jobs().front().title, "Map download");
  EXPECT_EQ(manager.Jobs().front().label, "x.sd7");
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text,
            "map download incomplete: 0/1 maps downloaded\nfailed: x.sd7: the map mirror address is not http or https");
  EXPECT_FALSE(events.back().rescan);
  EXPECT_EQ(manager.State(), Failed);

  settings.map_mirror_url = "";
  EXPECT_EQ(manager.QueueMapIndexRefresh(settings, message), Running);
  EXPECT_EQ(message, "map mirror refresh queued");
  WaitIdle(manager);
  EXPECT_EQ(manager.Jobs().front().title, "Map index");
  const DownloadEvent indexFailed = manager.DrainEvents().back();
  EXPECT_EQ(indexFailed.text, "map mirror refresh failed: no archive links found at ");
  EXPECT_EQ(indexFailed.mapIndex, MapIndexOutcome::Failed);
  // The map job's failure above is no index refresh.
  EXPECT_EQ(events.back().mapIndex, MapIndexOutcome::None);
}

// A batch names the map of each of its steps; its verdict names none.
TEST(DownloadManager, BatchEventsNameTheirMapAndItsOutcome) {
  test::TempDir temp;
  test::ScopedEnv env;
  env.Set("PATH", temp.path().string());
  Settings settings;
  settings.content_paths = {temp.path()};
  settings.map_mirror_url = "ftp://127.0.0.1:1/maps";
  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMapDownloads(settings, {"a.sd7", "b.sd7"}, message), Running);
  WaitIdle(manager);
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_GE(events.size(), 5u);
  std::vector<std::string> mapSteps;
  for (const DownloadEvent& event : events) {
    if (event.item == DownloadItem::None) continue;
    EXPECT_EQ(event.item, DownloadItem::Map) << event.text;
    EXPECT_EQ(event.state, Running) << event.text;
    mapSteps.push_back(event.itemName + (event.outcome == ItemOutcome::Failed ? " failed" : " underway"));
  }
  EXPECT_THAT(mapSteps, ElementsAre("a.sd7 underway", "a.sd7 failed", "b.sd7 underway", "b.sd7 failed"));
  EXPECT_EQ(events.back().item, DownloadItem::None);
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_EQ(events.back().text.rfind("map download incomplete: 0/2 maps downloaded", 0), 0u);
}

// A cancel reaches the running job alone: the next one starts without it.
TEST(DownloadManager, ACancelEndsTheRunningJobOnly) {
  TestManager manager;
  std::string message;
  EXPECT_FALSE(manager.CancelRunning(message));
  EXPECT_EQ(message, "nothing to cancel: no download is running");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> heard{false};
  manager.Start(
      "x",
      [&manager, &heard, released] {
        const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
        while (!CancelRequested() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        heard = CancelRequested();
        released.wait();
        manager.Report({Cancelled, "test cancelled", false});
        manager.FinishWorker(Cancelled);
      },
      message);
  ASSERT_TRUE(manager.CancelRunning(message));
  EXPECT_EQ(message, "cancelling test: x");
  EXPECT_TRUE(manager.Cancelling());
  release.set_value();
  WaitIdle(manager);
  EXPECT_TRUE(heard);
  EXPECT_EQ(manager.State(), Cancelled);
  EXPECT_FALSE(manager.Cancelling());
  const DownloadJob job = manager.Jobs().front();
  EXPECT_EQ(job.state, Cancelled);
  EXPECT_EQ(job.status, "test cancelled");
  EXPECT_EQ(job.percent, -1);

  bool queued = false;
  std::atomic<bool> stillCancelled{true};
  manager.Start(
      "y",
      [&manager, &stillCancelled] {
        stillCancelled = StopRequested();
        manager.FinishWorker(Complete);
      },
      message, &queued);
  EXPECT_TRUE(queued);
  WaitIdle(manager);
  EXPECT_FALSE(stillCancelled);
  EXPECT_EQ(manager.State(), Complete);
}

// A map on a mirror that drips it just above the speed floor: a transfer
// that would run for minutes, which only the player's cancel ends early.
class CancelDownload : public ::testing::Test {
 protected:
  CancelDownload() {
    env_.Set("HOME", (temp_.path() / "home").string()).Set("PATH", (temp_.path() / "empty").string());
    const std::filesystem::path maps = site_.path() / "maps";
    test::WriteFile(maps / "Slow.sd7", test::ArchiveBytes(test::kSevenZipHead, 1 << 20));
    test::WriteFile(maps / "Quick.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
    test::WriteFile(maps / "index.html", "<a href=\"Slow.sd7\">Slow.sd7</a>\n");
    settings_.content_paths = {temp_.path() / "write"};
    settings_.map_mirror_url = server_.url() + "/drip/maps";
  }
  std::filesystem::path Maps() const { return temp_.path() / "write" / "maps"; }
  // A tool that says its process id, then becomes the real tool.
  std::string Wrapped(const std::string& tool) {
    const std::string path = (temp_.path() / ("wrapped-" + tool)).string();
    test::WriteFile(
        path, "#!/bin/sh\necho $$ > " + (temp_.path() / "tool.pid").string() + "\nexec /usr/bin/" + tool + " \"$@\"\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // Waits until the first bytes of the map have arrived; false on the guard.
  bool TransferRuns() const {
    const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
    while (test::ArrivedBytes(Maps()) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  test::TempDir temp_;
  test::TempDir site_;
  test::ScopedEnv env_;
  test::LoopbackHttpServer server_{site_.path()};
  Settings settings_;
};

// With each of curl, wget and the built-in download: the cancel ends the
// transfer and its tool, leaves no part of the map, says cancelled (neither
// failed nor complete), and the next download starts.
TEST_F(CancelDownload, EndsTheTransferItsToolAndItsFile) {
  const struct {
    const char* tool;  // "" for the built-in download
  } rows[] = {{"curl"}, {"wget"}, {""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(*row.tool ? row.tool : "built-in");
    std::filesystem::remove(temp_.path() / "tool.pid");
    Settings settings = settings_;
    settings.curl_executable = std::string(row.tool) == "curl" ? Wrapped("curl") : "";
    settings.wget_executable = std::string(row.tool) == "wget" ? Wrapped("wget") : "";
    DownloadManager manager;
    std::string message;
    ASSERT_EQ(manager.QueueMapDownloads(settings, {"Slow.sd7"}, message), Running);
    ASSERT_TRUE(TransferRuns());
    const pid_t tool = static_cast<pid_t>(std::atoi(test::ReadFile(temp_.path() / "tool.pid").c_str()));
    EXPECT_EQ(tool > 0, *row.tool != '\0');

    ASSERT_TRUE(manager.CancelRunning(message));
    EXPECT_EQ(message, "cancelling map download: Slow.sd7");
    WaitIdle(manager);
    ASSERT_EQ(manager.State(), Cancelled);
    if (tool > 0) {
      EXPECT_TRUE(test::ProcessGone(tool));
    }
    EXPECT_THAT(test::FolderEntries(Maps()), ElementsAre());
    const std::vector<DownloadEvent> events = manager.DrainEvents();
    ASSERT_FALSE(events.empty());
    for (const DownloadEvent& event : events) {
      EXPECT_NE(event.state, Failed) << event.text;
      EXPECT_NE(event.outcome, ItemOutcome::Failed) << event.text;
    }
    const DownloadEvent& last = events.back();
    EXPECT_EQ(last.state, Cancelled);
    EXPECT_EQ(last.text, "map download cancelled: 0/1 maps downloaded");
    EXPECT_FALSE(last.rescan);
    const DownloadEvent& cut = events[events.size() - 2];
    EXPECT_EQ(cut.text, "map download cancelled: Slow.sd7");
    EXPECT_EQ(cut.outcome, ItemOutcome::Cancelled);
    EXPECT_EQ(manager.Jobs().front().state, Cancelled);

    // The worker is free: the next download starts and arrives.
    settings.map_mirror_url = server_.url() + "/maps";
    bool queued = false;
    EXPECT_EQ(manager.QueueMapDownloads(settings, {"Quick.sd7"}, message, &queued), Running);
    EXPECT_TRUE(queued) << message;
    WaitIdle(manager);
    EXPECT_EQ(manager.State(), Complete);
    EXPECT_THAT(test::FolderEntries(Maps()), ElementsAre("Quick.sd7"));
    std::filesystem::remove(Maps() / "Quick.sd7");
  }
}

// A battle sync cut short in its map: it says cancelled, and the map's next
// source (pr-downloader) is never tried.
TEST_F(CancelDownload, ABattleSyncTriesNoFurtherSource) {
  // pr-downloader writes nowhere but its run's folder: it says it ran.
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(prd, "#!/bin/sh\necho pr-downloader ran\nexit 0\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  BattleInfo battle;
  battle.id = 5;
  battle.engineLocal = battle.gameLocal = true;
  battle.mapName = "Slow";
  battle.missingContent = {"map: Slow"};
  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMissingContent(battle, settings_, message), Running);
  ASSERT_TRUE(TransferRuns());
  ASSERT_TRUE(manager.CancelRunning(message));
  EXPECT_EQ(message, "cancelling battle sync: battle 5");
  WaitIdle(manager);
  ASSERT_EQ(manager.State(), Cancelled);
  EXPECT_THAT(test::FolderEntries(Maps()), ElementsAre());
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  EXPECT_THAT(Texts(events), ::testing::Not(::testing::Contains("sync: pr-downloader ran")));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Cancelled);
  EXPECT_EQ(events.back().text, "sync cancelled");
  bool mapCut = false;
  for (const DownloadEvent& event : events) {
    EXPECT_NE(event.state, Failed) << event.text;
    EXPECT_NE(event.text, "map download Slow: pr-downloader");
    mapCut = mapCut || (event.item == DownloadItem::Map && event.outcome == ItemOutcome::Cancelled &&
                        event.text == "map download Slow: cancelled");
  }
  EXPECT_TRUE(mapCut);
}

// A map index refresh cancelled while its listing drips in: the index it
// had stays.
TEST_F(CancelDownload, ARefreshKeepsTheIndexItHad) {
  std::string links;
  for (int i = 0; i < 4000; ++i) links += "<a href=\"Map" + std::to_string(i) + ".sd7\">x</a>\n";
  test::WriteFile(site_.path() / "big" / "index.html", links);
  DownloadManager manager;
  std::string message;
  Settings settings = settings_;
  settings.map_mirror_url = server_.url() + "/maps";
  ASSERT_EQ(manager.QueueMapIndexRefresh(settings, message), Running);
  WaitIdle(manager);
  ASSERT_EQ(manager.MapIndex().size(), 1u);
  settings.map_mirror_url = server_.url() + "/drip/big";
  ASSERT_EQ(manager.QueueMapIndexRefresh(settings, message), Running);
  ASSERT_TRUE(manager.CancelRunning(message));
  WaitIdle(manager);
  ASSERT_EQ(manager.State(), Cancelled);
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Cancelled);
  EXPECT_EQ(events.back().text, "map mirror refresh cancelled");
  EXPECT_EQ(events.back().mapIndex, MapIndexOutcome::Failed);
  ASSERT_EQ(manager.MapIndex().size(), 1u);
  EXPECT_EQ(manager.MapIndex()[0].name, "Slow.sd7");
}

class BattleSync : public ::testing::Test {
 protected:
  BattleSync() {
    env_.Set("HOME", (temp_.path() / "home").string()).Set("PATH", (temp_.path() / "empty").string());
    settings_.content_paths = {temp_.path() / "write"};
    settings_.map_mirror_url = "";
    settings_.engine_mirror_url = "";
    battle_.id = 77;
    battle_.engineLocal = battle_.mapLocal = true;
    battle_.gameName = "TestGame 1.0";
    battle_.missingContent = {"game"};
  }
  // The battle's sync to its end; its events.
  std::vector<DownloadEvent> Sync(DownloadManager& manager) {
    std::string message;
    manager.QueueMissingContent(battle_, settings_, message);
    WaitIdle(manager);
    return manager.DrainEvents();
  }
  test::TempDir temp_;
  test::ScopedEnv env_;
  Settings settings_;
  BattleInfo battle_;
};

TEST_F(BattleSync, GameWithoutPrDownloaderFailsWithTheHint) {
  DownloadManager manager;
  std::string message;
  EXPECT_EQ(manager.QueueMissingContent(battle_, settings_, message), Running);
  EXPECT_EQ(message, "sync queued for battle 77");
  WaitIdle(manager);
  const std::string hint =
      "sync: failed to download game/mod TestGame 1.0; configure pr-downloader/Rapid for this game";
  const std::string reason = "games come through pr-downloader, which was not found";
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  EXPECT_THAT(Texts(events), ElementsAre("sync started for battle 77", "game download TestGame 1.0: 0%",
                                         "game download TestGame 1.0: failed: " + reason,
                                         "sync: direct download mode active for missing content",
                                         "sync: rapid repo source SpringRTS/default", hint,
                                         "sync failed\ngame TestGame 1.0 failed: " + reason));
  // The game's own texts say so in their fields too: the item, its name, the
  // percent and the item's failure (in a Running event: the sync goes on).
  ASSERT_EQ(events.size(), 7u);
  for (size_t i = 0; i < events.size(); ++i) {
    const bool game = i == 1 || i == 2;
    EXPECT_EQ(events[i].item, game ? DownloadItem::Game : DownloadItem::None) << events[i].text;
    EXPECT_EQ(events[i].itemName, game ? "TestGame 1.0" : "") << events[i].text;
    EXPECT_EQ(events[i].percent, i == 1 ? 0 : -1) << events[i].text;
    EXPECT_EQ(events[i].outcome, i == 2 ? ItemOutcome::Failed : ItemOutcome::Underway) << events[i].text;
  }
  EXPECT_EQ(events[2].state, Running);
  EXPECT_EQ(manager.State(), Failed);
  // The job follows the sync to its verdict.
  const DownloadJob job = manager.Jobs().front();
  EXPECT_EQ(job.label, "battle 77");
  EXPECT_EQ(job.status, "sync failed\ngame TestGame 1.0 failed: " + reason);
}

TEST_F(BattleSync, NamesThatWouldBeOptionsAreRefused) {
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(prd, "#!/bin/sh\necho \"called: $*\"\nexit 0\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  battle_.gameName = "--filesystem-writepath=/etc";
  battle_.engineLocal = false;
  battle_.engineVersion = "../../x";
  DownloadManager manager;
  std::string message;
  manager.QueueMissingContent(battle_, settings_, message);
  WaitIdle(manager);
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  EXPECT_THAT(events.back().text, HasSubstr("sync failed"));
  std::string all;
  for (const DownloadEvent& e : events) all += e.text + "\n";
  EXPECT_THAT(all, ::testing::Not(HasSubstr("called: ")));  // pr-downloader never ran
  EXPECT_THAT(all, HasSubstr("refusing engine version ../../x"));
  EXPECT_THAT(all, HasSubstr("refusing name --filesystem-writepath=/etc: begins with '-'"));
}

// An engine only pr-downloader offers cannot be verified: it is not asked
// for the engine until the player says so, then it is.
TEST_F(BattleSync, PrDownloaderFetchesAnEngineOnlyOnThePlayersWord) {
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(
      prd, "#!/bin/sh\necho \"called: $*\"\n/bin/mkdir -p \"$2/engine/$4\" && echo engine > \"$2/engine/$4/spring\"\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  battle_.gameLocal = true;
  battle_.engineLocal = false;
  battle_.engineVersion = "105.0";
  battle_.missingContent = {"engine: 105.0"};
  DownloadManager manager;
  std::vector<DownloadEvent> events = Sync(manager);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_TRUE(events.back().needsConfirmation);
  EXPECT_EQ(events.back().unverifiedReason, "it would come through pr-downloader, whose downloads cannot be checked");
  EXPECT_THAT(events.back().text, HasSubstr("engine 105.0 failed: it could not be verified"));
  // pr-downloader (which writes nowhere but its run's folder) says its call.
  auto called = [](const std::vector<DownloadEvent>& all) {
    std::vector<std::string> calls;
    for (const DownloadEvent& e : all)
      if (e.text.rfind("sync: called: ", 0) == 0) calls.push_back(e.text.substr(14));
    return calls;
  };
  EXPECT_THAT(called(events), ElementsAre());
  EXPECT_EQ(manager.UnverifiedEngine(), "105.0");

  bool queued = false;
  std::string message;
  manager.QueueUnverifiedEngine(settings_, message, &queued);
  ASSERT_TRUE(queued) << message;
  WaitIdle(manager);
  events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Complete) << ::testing::PrintToString(Texts(events));
  // It wrote into a folder of the run's own, moved into place once it finished.
  EXPECT_THAT(called(events),
              ElementsAre(::testing::MatchesRegex("--filesystem-writepath " + (temp_.path() / "write").string() +
                                                  "/\\.pr-downloader-[0-9]+-[0-9]+ --download-engine 105\\.0")));
  EXPECT_TRUE(std::filesystem::exists(temp_.path() / "write" / "engine" / "105.0" / "spring"));
  EXPECT_THAT(test::FolderEntries(temp_.path() / "write"), ElementsAre("engine"));
}

// pr-downloader's own word on why it failed comes with its exit status.
TEST_F(BattleSync, APrDownloaderFailureSaysItsCause) {
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(prd,
                  "#!/bin/sh\n"
                  "echo '[Error] ./src/Downloader/Http/HttpDownloader.cpp:81:DownloadUrl():Error in curl' >&2\n"
                  "echo '[Error] ./src/main.cpp:196:main():No game found for TestGame 1.0'\n"
                  "echo '[Error] ./src/main.cpp:241:main():Error occurred while downloading: 1'\nexit 1\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  DownloadManager manager;
  const std::vector<DownloadEvent> events = Sync(manager);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text,
            "sync failed\ngame TestGame 1.0 failed: pr-downloader could not fetch it (exit 1: No game found for "
            "TestGame 1.0)");
}

TEST_F(BattleSync, ClosingTheLobbyEndsAStalledTool) {
  const std::string prd = (temp_.path() / "stalled.sh").string();
  test::WriteFile(prd, "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.1; done\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  auto manager = std::make_unique<DownloadManager>();
  std::string message;
  manager->QueueMissingContent(battle_, settings_, message);
  // Wait until the tool runs.
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(30));
  bool running = false;
  while (!running && std::chrono::steady_clock::now() < deadline) {
    for (const DownloadEvent& e : manager->DrainEvents())
      running = running || e.text.find("pr-downloader") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(running);
  const auto start = std::chrono::steady_clock::now();
  manager.reset();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            test_time::ScaledSeconds(15.0));
}

TEST_F(BattleSync, NothingToFetchWhenOnlyAnEmptyEngineVersionIsMissing) {
  battle_.gameLocal = true;
  battle_.engineLocal = false;
  battle_.engineVersion = "";
  battle_.missingContent = {"engine"};
  DownloadManager manager;
  const std::vector<DownloadEvent> events = Sync(manager);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "sync complete; rescanning local content");
  EXPECT_TRUE(events.back().rescan);
  EXPECT_EQ(manager.State(), Complete);
}

}  // namespace

// pr-downloader that falls silent holds the worker no longer than the stall
// limit; the verdict names the game and why.
TEST_F(BattleSync, ASilentPrDownloaderEndsAsStalled) {
  const std::string prd = (temp_.path() / "silent.sh").string();
  test::WriteFile(prd, "#!/bin/sh\necho '[Progress] 3%'\nexec /bin/sleep 60\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  settings_.download_stall_seconds = 1;
  DownloadManager manager;
  std::string message;
  manager.QueueMissingContent(battle_, settings_, message);
  WaitIdle(manager);
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "sync failed\ngame TestGame 1.0 failed: pr-downloader stalled: no data for 1 s");
  EXPECT_EQ(manager.State(), Failed);
}

// A pr-downloader run cancelled half way (as the real one leaves it: the
// package list written, a pool file partial) takes back what it made, and
// only that: what was there before, and what the player put in meanwhile,
// stays.
TEST_F(BattleSync, ACancelledPrDownloaderLeavesNoHalfMadeGame) {
  namespace fs = std::filesystem;
  const fs::path write = temp_.path() / "write";
  test::WriteFile(write / "packages" / "old.sdp", "kept");
  test::WriteFile(write / "pool" / "ab" / "old.gz", "kept");
  test::WriteFile(write / "pool" / "ab" / "older.gz.tmp", "another run's");
  fs::last_write_time(write / "pool" / "ab" / "older.gz.tmp", fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(prd,
                  "#!/bin/sh\nw=$2\n/bin/mkdir -p $w/packages $w/pool/cd $w/maps\necho package > $w/packages/new.sdp\n"
                  "echo part > $w/pool/cd/new.gz.tmp\necho part > $w/maps/m.sd7.tmp\necho $w > " +
                      (temp_.path() / "prd-write").string() +
                      "\nwhile :; do echo '[Progress] 1% [=] 4096/400000'; /bin/sleep 0.2; done\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  DownloadManager manager;
  std::string message;
  ASSERT_EQ(manager.QueueMissingContent(battle_, settings_, message), Running);
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  while (!fs::exists(temp_.path() / "prd-write") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The player copies a map in while the game comes.
  test::WriteFile(write / "maps" / "Player.sd7", "the player's map");
  ASSERT_TRUE(manager.CancelRunning(message));
  WaitIdle(manager);
  ASSERT_EQ(manager.State(), Cancelled);
  EXPECT_THAT(test::FolderEntries(write), ElementsAre("maps", "packages", "pool"));
  EXPECT_THAT(test::FolderEntries(write / "packages"), ElementsAre("old.sdp"));
  EXPECT_THAT(test::FolderEntries(write / "pool"), ElementsAre("ab"));
  EXPECT_THAT(test::FolderEntries(write / "pool" / "ab"), ElementsAre("old.gz", "older.gz.tmp"));
  EXPECT_THAT(test::FolderEntries(write / "maps"), ElementsAre("Player.sd7"));
  EXPECT_EQ(test::ReadFile(write / "maps" / "Player.sd7"), "the player's map");
  const std::vector<DownloadEvent> events = manager.DrainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().text, "sync cancelled");
  EXPECT_EQ(events.back().state, Cancelled);
}

// Content folders linked to another disk (here memory): the pool there is
// shown to pr-downloader, and a finished run's work is copied there under a
// hidden name and then moved into place.
TEST_F(BattleSync, AFinishedPrDownloaderRunReachesFoldersLinkedToAnotherDisk) {
  namespace fs = std::filesystem;
  struct stat here {
  }, there{};
  if (::stat(temp_.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  test::TempDir disk("/dev/shm");
  const fs::path write = temp_.path() / "write";
  test::WriteFile(disk.path() / "pool" / "ab" / "old.gz", "kept");
  fs::create_directories(disk.path() / "maps");
  fs::create_directories(write);
  fs::create_directory_symlink(disk.path() / "pool", write / "pool");
  fs::create_directory_symlink(disk.path() / "maps", write / "maps");
  // It says what it was shown: it writes nowhere but its run's folder.
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(prd,
                  "#!/bin/sh\nw=$2\necho \"seen: $(/bin/cat $w/pool/ab/old.gz)\""
                  "\n/bin/mkdir -p $w/pool/ab $w/pool/cd $w/maps/sub\n"
                  "echo again > $w/pool/ab/again.gz\necho new > $w/pool/cd/new.gz\n"
                  "echo map > $w/maps/New.sd7\necho deep > $w/maps/sub/Deep.sdz\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  DownloadManager manager;
  const std::vector<DownloadEvent> events = Sync(manager);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Complete) << ::testing::PrintToString(Texts(events));
  EXPECT_THAT(Texts(events), ::testing::Contains("sync: seen: kept"));
  EXPECT_TRUE(fs::is_symlink(write / "pool"));
  EXPECT_THAT(test::FolderEntries(disk.path() / "pool" / "ab"), ElementsAre("again.gz", "old.gz"));
  EXPECT_THAT(test::FolderEntries(disk.path() / "pool" / "cd"), ElementsAre("new.gz"));
  EXPECT_THAT(test::FolderEntries(disk.path() / "maps"), ElementsAre("New.sd7", "sub"));
  EXPECT_EQ(test::ReadFile(disk.path() / "pool" / "ab" / "old.gz"), "kept");
  EXPECT_EQ(test::ReadFile(disk.path() / "pool" / "cd" / "new.gz"), "new\n");
  EXPECT_EQ(test::ReadFile(disk.path() / "maps" / "sub" / "Deep.sdz"), "deep\n");
  EXPECT_THAT(test::FolderEntries(write), ElementsAre("maps", "pool"));
}

// A finished run's work is put in place replacing no file of the player's:
// the pool it was shown is not copied again, a name the player took
// meanwhile keeps the player's file (the run's archive takes a free name),
// and the repository lists it was given kept their times (so it fetched
// them again only when they were old).
TEST_F(BattleSync, AFinishedPrDownloaderRunIsPutInPlaceReplacingNoFileOfThePlayers) {
  namespace fs = std::filesystem;
  const fs::path write = temp_.path() / "write";
  test::WriteFile(write / "pool" / "ab" / "old.gz", "kept");
  test::WriteFile(write / "rapid" / "repos.example" / "repos.gz", "list");
  const auto listed = fs::file_time_type::clock::now() - std::chrono::hours(3);
  fs::last_write_time(write / "rapid" / "repos.example" / "repos.gz", listed);
  const std::string prd = (temp_.path() / "prd.sh").string();
  test::WriteFile(prd,
                  "#!/bin/sh\nw=$2\necho \"seen: $(/bin/cat $w/pool/ab/old.gz)\"\n"
                  "echo \"listed: $(/usr/bin/stat -c %Y $w/rapid/repos.example/repos.gz)\""
                  "\n/bin/mkdir -p $w/packages $w/pool/ab $w/pool/cd $w/games $w/engine/linux64/105.0\n"
                  "echo package > $w/packages/new.sdp\necho new > $w/pool/cd/new.gz\n"
                  "echo again > $w/pool/ab/again.gz\necho fetched > $w/games/TestGame.sdz\n"
                  "echo engine > $w/engine/linux64/105.0/spring\necho pem > $w/cacert.pem\n");
  ::chmod(prd.c_str(), 0755);
  settings_.pr_downloader_executable = prd;
  DownloadManager manager;
  std::string message;
  test::WriteFile(write / "games" / "TestGame.sdz", "the player's copy");
  const std::vector<DownloadEvent> events = Sync(manager);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Complete) << ::testing::PrintToString(Texts(events));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(listed).time_since_epoch());
  EXPECT_THAT(Texts(events), ::testing::Contains("sync: seen: kept"));
  EXPECT_THAT(Texts(events), ::testing::Contains("sync: listed: " + std::to_string(seconds.count())));
  EXPECT_THAT(test::FolderEntries(write), ElementsAre("cacert.pem", "engine", "games", "packages", "pool", "rapid"));
  EXPECT_EQ(test::ReadFile(write / "cacert.pem"), "pem\n");
  EXPECT_EQ(test::ReadFile(write / "pool" / "ab" / "old.gz"), "kept");
  EXPECT_EQ(test::ReadFile(write / "pool" / "ab" / "again.gz"), "again\n");
  EXPECT_EQ(test::ReadFile(write / "pool" / "cd" / "new.gz"), "new\n");
  EXPECT_EQ(test::ReadFile(write / "packages" / "new.sdp"), "package\n");
  EXPECT_EQ(test::ReadFile(write / "games" / "TestGame.sdz"), "the player's copy");
  EXPECT_EQ(test::ReadFile(write / "games" / "TestGame (2).sdz"), "fetched\n");
  EXPECT_EQ(test::ReadFile(write / "engine" / "linux64" / "105.0" / "spring"), "engine\n");
  EXPECT_EQ(fs::last_write_time(write / "rapid" / "repos.example" / "repos.gz"), listed);
}

// What a finished pr-downloader run brings into games and maps goes by the
// one placement rule: a file already there stays; a name another data
// folder holds, or this folder in another case, is not free (the engine
// would ignore one of the two); an archive of the same bytes anywhere there
// is the archive already. Either way the step is done and the log says
// where the archive is, unless the program refuses the map that came: then
// the sync fails with the refusal.
TEST(PrDownloaderArchives, AreNeverDroppedUnsaidAndTakeANameFreeInEveryDataFolder) {
  const std::string bytes = "the archive pr-downloader brings";
  struct Case {
    const char* name;
    const char* folder;  // where the run puts its archive, Canyon.sd7
    const char* local;   // a file below the test's folder ("write" is the install folder), or none
    bool sameBytes;
    const char* placed;  // where the archive is after the sync
    const char* logLine;
    const char* refusal = "";  // the program's check of the map that came
  };
  const Case cases[] = {
      {"a map's name holds another map", "maps", "write/maps/Canyon.sd7", false, "write/maps/Canyon (2).sd7",
       "sync: Canyon.sd7 is saved as Canyon (2).sd7: its name is taken"},
      {"a map's name holds the same map", "maps", "write/maps/Canyon.sd7", true, "write/maps/Canyon.sd7",
       "sync: Canyon.sd7 is here already, as TEST/write/maps/Canyon.sd7"},
      {"a game's name holds another game", "games", "write/games/Canyon.sd7", false, "write/games/Canyon (2).sd7",
       "sync: Canyon.sd7 is saved as Canyon (2).sd7: its name is taken"},
      {"its name in another case beside it", "maps", "write/maps/canyon.sd7", false, "write/maps/Canyon (2).sd7",
       "sync: Canyon.sd7 is saved as Canyon (2).sd7: its name is taken"},
      {"its name in another data folder", "maps", "other/maps/old/CANYON.SD7", false, "write/maps/Canyon (2).sd7",
       "sync: Canyon.sd7 is saved as Canyon (2).sd7: its name is taken"},
      {"a game's name in another data folder's maps", "games", "other/maps/canyon.sd7", false,
       "write/games/Canyon (2).sd7", "sync: Canyon.sd7 is saved as Canyon (2).sd7: its name is taken"},
      {"the same bytes under another name in another data folder", "maps", "other/games/Old Canyon.sd7", true,
       "other/games/Old Canyon.sd7", "sync: Canyon.sd7 is here already, as TEST/other/games/Old Canyon.sd7"},
      {"a free name", "maps", "", false, "write/maps/Canyon.sd7", "sync command complete"},
      {"a map the program refuses", "maps", "", false, "write/maps/Canyon.sd7",
       "sync: the program refuses the map archive TEST/write/maps/Canyon.sd7: its map cannot be read",
       "its map cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir temp;
    test::ScopedEnv env;
    env.Set("HOME", (temp.path() / "home").string()).Set("XDG_CACHE_HOME", (temp.path() / "cache").string());
    const std::filesystem::path write = temp.path() / "write";
    const std::filesystem::path other = temp.path() / "other";
    std::filesystem::create_directories(write);
    std::filesystem::create_directories(other);
    const std::string local = c.local;
    if (!local.empty()) test::WriteFile(temp.path() / local, c.sameBytes ? bytes : "the player's archive");
    // A pr-downloader that brings the archive into its write folder.
    const std::string prd = (temp.path() / "prd.sh").string();
    test::WriteFile(prd, std::string("#!/bin/sh\nmkdir -p \"$2/") + c.folder + "\" && printf '%s' '" + bytes +
                             "' > \"$2/" + c.folder + "/Canyon.sd7\"\n");
    ::chmod(prd.c_str(), 0755);
    Settings settings;
    settings.content_paths = {write, other};
    settings.pr_downloader_executable = prd;
    settings.map_mirror_url.clear();
    BattleInfo battle;
    battle.id = 8;
    battle.engineLocal = true;
    const bool map = std::string(c.folder) == "maps";
    battle.mapLocal = !map;
    battle.gameLocal = map;
    (map ? battle.mapName : battle.gameName) = "Canyon";
    battle.missingContent = {(map ? "map: " : "game/mod: ") + std::string("Canyon")};
    DownloadManager manager;
    const std::string refusal = c.refusal;
    std::vector<std::filesystem::path> checked;
    manager.SetMapArchiveCheck([&](const std::filesystem::path& archive) {
      checked.push_back(archive);
      return refusal;
    });
    std::string message;
    ASSERT_EQ(manager.QueueMissingContent(battle, settings, message), Running);
    WaitIdle(manager);
    const std::vector<std::string> texts = Texts(manager.DrainEvents());
    ASSERT_FALSE(texts.empty());
    const std::string item = map ? "map Canyon" : "game Canyon";
    EXPECT_EQ(texts.back(), refusal.empty() ? "sync complete; rescanning local content\narrived: " + item
                                            : "sync failed\n" + item +
                                                  " failed: the program refuses the downloaded Canyon.sd7: " + refusal);
    EXPECT_EQ(test::ReadFile(temp.path() / c.placed), bytes);
    if (!local.empty()) {
      EXPECT_EQ(test::ReadFile(temp.path() / local), c.sameBytes ? bytes : "the player's archive");
    }
    // Nothing else came: one new file at most, none when the bytes were there.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
      if (entry.is_regular_file() && AsciiLower(entry.path().extension().string()) == ".sd7") ++files;
    EXPECT_EQ(files, (local.empty() ? 0u : 1u) + (c.sameBytes ? 0u : 1u));
    // Every map that came is checked before the verdict; a game is not a map.
    EXPECT_EQ(checked,
              map ? std::vector<std::filesystem::path>{temp.path() / c.placed} : std::vector<std::filesystem::path>{});
    std::string logLine = c.logLine;
    if (logLine.find("TEST") != std::string::npos) logLine.replace(logLine.find("TEST"), 4, temp.path().string());
    EXPECT_THAT(texts, ::testing::Contains(logLine));
  }
}

namespace {

// A map as a player asks for it: the Downloads page's download of `file`,
// or the sync of a battle that misses only its map, `mapName`. The events'
// texts once the manager is free again.
std::vector<std::string> AskForMap(DownloadManager& manager, const Settings& settings, bool downloadsPage,
                                   const std::string& file, const std::string& mapName) {
  std::string message;
  if (downloadsPage) {
    EXPECT_EQ(manager.QueueMapDownloads(settings, {file}, message), Running) << message;
  } else {
    BattleInfo battle;
    battle.id = 3;
    battle.engineLocal = battle.gameLocal = true;
    battle.mapName = mapName;
    battle.missingContent = {"map: " + mapName};
    EXPECT_EQ(manager.QueueMissingContent(battle, settings, message), Running) << message;
  }
  WaitIdle(manager);
  return Texts(manager.DrainEvents());
}

}  // namespace

// A map here under another name is the map on every route, when the engine
// reads that copy: its name may be held in another data folder too, and
// then the copy is the map only where the engine ranks it first (the write
// folder, then ~/.config/spring, then ~/.spring, the other data folders
// after; games over maps; the deeper one). Otherwise the download comes
// under its own name.
TEST(MapsHereUnderAnotherName, AreNotSavedAgainOnAnyRouteWhenTheEngineReadsThem) {
  namespace fs = std::filesystem;
  const std::string map = test::ArchiveBytes(test::kSevenZipHead, 3000);
  const struct {
    const char* name;
    std::vector<std::string> local;  // below the test's folder; "=map" holds the mirror's bytes
    const char* here;                // where the map is already, or "" when it is saved anew
  } rows[] = {
      {"its name in a data folder ranked after",
       {"write/maps/Comet 2.0.sd7=map", "home/.spring/maps/comet 2.0.sd7"},
       "write/maps/Comet 2.0.sd7"},
      {"its name in a data folder ranked first",
       {"home/.spring/maps/Comet 2.0.sd7=map", "write/maps/COMET 2.0.SD7"},
       ""},
      {"its name in games beside it", {"home/.spring/maps/Comet 2.0.sd7=map", "home/.spring/games/comet 2.0.sd7"}, ""},
      {"its name less deep beside it",
       {"home/.spring/maps/old/Comet 2.0.sd7=map", "home/.spring/maps/comet 2.0.sd7"},
       "home/.spring/maps/old/Comet 2.0.sd7"},
      {"in another content folder, its name in ~/.spring",
       {"other/maps/Comet 2.0.sd7=map", "home/.spring/maps/comet 2.0.sd7"},
       ""},
      {"in ~/.config/spring, its name in ~/.spring",
       {"home/.config/spring/maps/Comet 2.0.sd7=map", "home/.spring/maps/comet 2.0.sd7"},
       "home/.config/spring/maps/Comet 2.0.sd7"},
  };
  test::TempDir site;
  test::WriteFile(site.path() / "maps" / "Comet_Crater.sd7", map);
  test::WriteFile(site.path() / "maps" / "index.html", "<a href=\"Comet_Crater.sd7\">x</a>\n");
  test::LoopbackHttpServer mirror(site.path());
  enum class Route { MirrorSync, DownloadsPage, PrDownloader };
  for (const auto& row : rows) {
    for (const Route route : {Route::MirrorSync, Route::DownloadsPage, Route::PrDownloader}) {
      SCOPED_TRACE(std::string(row.name) + (route == Route::MirrorSync      ? ", a battle's sync from the mirror"
                                            : route == Route::DownloadsPage ? ", the Downloads page"
                                                                            : ", pr-downloader"));
      test::TempDir temp;
      test::ScopedEnv env;
      env.Set("HOME", (temp.path() / "home").string()).Set("XDG_CACHE_HOME", (temp.path() / "cache").string());
      for (const std::string& file : row.local) {
        const size_t equals = file.find('=');
        test::WriteFile(temp.path() / file.substr(0, equals), equals == std::string::npos ? "another map" : map);
      }
      // The built-in download: no curl or wget.
      env.Set("PATH", (temp.path() / "empty").string());
      const std::string prd = (temp.path() / "prd.sh").string();
      test::WriteFile(prd, "#!/bin/sh\n/bin/mkdir -p \"$2/maps\" && /bin/cp '" +
                               (site.path() / "maps" / "Comet_Crater.sd7").string() +
                               "' \"$2/maps/Comet_Crater.sd7\"\n");
      ::chmod(prd.c_str(), 0755);
      Settings settings;
      settings.content_paths = {temp.path() / "write", temp.path() / "other"};
      settings.map_mirror_url = route == Route::PrDownloader ? "" : mirror.url() + "/maps/";
      settings.pr_downloader_executable = route == Route::PrDownloader ? prd : "";
      DownloadManager manager;
      std::string all;
      for (const std::string& text :
           AskForMap(manager, settings, route == Route::DownloadsPage, "Comet_Crater.sd7", "Comet_Crater"))
        all += text + "\n";
      EXPECT_EQ(manager.State(), Complete) << all;
      // The map's bytes: where they were, and a new file only when that copy
      // is not the one the engine reads.
      std::vector<std::string> copies;
      for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        const std::string relative = entry.path().lexically_relative(temp.path()).string();
        if (entry.is_regular_file() && test::ReadFile(entry.path()) == map) copies.push_back(relative);
      }
      std::sort(copies.begin(), copies.end());
      const std::string here = row.here;
      if (!here.empty()) {
        EXPECT_EQ(copies.size(), 1u) << testing::PrintToString(copies);
        EXPECT_THAT(all, HasSubstr((temp.path() / here).string())) << "said where it is";
      } else {
        EXPECT_THAT(copies, testing::Contains("write/maps/Comet_Crater.sd7"));
        EXPECT_EQ(copies.size(), 2u) << testing::PrintToString(copies);
      }
    }
  }
}

// Every extension of an archive the engine reads, in either case, and those
// other lists once held (.7z, .zip), on every route: the mirror's listing,
// a battle's sync from the mirror and the Downloads page take only a map
// whole in one file the engine reads; pr-downloader's archives are put in
// place only as archives the engine reads. The scan finds what arrived, and
// nothing else is left.
TEST(ArchiveKinds, EveryExtensionOnEveryRoute) {
  namespace fs = std::filesystem;
  const struct Row {
    std::string extension;
    bool fromMirror;        // a mirror's file of that name is a map
    bool fromPrDownloader;  // an archive pr-downloader brings of that name is (.sdd: a folder)
  } rows[] = {
      {".sd7", true, true},  {".SD7", true, true},   {".sdz", true, true},   {".Sdz", true, true},
      {".sdd", false, true}, {".SDD", false, true},  {".sdp", false, true},  {".sdP", false, true},
      {".7z", false, false}, {".zip", false, false}, {".smf", false, false},
  };
  // A kind the engine reads has its row here.
  for (const ArchiveKind& kind : kArchiveKinds) {
    bool listed = false;
    for (const Row& row : rows) listed = listed || row.extension == kind.extension;
    EXPECT_TRUE(listed) << kind.extension;
  }
  test::TempDir site;
  test::LoopbackHttpServer mirror(site.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.extension);
    const std::string lower = AsciiLower(row.extension);
    const bool zip = lower == ".sdz" || lower == ".zip";
    const std::string bytes = test::ArchiveBytes(zip ? "PK\x03\x04" : test::kSevenZipHead, 5000);
    const std::string file = "Delta" + row.extension;
    const std::string folder = row.extension.substr(1);
    test::WriteFile(site.path() / folder / file, bytes);
    test::WriteFile(site.path() / folder / "index.html", "<a href=\"" + file + "\">x</a>\n");
    enum class Route { Listing, MirrorSync, DownloadsPage, PrDownloader };
    for (const Route route : {Route::Listing, Route::MirrorSync, Route::DownloadsPage, Route::PrDownloader}) {
      SCOPED_TRACE(static_cast<int>(route));
      test::TempDir temp;
      test::ScopedEnv env;
      env.Set("HOME", (temp.path() / "home").string())
          .Set("XDG_CACHE_HOME", (temp.path() / "cache").string())
          .Set("PATH", (temp.path() / "empty").string());
      // pr-downloader brings the archive: a file, or an unpacked folder.
      const fs::path made = temp.path() / "made" / file;
      if (lower == ".sdd")
        test::WriteFile(made / "maps" / "Delta.smf", bytes);
      else
        test::WriteFile(made, bytes);
      const std::string prd = (temp.path() / "prd.sh").string();
      test::WriteFile(prd, "#!/bin/sh\n/bin/mkdir -p \"$2/maps\" && /bin/cp -R '" + made.string() + "' \"$2/maps/\"\n");
      ::chmod(prd.c_str(), 0755);
      Settings settings;
      settings.content_paths = {temp.path() / "write"};
      settings.map_mirror_url = route == Route::PrDownloader ? "" : mirror.url() + "/" + folder + "/";
      settings.pr_downloader_executable = route == Route::PrDownloader ? prd : "";
      DownloadManager manager;
      if (route == Route::Listing) {
        std::string message;
        ASSERT_EQ(manager.QueueMapIndexRefresh(settings, message), Running) << message;
        WaitIdle(manager);
        std::vector<std::string> listed;
        for (const MapIndexEntry& entry : manager.MapIndex()) listed.push_back(entry.name);
        EXPECT_EQ(listed, row.fromMirror ? std::vector<std::string>{file} : std::vector<std::string>{});
        continue;
      }
      const bool arrives = route == Route::PrDownloader ? row.fromPrDownloader : row.fromMirror;
      const std::vector<std::string> texts = AskForMap(manager, settings, route == Route::DownloadsPage, file, "Delta");
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(manager.State(), arrives ? Complete : Failed) << texts.back();
      if (!arrives && route == Route::DownloadsPage) {
        EXPECT_THAT(texts.back(), HasSubstr("not a map archive name: the engine reads a map from one file only as "
                                            ".sd7 or .sdz"));
      }
      if (!arrives && route == Route::PrDownloader) {
        EXPECT_THAT(texts.back(), HasSubstr("cannot put " + file + " in " + (temp.path() / "write" / "maps").string() +
                                            ": it is no archive file the engine reads (.sd7, .sdz or .sdp)"));
      }
      // What arrived is the map the scan finds; nothing else is there.
      const LocalContentDatabase db = LocalContentScanner().ScanFolders(settings.content_paths);
      std::vector<std::string> maps;
      for (const MapRecord& map : db.maps) maps.push_back(map.file_name);
      EXPECT_EQ(maps, arrives ? std::vector<std::string>{file} : std::vector<std::string>{});
      EXPECT_EQ(test::FolderEntries(temp.path() / "write" / "maps"),
                arrives ? std::vector<std::string>{file} : std::vector<std::string>{});
    }
  }
}

// A map pr-downloader brings under a name no download may take (flattened
// from a hostile path, an option, hidden, control characters, too long, no
// archive's) is refused with that reason, and nothing is put in place; the
// Downloads page refuses each name so too.
TEST(PrDownloaderArchives, AHostileNameIsRefusedWithItsReason) {
  const struct {
    std::string name;
    std::string reason;      // pr-downloader's
    std::string pageReason;  // the Downloads page's
  } rows[] = {
      {"maps\\..\\..\\Evil.sd7", "its name is refused: holds a path separator",
       "refused file name: holds a path separator"},
      {"..\\..\\Evil.sd7", "its name is refused: begins with '.' (a hidden file)",
       "refused file name: begins with '.' (a hidden file)"},
      {"-rf.sd7", "its name is refused: begins with '-'", "refused file name: begins with '-'"},
      {"Evil\x1b[31m.sd7", "its name is refused: holds control characters",
       "refused file name: holds control characters"},
      {std::string(220, 'E') + ".sd7", "its name is refused: longer than 200 bytes",
       "refused file name: longer than 200 bytes"},
      {"Evil.sd7 ", "it is no archive file the engine reads (.sd7, .sdz or .sdp)",
       "refused file name: not a map archive name"},
  };
  test::TempDir site;
  test::LoopbackHttpServer mirror(site.path());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name.size() > 40 ? "a long name" : row.name);
    for (const bool page : {false, true}) {
      SCOPED_TRACE(page ? "the Downloads page" : "pr-downloader");
      test::TempDir temp;
      test::ScopedEnv env;
      env.Set("HOME", (temp.path() / "home").string()).Set("XDG_CACHE_HOME", (temp.path() / "cache").string());
      const std::filesystem::path made = temp.path() / "made";
      test::WriteFile(made / row.name, test::ArchiveBytes(test::kSevenZipHead, 3000));
      const std::string prd = (temp.path() / "prd.sh").string();
      test::WriteFile(prd,
                      "#!/bin/sh\n/bin/mkdir -p \"$2/maps\" && /bin/cp -R '" + made.string() + "'/. \"$2/maps/\"\n");
      ::chmod(prd.c_str(), 0755);
      Settings settings;
      settings.content_paths = {temp.path() / "write"};
      settings.map_mirror_url = page ? mirror.url() + "/" : "";
      settings.pr_downloader_executable = prd;
      DownloadManager manager;
      const std::vector<std::string> texts = AskForMap(manager, settings, page, row.name, "Evil");
      ASSERT_FALSE(texts.empty());
      EXPECT_EQ(manager.State(), Failed);
      if (!page) {
        EXPECT_THAT(texts.back(), HasSubstr("map Evil failed: what pr-downloader fetched could not be put in place: "));
      }
      EXPECT_THAT(texts.back(), HasSubstr(page ? row.pageReason : row.reason));
      EXPECT_THAT(texts.back(), ::testing::Not(HasSubstr("every name it may take")));
      // A name from the disk is shown without its control characters (a
      // name the Downloads page is given comes from the mirror's listing,
      // which lists none such).
      if (!page) {
        EXPECT_THAT(texts.back(), ::testing::Not(HasSubstr("\x1b")));
      }
      EXPECT_EQ(test::FolderEntries(temp.path() / "write" / "maps"), std::vector<std::string>{});
    }
  }
}
