// The local content scan over a generated data folder of 100 map archives of
// 20 MB and 1,000 small ones, against reading the same bytes with cat.
// Reported: scan seconds, the scan's checksum throughput, cat's throughput and
// their ratio (cat / scan), all measured in the same run on warm caches.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lobby/content/content_scanner.h"

// Writes a temporary folder of generated archives once, then in each iteration times cat reading
// them all and, right after it, the scanner going over the same folder. The scan's time alone
// becomes the benchmark's own figure, while cat's goes into the counters beside it. The folder is
// a function-local static, so it is removed when the process exits normally.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct DataFolder {
  fs::path root;
  std::vector<std::string> files;
  double bytes = 0;

  // The fixed seed gives every run the same bytes to scan: about 2.15 GB in all, of which the
  // small files make up some 53 MB.
  DataFolder() {
    std::string pattern = (fs::temp_directory_path() / "marvolund-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name only after this
    // call.
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    fs::create_directories(root / "maps");
    std::mt19937_64 rng(42);
    std::string block(1 << 20, '\0');
    for (char& c : block) c = static_cast<char>(rng());
    auto write = [&](const fs::path& path, std::size_t size) {
      std::string head = "PK";
      std::ofstream out(path, std::ios::binary);
      out.write(head.data(), 2);
      // The two signature bytes count towards size, which must be at least 2 or this unsigned
      // subtraction wraps. A 20 MiB file takes 19 whole blocks and a last one of 1,048,574 bytes.
      std::size_t left = size - 2;
      while (left > 0) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
      }
      files.push_back(path.string());
      bytes += static_cast<double>(size);
    };
    for (int i = 0; i < 100; ++i) write(root / "maps" / ("Big_" + std::to_string(i) + ".sdz"), 20u << 20);
    for (int i = 0; i < 1000; ++i) write(root / "maps" / ("Small_" + std::to_string(i) + ".sdz"), 4096 + i * 97);
  }
  ~DataFolder() {
    // With an error_code, a file system failure is not thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

DataFolder& Folder() {
  static DataFolder folder;
  return folder;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// cat over every archive, output to /dev/null.
double CatSeconds(const std::vector<std::string>& files) {
  std::vector<char*> argv = {const_cast<char*>("/bin/cat")};
  // argv borrows the strings' buffers, so files must stay unchanged until the child is spawned.
  for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // The measured time includes starting the process and waiting for its exit.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(std::chrono::steady_clock::now() - start);
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

void BM_ScanVersusCat(benchmark::State& state) {
  DataFolder& folder = Folder();
  const palvestrine::LocalContentScanner scanner;
  CatSeconds(folder.files);  // warm the page cache
  double scanTotal = 0, catTotal = 0;
  for (auto _ : state) {
    const double cat = CatSeconds(folder.files);
    const auto start = std::chrono::steady_clock::now();
    palvestrine::LocalContentDatabase db = scanner.ScanFolders({folder.root});
    const double scan = Seconds(std::chrono::steady_clock::now() - start);
    if (db.maps.size() != 1100) state.SkipWithError("scan missed maps");
    benchmark::DoNotOptimize(db);
    // UseManualTime takes the iteration's time from here, which keeps the cat run out of it.
    state.SetIterationTime(scan);
    scanTotal += scan;
    catTotal += cat;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["scan_s"] = scanTotal / n;
  state.counters["cat_s"] = catTotal / n;
  state.counters["scan_MBps"] = folder.bytes / (scanTotal / n) / 1e6;
  state.counters["cat_MBps"] = folder.bytes / (catTotal / n) / 1e6;
  // Both read the same bytes, so the throughput ratio is the inverse ratio of the times: a 2 s
  // scan against a 1 s cat gives 2.
  state.counters["cat_over_scan"] = scanTotal / catTotal;
  state.SetBytesProcessed(static_cast<int64_t>(folder.bytes * n));
}
BENCHMARK(BM_ScanVersusCat)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
