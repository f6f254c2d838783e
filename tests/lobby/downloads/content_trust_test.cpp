// Downloads on loopback that must not be trusted or must not hang: an engine
// archive that fails its release's checksum (with curl and with the built-in
// download), a mirror that stalls, and the failures each map names in the
// verdict (404, truncated, not an archive, a folder that cannot be written),
// and one verdict at the end of a sync whose engine fails while its map
// still arrives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lobby/content/engine_trust.h"
#include "lobby/downloads/download_manager.h"
#include "tests/lobby/downloads/download_test_files.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* kRelease = "/beyond-all-reason/RecoilEngine/releases/download";
constexpr const char* kVersion = "105.0";
constexpr const char* kAsset = "recoil_105.0_amd64-linux.7z";

// Waits (a hang guard only) until the manager is free; false when it never was.
bool WaitIdle(DownloadManager& manager, std::chrono::seconds guard) {
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(guard);
  while (manager.State() == Running) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// How many times the events say an address was fetched.
size_t Fetches(const std::vector<DownloadEvent>& events, const std::string& address) {
  size_t fetches = 0;
  for (const DownloadEvent& e : events)
    fetches += e.text.rfind("sync running: ", 0) == 0 && e.text.find(address) != std::string::npos;
  return fetches;
}

std::string AllTexts(const std::vector<DownloadEvent>& events) {
  std::string all;
  for (const DownloadEvent& e : events) all += e.text + "\n";
  return all;
}

enum class Tool { Curl, Wget, Builtin };
const char* ToolName(Tool tool) { return tool == Tool::Curl ? "curl" : tool == Tool::Wget ? "wget" : "builtin"; }

class ContentTrust : public ::testing::TestWithParam<Tool> {
 protected:
  ContentTrust() {
    // Only the configured tool is found (none: the built-in download).
    // The PATH holds 7-Zip alone.
    fs::create_directories(temp_.path() / "bin");
    fs::create_symlink("/usr/bin/7zr", temp_.path() / "bin" / "7zr");
    env_.Set("HOME", (temp_.path() / "home").string()).Set("PATH", (temp_.path() / "bin").string());
    if (GetParam() == Tool::Curl) settings_.curl_executable = "/usr/bin/curl";
    if (GetParam() == Tool::Wget) settings_.wget_executable = "/usr/bin/wget";
    settings_.content_paths = {write_};
    settings_.working_directory = temp_.path() / "work";
    settings_.map_mirror_url = server_.url() + "/maps";
    settings_.engine_release_host = server_.url();
    settings_.engine_release_api_host = server_.url();
    settings_.engine_mirror_url = server_.url() + kRelease;
    // A pr-downloader that only says it ran (it writes nowhere but its run's
    // folder): no test here may reach it for an engine that failed its
    // checksum.
    const fs::path prd = temp_.path() / "prd.sh";
    test::WriteFile(prd, "#!/bin/sh\necho \"pr-downloader called: $*\"\nexit 1\n");
    ::chmod(prd.c_str(), 0755);
    settings_.pr_downloader_executable = prd.string();
    battle_.id = 5;
    battle_.engineLocal = battle_.gameLocal = battle_.mapLocal = true;
  }

  // A real 7z engine archive on the release host, and metadata listing it
  // with its own sha256 checksum or, with `wrongSum`, another.
  void PublishEngine(bool wrongSum) {
    const std::string sha256 = PublishArchive();
    ASSERT_EQ(sha256.size(), 64u);
    const std::string url = server_.url() + kRelease + "/" + kVersion + "/" + kAsset;
    PublishMetadata(R"({"assets":[{"name":")" + std::string(kAsset) + R"(","browser_download_url":")" + url +
                    R"(","digest":"sha256:)" + (wrongSum ? std::string(64, 'a') : sha256) + R"("}]})");
  }

  void PublishMetadata(const std::string& text) {
    test::WriteFile(site_.path() / "repos/beyond-all-reason/RecoilEngine/releases/tags" / kVersion, text);
  }

  // A real 7z engine archive at the mirror's place for it; its sha256.
  std::string PublishArchive() {
    const fs::path payload = temp_.path() / "payload" / "spring";
    test::WriteFile(payload, "#!/bin/sh\nexit 0\n");
    const fs::path archive = site_.path() / (std::string(kRelease).substr(1) + "/" + kVersion + "/" + kAsset);
    fs::create_directories(archive.parent_path());
    const test::ProcessResult made = test::RunProcess("/usr/bin/7zr", {"7zr", "a", archive.string(), payload.string()},
                                                      platform::CurrentEnvironment());
    EXPECT_EQ(made.exitCode, 0) << made.output;
    const test::ProcessResult sum =
        test::RunProcess("/usr/bin/sha256sum", {"sha256sum", archive.string()}, platform::CurrentEnvironment());
    EXPECT_EQ(sum.exitCode, 0);
    return sum.output.substr(0, 64);
  }

  // The battle lacks the engine version the release host offers.
  void MissTheEngine() {
    battle_.engineLocal = false;
    battle_.engineVersion = kVersion;
    battle_.missingContent = {"engine: 105.0"};
  }

  std::vector<DownloadEvent> Sync() {
    DownloadManager manager;
    std::string message;
    manager.QueueMissingContent(battle_, settings_, message);
    EXPECT_TRUE(WaitIdle(manager, std::chrono::seconds(120))) << "the sync never ended";
    return manager.DrainEvents();
  }

  std::vector<DownloadEvent> Batch(const std::vector<std::string>& names) {
    DownloadManager manager;
    std::string message;
    manager.QueueMapDownloads(settings_, names, message);
    EXPECT_TRUE(WaitIdle(manager, std::chrono::seconds(120))) << "the batch never ended";
    return manager.DrainEvents();
  }

  test::TempDir temp_;
  test::TempDir site_;
  test::LoopbackHttpServer server_{site_.path()};
  test::ScopedEnv env_;
  fs::path write_ = temp_.path() / "write";
  Settings settings_;
  BattleInfo battle_;
};

