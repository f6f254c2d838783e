// Loading the engine's unitsync library (Debian's /usr/lib/spring) the way
// the side lists do: EnsureUnitsyncLoaded cold (search, load, Init; the first
// call of the process reported apart) and warm
// (already loaded), and the library search alone, once for a data folder
// laid out like an engine download and once for the configured engine
// /usr/games/spring, where the candidate folders include /usr itself.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "lobby/content/content_records.h"
#include "lobby/content/unitsync_library.h"
#include "lobby/session/settings.h"
// The library keeps one buffer it never frees: not this program's leak.
#include "tests/support/unitsync_leaks.h"

namespace {

namespace fs = std::filesystem;

// HOME, SPRING_DATADIR and SPRING_WRITEDIR in a fresh folder holding
// engine/106.0/{spring,libunitsync.so} as links to the installed engine.
struct EngineDataFolder {
  fs::path root;
  palvestrine::Settings settings;
  palvestrine::LocalContentDatabase db;

  EngineDataFolder() {
    // The library's record is made first, so that it is destroyed after
    // this folder (statics go in the reverse order of their making): the
    // destructor below unloads through it.
    palvestrine::UnitsyncLibrary::Instance();
    std::string pattern = (fs::temp_directory_path() / "marvolund-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    const fs::path engine = root / "engine" / "106.0";
    fs::create_directories(engine);
    fs::create_directories(root / "home");
    fs::create_directories(root / "write");
    fs::create_symlink("/usr/games/spring-headless", engine / "spring");
    fs::create_symlink("/usr/lib/spring/libunitsync.so", engine / "libunitsync.so");
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("SPRING_DATADIR", root.c_str(), 1);
    ::setenv("SPRING_WRITEDIR", (root / "write").c_str(), 1);
    settings.content_paths = {root};
    db.data_dirs = {root};
    db.engines = {palvestrine::EngineRecord{"106.0", engine / "spring", palvestrine::EnginePlatformLinux}};
  }
  ~EngineDataFolder() {
    palvestrine::UnloadUnitsyncLibrary();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

EngineDataFolder& Folder() {
  static EngineDataFolder folder;
  return folder;
}

// The first load of the process also maps the library and lets Init build
// the engine's archive cache in the fresh write folder; it is reported as the
// counter first_call_ms. Later iterations unload and load again.
void BM_EnsureUnitsyncLoaded_Cold(benchmark::State& state) {
  EngineDataFolder& f = Folder();
  static double firstCallMs = [&] {
    const auto start = std::chrono::steady_clock::now();
    palvestrine::EnsureUnitsyncLoaded(f.settings, f.db);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }();
  state.counters["first_call_ms"] = firstCallMs;
  for (auto _ : state) {
    state.PauseTiming();
    palvestrine::UnloadUnitsyncLibrary();
    state.ResumeTiming();
    if (!palvestrine::EnsureUnitsyncLoaded(f.settings, f.db)) state.SkipWithError("library not loaded");
  }
}
BENCHMARK(BM_EnsureUnitsyncLoaded_Cold)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_EnsureUnitsyncLoaded_Warm(benchmark::State& state) {
  EngineDataFolder& f = Folder();
  if (!palvestrine::EnsureUnitsyncLoaded(f.settings, f.db)) state.SkipWithError("library not loaded");
  for (auto _ : state) benchmark::DoNotOptimize(palvestrine::EnsureUnitsyncLoaded(f.settings, f.db));
}
BENCHMARK(BM_EnsureUnitsyncLoaded_Warm)->Unit(benchmark::kMicrosecond);

// The search alone: what every warm call would cost if it searched again.
void BM_UnitsyncSearch_DataFolder(benchmark::State& state) {
  EngineDataFolder& f = Folder();
  const auto folders = palvestrine::UnitsyncSearchFolders(f.settings, f.db);
  for (auto _ : state) benchmark::DoNotOptimize(palvestrine::FindUnitsyncLibrary(folders));
}
BENCHMARK(BM_UnitsyncSearch_DataFolder)->Unit(benchmark::kMicrosecond);

// The configured engine is Debian's /usr/games/spring: the candidates are
// /usr/games, /usr/games/lib, /usr and /usr/lib, and the library is only
// reached by walking /usr.
void BM_UnitsyncSearch_SystemEngine(benchmark::State& state) {
  Folder();
  palvestrine::Settings settings;
  settings.engine_executable = "/usr/games/spring";
  const auto folders = palvestrine::UnitsyncSearchFolders(settings, palvestrine::LocalContentDatabase{});
  for (auto _ : state) {
    const fs::path found = palvestrine::FindUnitsyncLibrary(folders);
    if (found.filename() != "libunitsync.so") state.SkipWithError("library not found");
  }
}
BENCHMARK(BM_UnitsyncSearch_SystemEngine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
