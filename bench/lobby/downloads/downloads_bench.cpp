// Download speeds and costs on loopback: the built-in download against curl
// for one large file, parsing a large mirror listing, and a batch of small
// map downloads through the download manager.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lobby/downloads/builtin_download.h"
#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/download_manager.h"
#include "lobby/downloads/map_mirror.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

// Serves generated files from a loopback HTTP server and times several ways of fetching them, plus
// the parsing of a listing page held in memory. The three large-file benchmarks share one static
// site, built by whichever runs first and before its timed loop. The batch benchmark makes its own
// small site and switches between curl and the built-in download by changing the settings and the
// process's PATH. The size is a whole number of 1 MiB blocks, as the writing loops assume.
constexpr size_t kLargeFileBytes = 200u << 20;

// The members are initialised in the order of their declaration, so site must stay above server,
// which takes its path. They are destroyed in reverse, which ends the server before its folder.
// Downloads go to target, apart from the served files.
struct LargeFileSite {
  LargeFileSite() {
    std::ofstream out(site.path() / "engine.zip", std::ios::binary);
    std::string block(1 << 20, '\0');
    // Only the low byte is kept, so the pattern repeats every 256 bytes.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (size_t i = 0; i < kLargeFileBytes / block.size(); ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Closing flushes the buffered tail, so the whole file is on disk before a request can come.
    out.close();
    // The same bytes under a map archive's name with its signature, for the
    // map download's runner.
    std::string bytes = "7z\xBC\xAF\x27\x1C";
    std::ofstream map(site.path() / "engine.7z", std::ios::binary);
    // The signature comes on top of the 200 blocks, which makes this file 6 bytes longer than
    // engine.zip.
    map.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    for (size_t i = 0; i < kLargeFileBytes / block.size(); ++i)
      map.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  test::TempDir site;
  test::TempDir target;
  test::LoopbackHttpServer server{site.path()};
};

LargeFileSite& Large() {
  static LargeFileSite site;
  return site;
}

void BM_BuiltinDownload200MB(benchmark::State& state) {
  LargeFileSite& site = Large();
  for (auto _ : state) {
    std::vector<std::string> log;
    const fs::path target = site.target.path() / "builtin.zip";
    if (!DownloadFileBuiltin(
            site.server.url() + "/engine.zip", target, log, [](int) {}, kEngineArchiveLimit))
      state.SkipWithError("failed");
    // The removal falls inside the timed loop, here as in the two curl benchmarks, so the figures
    // stay comparable.
    fs::remove(target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFileBytes));
}
// Wall time is what counts for a transfer: this thread's CPU time would leave out the waiting and,
// with curl, the child process's work.
BENCHMARK(BM_BuiltinDownload200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Curl200MB(benchmark::State& state) {
  LargeFileSite& site = Large();
  for (auto _ : state) {
    const fs::path target = site.target.path() / "curl.zip";
    // With -f curl exits non-zero on an HTTP error instead of saving the error page, so a failed
    // request shows in the status.
    if (RunCommandCapture({"/usr/bin/curl", "-fsS", "-o", target.string(), site.server.url() + "/engine.zip"}, {})
            .status != 0)
      state.SkipWithError("failed");
    fs::remove(target);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFileBytes));
}
BENCHMARK(BM_Curl200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The map download's curl runner (progress read as it comes, stall watch on
// the file), on the same file: its figure beside BM_Curl200MB is the runner's
// cost over a bare `curl -o`.
void BM_CurlRunner200MB(benchmark::State& state) {
  LargeFileSite& site = Large();
  for (auto _ : state) {
    std::vector<std::string> log;
    int updates = 0;
    if (!FetchMapFile(site.server.url(), {site.target.path()}, "engine.7z", "engine", "/usr/bin/curl", "", log,
                      [&](const DownloadEvent&) { ++updates; }))
      state.SkipWithError("failed");
    benchmark::DoNotOptimize(updates);
    // Each iteration starts without the file of the one before.
    fs::remove(site.target.path() / "engine.7z");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFileBytes));
}
BENCHMARK(BM_CurlRunner200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// About 3 MB: 20,000 rows of an Apache-style listing.
std::string MirrorListing() {
  std::string page = "<html><head><title>Index of /maps</title></head><body><table>\n";
  for (int i = 0; i < 20000; ++i) {
    // Two rows in three get a plain name such as Some_Map_Name_1_v1.2.sd7. The others, such as row
    // 0, mix a raw space with an escaped one, so the parser meets both forms.
    const std::string name = "Some_Map_Name_" + std::to_string(i) + (i % 3 ? "_v1.2.sd7" : " Remake%20v2.sdz");
    page += "<tr><td><a href=\"" + name + "\">" + name + "</a></td><td>2023-01-21 12:00</td><td>12M</td></tr>\n";
  }
  return page + "</table></body></html>\n";
}

void BM_ExtractArchiveLinks20000(benchmark::State& state) {
  const std::string page = MirrorListing();
  size_t links = 0;
  for (auto _ : state) {
    links = ExtractArchiveLinks(page).size();
    benchmark::DoNotOptimize(links);
  }
  state.counters["links"] = static_cast<double>(links);
  state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ExtractArchiveLinks20000)->Unit(benchmark::kMillisecond);

void BM_MapBatch100(benchmark::State& state) {
  test::TempDir site;
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    names.push_back("Map " + std::to_string(i) + ".sdz");
    // Each file is 4,100 bytes, so the cost per map weighs more than the transfer.
    test::WriteFile(site.path() / "maps" / names.back(), "PK\x03\x04" + std::string(4096, 'm'));
  }
  test::LoopbackHttpServer server(site.path());
  for (auto _ : state) {
    // A new folder for each iteration means that no map is there from the batch before. Making it
    // is part of the measured time.
    test::TempDir install;
    Settings settings;
    settings.content_paths = {install.path()};
    settings.map_mirror_url = server.url() + "/maps";
    settings.curl_executable = "/usr/bin/curl";
    // Without a PATH neither curl nor wget is found: the built-in download.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The path is copied above because setenv may invalidate the pointer that getenv returned.
    // PATH stays empty until the batch has ended, and an unset PATH comes back as an empty one.
    if (!state.range(0)) {
      ::setenv("PATH", "", 1);
      settings.curl_executable.clear();
    }
    DownloadManager manager;
    std::string message;
    // The call returns while the batch may still be running, so the loop below polls the state.
    // Its 2 ms sleep is also how much later than the real end a batch can be seen to finish, or a
    // little more.
    manager.QueueMapDownloads(settings, names, message);
    while (manager.State() == Running) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (manager.State() != Complete) state.SkipWithError("batch failed");
    manager.DrainEvents();
    ::setenv("PATH", path.c_str(), 1);
  }
  // One item is one map, so the reported rate is maps per second.
  state.SetItemsProcessed(state.iterations() * 100);
}
// 1: each map with curl; 0: with the built-in download.
BENCHMARK(BM_MapBatch100)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