TEST_P(ContentTrust, AnEngineFailingItsChecksumIsNeverInstalled) {
  PublishEngine(true);
  MissTheEngine();
  const std::vector<DownloadEvent> events = Sync();
  ASSERT_FALSE(events.empty());
  const std::string all = AllTexts(events);
  EXPECT_EQ(events.back().state, Failed) << all;
  EXPECT_THAT(events.back().text, HasSubstr("engine 105.0 failed: the archive " + std::string(kAsset) +
                                            " does not match the sha256 checksum of its release"))
      << all;
  // Fetched once, checked, deleted: no unchecked second fetch, no
  // pr-downloader, no engine.
  EXPECT_EQ(Fetches(events, kAsset), 1u) << all;
  EXPECT_THAT(all, Not(HasSubstr("pr-downloader called: ")));
  EXPECT_FALSE(fs::exists(write_ / "engine" / kVersion));
  EXPECT_EQ(test::FolderEntries(settings_.working_directory / "downloads"), std::vector<std::string>{}) << all;
}

TEST_P(ContentTrust, AnEngineMatchingItsChecksumIsInstalled) {
  PublishEngine(false);
  MissTheEngine();
  const std::vector<DownloadEvent> events = Sync();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Complete) << AllTexts(events);
  EXPECT_TRUE(fs::exists(write_ / "engine" / kVersion / "spring")) << AllTexts(events);
  EXPECT_FALSE(InUnverifiedEngine(write_ / "engine" / kVersion / "spring"));
}

TEST_P(ContentTrust, AnEngineWithoutItsReleaseChecksumWaitsForThePlayersWord) {
  PublishArchive();
  MissTheEngine();
  const std::string url = server_.url() + kRelease + "/" + kVersion + "/" + kAsset;
  // The same archive on a mirror that is not the release host.
  fs::create_directory_symlink(site_.path(), site_.path() / "mirror");
  const std::string noChecksum = "the release host gave no checksum for it";
  const struct {
    const char* what;
    std::string metadata;  // empty: none (404)
    std::string mirror;    // empty: the release host
    std::string reason;
  } cases[] = {
      {"missing metadata", "", "", noChecksum},
      {"unparsable metadata", "{\"assets\": [", "", noChecksum},
      {"metadata nesting too deep", std::string(40, '[') + std::string(40, ']'), "", noChecksum},
      {"metadata over its cap", "{\"x\":\"" + std::string((16u << 20) + 16, 'x') + "\"}", "", noChecksum},
      {"an asset without a digest",
       R"({"assets":[{"name":")" + std::string(kAsset) + R"(","browser_download_url":")" + url + R"("}]})", "",
       noChecksum},
      {"another mirror", "", server_.url() + "/mirror" + kRelease,
       "it comes from a mirror that is not the release host, which gives no checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path metadata = site_.path() / "repos/beyond-all-reason/RecoilEngine/releases/tags" / kVersion;
    std::error_code ec;
    fs::remove(metadata, ec);
    if (!c.metadata.empty()) PublishMetadata(c.metadata);
    settings_.engine_mirror_url = c.mirror.empty() ? server_.url() + kRelease : c.mirror;
    DownloadManager manager;
    std::string message;
    manager.QueueMissingContent(battle_, settings_, message);
    ASSERT_TRUE(WaitIdle(manager, std::chrono::seconds(120))) << "the sync never ended";
    const std::vector<DownloadEvent> events = manager.DrainEvents();
    ASSERT_FALSE(events.empty());
    const std::string all = AllTexts(events);
    EXPECT_EQ(events.back().state, Failed) << all;
    EXPECT_TRUE(events.back().needsConfirmation) << all;
    EXPECT_EQ(events.back().itemName, kVersion);
    EXPECT_EQ(events.back().unverifiedReason, c.reason);
    EXPECT_THAT(events.back().text, HasSubstr("could not be verified")) << all;
    EXPECT_THAT(all, Not(HasSubstr("pr-downloader called: "))) << "pr-downloader is no way around the question";
    for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_FALSE(events[i].needsConfirmation) << events[i].text;
    EXPECT_FALSE(fs::exists(write_ / "engine" / kVersion)) << all;
    EXPECT_EQ(test::FolderEntries(settings_.working_directory / "downloads"), std::vector<std::string>{}) << all;
    EXPECT_EQ(manager.UnverifiedEngine(), kVersion);

    // Only the player's word installs it.
    bool queued = false;
    manager.QueueUnverifiedEngine(settings_, message, &queued);
    EXPECT_TRUE(queued) << message;
    ASSERT_TRUE(WaitIdle(manager, std::chrono::seconds(120))) << "the install never ended";
    const std::vector<DownloadEvent> install = manager.DrainEvents();
    ASSERT_FALSE(install.empty());
    EXPECT_EQ(install.back().state, Complete) << AllTexts(install);
    EXPECT_TRUE(fs::exists(write_ / "engine" / kVersion / "spring")) << AllTexts(install);
    // Remembered with the engine, for every later run.
    EXPECT_EQ(test::ReadFile(write_ / "engine" / kVersion / kUnverifiedEngineMark), c.reason);
    EXPECT_TRUE(InUnverifiedEngine(write_ / "engine" / kVersion / "spring"));
    EXPECT_EQ(manager.UnverifiedEngine(), "") << "a permission serves once";
    fs::remove_all(write_ / "engine", ec);
  }
}

// The disk fills while the engine unpacks: the verdict says so, and the
// archive is fetched once, not again from the mirror nor by pr-downloader.
TEST_P(ContentTrust, AFullDiskWhileUnpackingIsSaidAndNothingIsFetchedAgain) {
  PublishEngine(false);
  // 7-Zip lists as itself and unpacks as a full disk makes it.
  test::WriteFile(temp_.path() / "bin" / "7z",
                  "#!/bin/sh\nif [ \"$1\" = x ]; then\n"
                  "  echo 'ERROR: errno=28 : No space left on device : spring' >&2\n  exit 2\nfi\n"
                  "exec /usr/bin/7zr \"$@\"\n");
  ::chmod((temp_.path() / "bin" / "7z").c_str(), 0755);
  MissTheEngine();
  const std::vector<DownloadEvent> events = Sync();
  ASSERT_FALSE(events.empty());
  const std::string all = AllTexts(events);
  EXPECT_EQ(events.back().state, Failed) << all;
  EXPECT_THAT(events.back().text, HasSubstr("engine 105.0 failed: the archive " + std::string(kAsset) +
                                            " could not be unpacked: there is no space left on the disk to unpack it"))
      << all;
  EXPECT_EQ(Fetches(events, server_.url() + kRelease), 1u) << all;
  EXPECT_THAT(all, Not(HasSubstr("pr-downloader called: ")));
  EXPECT_FALSE(fs::exists(write_ / "engine" / kVersion));
  EXPECT_EQ(test::FolderEntries(settings_.working_directory / "downloads"), std::vector<std::string>{}) << all;
}

TEST_P(ContentTrust, AnyOtherJobTakesThePermissionBack) {
  PublishArchive();
  MissTheEngine();
  DownloadManager manager;
  std::string message;
  EXPECT_EQ(manager.QueueUnverifiedEngine(settings_, message), Failed) << "nothing waits yet";
  EXPECT_THAT(message, HasSubstr("no engine waits for confirmation"));
  manager.QueueMissingContent(battle_, settings_, message);
  ASSERT_TRUE(WaitIdle(manager, std::chrono::seconds(120)));
  ASSERT_EQ(manager.UnverifiedEngine(), kVersion) << AllTexts(manager.DrainEvents());
  manager.QueueMapDownload(settings_, "Missing.sd7", message);
  ASSERT_TRUE(WaitIdle(manager, std::chrono::seconds(120)));
  EXPECT_EQ(manager.UnverifiedEngine(), "");
  bool queued = true;
  EXPECT_EQ(manager.QueueUnverifiedEngine(settings_, message, &queued), Failed);
  EXPECT_FALSE(queued);
  EXPECT_FALSE(fs::exists(write_ / "engine" / kVersion));
}

TEST_P(ContentTrust, AStalledMirrorEndsAndFreesTheWorker) {
  settings_.download_stall_seconds = 2;
  test::WriteFile(site_.path() / "maps" / "Stall.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  settings_.map_mirror_url = server_.url() + "/stall/maps";
  const auto start = std::chrono::steady_clock::now();
  const std::vector<DownloadEvent> events = Batch({"Stall.sd7"});
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Failed);
  // A mirror that stalls after its first bytes is also under the speed
  // floor over the same 2 s: on a busy machine either rule may end it first.
  EXPECT_THAT(events.back().text, AnyOf(HasSubstr("failed: Stall.sd7: stalled: no data for 2 s"),
                                        HasSubstr("failed: Stall.sd7: too slow: less than 1 KiB/s for 2 s")))
      << AllTexts(events);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            test_time::ScaledSeconds(60));
  EXPECT_EQ(test::FolderEntries(write_ / "maps"), std::vector<std::string>{});
}

// A mirror that sends a byte now and then never stalls, yet would hold the
// only worker for hours: under the speed floor over the window it ends, is
// said to be too slow by every tool, and is not started again.
TEST_P(ContentTrust, AMirrorThatTricklesEndsAndFreesTheWorker) {
  settings_.download_stall_seconds = 2;
  test::WriteFile(site_.path() / "maps" / "Slow.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  // A server that names each request, started where python3 is found.
  std::optional<test::LoopbackHttpServer> counting;
  {
    test::ScopedEnv path;
    path.Set("PATH", "/usr/bin:/bin");
    counting.emplace(site_.path(), true);
  }
  settings_.map_mirror_url = counting->url() + "/trickle/maps";
  const std::vector<DownloadEvent> events = Batch({"Slow.sd7"});
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_THAT(events.back().text, HasSubstr("failed: Slow.sd7: too slow: less than 1 KiB/s for 2 s"))
      << AllTexts(events);
  EXPECT_EQ(counting->Requests(), std::vector<std::string>{"/trickle/maps/Slow.sd7"});
  EXPECT_EQ(test::FolderEntries(write_ / "maps"), std::vector<std::string>{});
  // The worker is free for the next job.
  settings_.map_mirror_url = server_.url() + "/maps";
  const std::vector<DownloadEvent> next = Batch({"Slow.sd7"});
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.back().state, Complete) << AllTexts(next);
}

TEST_P(ContentTrust, EachFailedMapIsNamedWithItsReasonAndEachArrivalToo) {
  test::WriteFile(site_.path() / "maps" / "Good.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  test::WriteFile(site_.path() / "maps" / "Junk.sd7", std::string(4096, 'j'));
  test::WriteFile(site_.path() / "maps" / "Half.sd7", test::ArchiveBytes(test::kSevenZipHead, 8192));
  const std::vector<DownloadEvent> events = Batch({"Missing.sd7", "Junk.sd7", "Good.sd7"});
  ASSERT_FALSE(events.empty());
  const std::string verdict = events.back().text;
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_THAT(verdict, HasSubstr("map download incomplete: 1/3 maps downloaded"));
  EXPECT_THAT(verdict, HasSubstr("\nfailed: Missing.sd7: HTTP 404 (not found)"));
  EXPECT_THAT(verdict, HasSubstr("\nfailed: Junk.sd7: not a map archive"));
  EXPECT_THAT(verdict, HasSubstr("\narrived: Good.sd7"));
  // Only the verdict is a failure event: the batch went on past each map.
  for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_NE(events[i].state, Failed) << events[i].text;

  settings_.map_mirror_url = server_.url() + "/truncated/maps";
  const std::vector<DownloadEvent> broken = Batch({"Half.sd7"});
  ASSERT_FALSE(broken.empty());
  // wget retries a broken transfer its own way; curl and the built-in
  // download say how much came.
  EXPECT_THAT(
      broken.back().text,
      HasSubstr(GetParam() == Tool::Wget ? "failed: Half.sd7: " : "failed: Half.sd7: received 4096 of 16384 bytes"))
      << AllTexts(broken);
}

TEST_P(ContentTrust, OneVerdictWhenTheEngineFailsWhileTheMapStillArrives) {
  test::WriteFile(site_.path() / "maps" / "Delta.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  settings_.engine_mirror_url = server_.url() + "/engines";  // nothing there
  battle_.engineLocal = false;
  battle_.engineVersion = "104.9";
  battle_.mapLocal = false;
  battle_.mapName = "Delta";
  battle_.missingContent = {"engine: 104.9", "map: Delta"};
  const std::vector<DownloadEvent> events = Sync();
  ASSERT_FALSE(events.empty());
  for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_NE(events[i].state, Failed) << events[i].text;
  EXPECT_EQ(events.back().state, Failed);
  EXPECT_THAT(events.back().text, HasSubstr("\nengine 104.9 failed: "));
  EXPECT_THAT(events.back().text, HasSubstr("\narrived: map Delta"));
  EXPECT_THAT(events.back().text, Not(HasSubstr("exit 22")));
  EXPECT_TRUE(events.back().rescan);
  EXPECT_TRUE(fs::exists(write_ / "maps" / "Delta.sd7"));
}

TEST_P(ContentTrust, AMapsFolderThatCannotBeWrittenIsNamed) {
  // The maps "folder" is a file: nothing can be written there, whoever runs.
  test::WriteFile(write_ / "maps", "not a folder");
  test::WriteFile(site_.path() / "maps" / "Delta.sd7", test::ArchiveBytes(test::kSevenZipHead, 4096));
  battle_.mapLocal = false;
  battle_.mapName = "Delta";
  battle_.missingContent = {"map: Delta"};
  const std::vector<DownloadEvent> events = Sync();
  ASSERT_FALSE(events.empty());
  EXPECT_THAT(events.back().text,
              HasSubstr("\nmap Delta failed: cannot write to the folder " + (write_ / "maps").string()))
      << AllTexts(events);
}

INSTANTIATE_TEST_SUITE_P(Tools, ContentTrust, ::testing::Values(Tool::Curl, Tool::Wget, Tool::Builtin),
                         [](const testing::TestParamInfo<Tool>& tool) { return ToolName(tool.param); });

}  // namespace
