// The battle map preview on real maps from the fixture script: size 2
// (128 squares, a 1024-texel texture), size 4 (256 squares, 2048 texels) and
// size 8 (512 squares, 4096 texels).
// Reported per size:
//   RequestToReady      wall time from the first request to an installed
//                       preview (cold cache: extraction included), frames
//                       polled every millisecond as the main loop would;
//   RequestToReadyWarm  the same with the archive already extracted;
//   Prepare             the worker's preparation alone: with nothing cached,
//                       with the archive unpacked, and with the archive
//                       unpacked and its preview kept;
//   Install             how long installing (mesh and texture uploads and
//                       mipmaps) holds the main thread, with glFinish;
//   InstallSlices       the same as the main loop does it, a slice of the
//                       frame budget per frame: the longest slice (the
//                       frame's share, with glFinish), the longest of those
//                       that allocate no store, the thread CPU time of both
//                       (run with LP_NUM_THREADS=0 for a figure a busy
//                       machine does not inflate), the slices taken and
//                       their sum (the whole install's main-thread time);
//                       the second argument: 0 everything on the main
//                       thread, 1 as the program installs (the uploads by
//                       the preview's thread of its own, the slices between
//                       a millisecond apart);
//   Appearing           the frames of the main loop from the request until
//                       the preview has been drawn three times (each frame:
//                       the request, the main-thread callbacks, the draw
//                       into a 640x480 box, glFinish; the archive already
//                       extracted): the longest frame's wall and thread CPU
//                       time. The driver compiles its blit and drawing
//                       programs at their first use in a process: run one
//                       case alone (--benchmark_filter='Appearing/16/0$')
//                       for the figure of a preview's first show. The second
//                       argument: 0 a new preview each show, 1 every show
//                       after the first is a switch from another map of
//                       that size (the same preview; the longest frame of
//                       those);
//                       apart, the longest frame that allocated no store
//                       (where the driver's first compiles show), and the
//                       longest thread CPU time of a frame that draws the
//                       preview and of one that does not;
//   PreparePeakMemory   how far one preparation (extraction, map, mesh and
//                       texture) raises the peak resident memory (also for
//                       size 16: 1024 squares, 4096 texels);
//   HugeMapPreparePeakMemory  the same for a 16383x16383-sample map
//                       read from its folder;
//   Draw                one frame's preview of the size-2 map in a window of
//                       1600x900, in a box of the given width (3:4 high),
//                       with glFinish: wall and thread CPU time per frame.
// Needs a display: run it under xvfb-run.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/core/job_system.h"
#include "lobby/mappreview/files/map_preview_kept.h"
#include "lobby/mappreview/map_preview.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

test::GLTestWindow& Window() {
  static test::GLTestWindow window(1600, 900);
  return window;
}

std::vector<MapRecord> Maps(int size) {
  MapRecord record;
  record.name = "Map" + std::to_string(size);
  record.file_name = record.name + ".sdz";
  record.path = test::FixtureMap(size, ".sdz");
  return {record};
}

BattleInfo Battle(int size) {
  BattleInfo battle;
  battle.id = 1;
  battle.mapName = "Map" + std::to_string(size);
  return battle;
}

// The calling thread's CPU time: with LP_NUM_THREADS=0 the software
// rasteriser works in it too, so a busy machine does not inflate the figure.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A battle on the map of the given size, a running job system and a cache
// folder of its own.
struct PreviewScene {
  explicit PreviewScene(int size) : maps(Maps(size)), battle(Battle(size)) {
    Window();
    jobs.Start(JobSystem::DefaultWorkerCount());
    options.cacheRoot = cache.path().string();
  }
  ~PreviewScene() { jobs.Stop(false); }
  PreviewScene(const PreviewScene&) = delete;
  PreviewScene& operator=(const PreviewScene&) = delete;
  const std::vector<MapRecord> maps;
  const BattleInfo battle;
  JobSystem jobs;
  test::TempDir cache;
  MapArchiveOptions options;
};

void Ready(benchmark::State& state, bool warm) {
  PreviewScene scene(static_cast<int>(state.range(0)));
  const auto& maps = scene.maps;
  const BattleInfo& battle = scene.battle;
  JobSystem& jobs = scene.jobs;
  test::TempDir& cache = scene.cache;
  const MapArchiveOptions& options = scene.options;
  for (auto _ : state) {
    if (!warm) {
      state.PauseTiming();
      fs::remove_all(cache.path() / "");
      fs::create_directories(cache.path());
      state.ResumeTiming();
    }
    MapPreview preview([](const std::string&) {}, options);
    while (!preview.Ensure(battle, maps, &jobs)) {
      if (!preview.IsPending()) {
        state.SkipWithError(preview.Status().c_str());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      jobs.RunMainThreadCallbacks(0);
    }
  }
}

void RequestToReady(benchmark::State& state) { Ready(state, false); }

// The worker's preparation alone, by what the cache holds: nothing (0), the
// unpacked archive only (1: what a second showing found before previews
// were kept), or the unpacked archive and the kept preview (2).
void Prepare(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int cached = static_cast<int>(state.range(1));
  const std::string archive = test::FixtureMap(size, ".sdz");
  test::TempDir cache;
  MapArchiveOptions options;
  options.cacheRoot = cache.path().string();
  const std::string kept = KeptMapPreviewPath(MapArchiveCacheFolder(archive, options));
  if (!PrepareMapPreview(archive, options).error.empty()) state.SkipWithError("preparation failed");
  for (auto _ : state) {
    state.PauseTiming();
    if (cached == 0) {
      fs::remove_all(cache.path() / "");
      fs::create_directories(cache.path());
    } else if (cached == 1) {
      fs::remove(kept);
    }
    state.ResumeTiming();
    const MapPreviewData data = PrepareMapPreview(archive, options);
    if (!data.error.empty() || data.kept != (cached == 2)) state.SkipWithError("unexpected preparation");
  }
}

void Appearing(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  PreviewScene scene(size);
  // Two maps of the size under other names (the same terrain from two
  // archives) to switch between.
  std::vector<MapRecord> maps = scene.maps;
  maps.push_back(maps[0]);
  maps[0].name = "Alpha";
  maps[1].name = "Bravo";
  maps[1].path = test::FixtureMap(size, ".sd7");
  BattleInfo battles[2] = {scene.battle, scene.battle};
  battles[0].mapName = "Alpha";
  battles[1].mapName = "Bravo";
  JobSystem& jobs = scene.jobs;
  const MapArchiveOptions& options = scene.options;
  for (const MapRecord& map : maps) {
    std::string archiveSmf, error;
    if (!ExtractMapArchive(map.path.string(), archiveSmf, error, options)) state.SkipWithError(error.c_str());
  }
  const PreviewRect rect{-0.8, 0.8, -0.8 + 2.0 * 640 / 1600, 0.8 - 2.0 * 480 / 900};
  MapPreview switching([](const std::string&) {}, options);
  double longestMs = 0.0;
  double longestCpuMs = 0.0;
  double longestStorelessMs = 0.0;
  double longestStorelessCpuMs = 0.0;
  double longestDrawCpuMs = 0.0;     // frames that draw the preview
  double longestInstallCpuMs = 0.0;  // the others
  int frames = 0;
  int shows = 0;
  for (auto _ : state) {
    MapPreview fresh([](const std::string&) {}, options);
    MapPreview& preview = mode == 1 ? switching : fresh;
    const BattleInfo& battle = battles[mode == 1 ? shows % 2 : 0];
    const bool measured = mode != 1 || shows > 0;
    for (int drawn = 0; drawn < 3;) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      jobs.RunMainThreadCallbacks(0);
      const bool installing = preview.Viewer().Installing();
      bool storing = false;
      const bool drawing = preview.Ensure(battle, maps, &jobs);
      if (drawing) {
        storing = installing && preview.Viewer().LastSlice().stored > 0;
        preview.Draw(rect, 1600, 900, battle, {}, 0, false);
        ++drawn;
      } else if (!preview.IsPending()) {
        state.SkipWithError(preview.Status().c_str());
        break;
      }
      preview.EndFrame();
      glFinish();
      storing = storing || (installing && preview.Viewer().LastSlice().stored > 0);
      if (measured) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpuMs = ThreadCpuMs() - cpuStart;
        longestMs = std::max(longestMs, ms);
        longestCpuMs = std::max(longestCpuMs, cpuMs);
        if (!storing) {
          longestStorelessMs = std::max(longestStorelessMs, ms);
          longestStorelessCpuMs = std::max(longestStorelessCpuMs, cpuMs);
        }
        double& longestOfKind = drawing ? longestDrawCpuMs : longestInstallCpuMs;
        longestOfKind = std::max(longestOfKind, cpuMs);
        ++frames;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++shows;
  }
  const int measuredShows = mode == 1 ? shows - 1 : shows;
  state.counters["longest_frame_ms"] = longestMs;
  state.counters["longest_frame_cpu_ms"] = longestCpuMs;
  state.counters["frames"] = measuredShows > 0 ? static_cast<double>(frames) / measuredShows : 0.0;
  state.counters["longest_storeless_frame_ms"] = longestStorelessMs;
  state.counters["longest_storeless_frame_cpu_ms"] = longestStorelessCpuMs;
  state.counters["longest_draw_frame_cpu_ms"] = longestDrawCpuMs;
  state.counters["longest_install_frame_cpu_ms"] = longestInstallCpuMs;
}
void RequestToReadyWarm(benchmark::State& state) { Ready(state, true); }

void Install(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Window();
  const MapPreviewData prepared = LoadMapPreviewData(test::FixtureMap(size, ".smf"), true);
  MapViewer viewer;
  for (auto _ : state) {
    state.PauseTiming();
    MapPreviewData data = prepared;
    state.ResumeTiming();
    if (!viewer.Install(std::move(data))) state.SkipWithError(viewer.error.c_str());
    glFinish();
    state.PauseTiming();
    viewer.Reset();
    state.ResumeTiming();
  }
  state.counters["texture_side"] = prepared.textureWidth;
}

void InstallSlices(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const bool asTheProgram = state.range(1) != 0;
  Window();
  const MapPreviewData prepared = LoadMapPreviewData(test::FixtureMap(size, ".smf"), true);
  MapViewer viewer;
  viewer.offMainThread = asTheProgram;
  double longestMs = 0.0;
  double longestStoreMs = 0.0;
  double longestCpuMs = 0.0;
  double longestAnyCpuMs = 0.0;
  double totalMs = 0.0;
  int slices = 0;
  int installs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MapPreviewData data = prepared;
    state.ResumeTiming();
    viewer.BeginInstall(std::move(data));
    for (bool done = false; !done;) {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      done = viewer.ContinueInstall(MapPreview::kInstallSlice);
      glFinish();
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      const double cpuMs = ThreadCpuMs() - cpuStart;
      longestAnyCpuMs = std::max(longestAnyCpuMs, cpuMs);
      if (!viewer.LastSlice().stored) longestCpuMs = std::max(longestCpuMs, cpuMs);
      (viewer.LastSlice().stored ? longestStoreMs : longestMs) =
          std::max(viewer.LastSlice().stored ? longestStoreMs : longestMs, ms);
      totalMs += ms;
      ++slices;
      if (asTheProgram && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ++installs;
    if (!viewer.InstallSucceeded()) state.SkipWithError(viewer.error.c_str());
    state.PauseTiming();
    viewer.Reset();
    state.ResumeTiming();
  }
  // A store (buffer or texture) is allocated in one call, which the driver
  // clears: those slices apart from the ones that fill and filter.
  state.counters["longest_slice_ms"] = std::max(longestMs, longestStoreMs);
  state.counters["longest_fill_slice_ms"] = longestMs;
  state.counters["longest_store_slice_ms"] = longestStoreMs;
  state.counters["longest_fill_slice_cpu_ms"] = longestCpuMs;
  state.counters["longest_slice_cpu_ms"] = longestAnyCpuMs;
  state.counters["slices"] = installs ? static_cast<double>(slices) / installs : 0.0;
  state.counters["install_ms"] = installs ? totalMs / installs : 0.0;
  state.counters["texture_side"] = prepared.textureWidth;
}

// A /proc/self/status field in KiB.
long StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// The growth of the peak resident memory while one preparation of
// `archive` runs, in MiB, measured in a child process whose peak is first
// reset to its current size (clear_refs 5), so nothing this process did
// before counts.
double PreparePeakMiB(const std::string& archive) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = StatusKiB("VmRSS:");
    test::TempDir cache;
    MapArchiveOptions options;
    options.cacheRoot = cache.path().string();
    const MapPreviewData data = PrepareMapPreview(archive, options);
    const long grown = data.error.empty() ? StatusKiB("VmHWM:") - start : -1;
    if (::write(fds[1], &grown, sizeof grown) != sizeof grown) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);
  long grown = -1;
  if (::read(fds[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return grown < 0 ? -1 : static_cast<double>(grown) / 1024.0;
}

void PreparePeakMemory(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string archive = test::FixtureMap(size, ".sdz");  // made before the fork
  double peak = 0;
  for (auto _ : state) peak = PreparePeakMiB(archive);
  if (peak < 0) state.SkipWithError("preparation failed");
  state.counters["peak_MiB"] = peak;
}

// A map folder holding the largest map the reader takes: 16383 x 16383
// height samples (about 512 MiB), no minimap and no tiles. Written a row at a
// time.
std::string HugeMapFolder(const fs::path& folder) {
  constexpr int32_t kSamples = 16383;
  fs::create_directories(folder / "maps");
  std::ofstream out(folder / "maps" / "huge.smf", std::ios::binary);
  char header[84] = "spring map file";
  const int32_t fields[] = {1, 0, kSamples - 1, kSamples - 1, 8, 8, 32};
  std::memcpy(header + 16, fields, sizeof fields);
  const float range[2] = {-50.0f, 250.0f};
  std::memcpy(header + 44, range, sizeof range);
  const int32_t heightOffset = sizeof header;
  std::memcpy(header + 52, &heightOffset, 4);
  out.write(header, sizeof header);
  std::vector<uint16_t> row(kSamples);
  for (int j = 0; j < kSamples; ++j) {
    for (int i = 0; i < kSamples; ++i) row[static_cast<size_t>(i)] = static_cast<uint16_t>((i * 3 + j * 5) & 0xffff);
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * 2));
  }
  return folder.string();
}

// The same for the largest map, read from its folder (no extraction).
void HugeMapPreparePeakMemory(benchmark::State& state) {
  test::TempDir temp;
  const std::string folder = HugeMapFolder(temp.path() / "huge");
  double peak = 0;
  for (auto _ : state) peak = PreparePeakMiB(folder);
  if (peak < 0) state.SkipWithError("preparation failed");
  state.counters["peak_MiB"] = peak;
}

void Draw(benchmark::State& state) {
  Window();
  const int boxWidth = static_cast<int>(state.range(0));
  const int boxHeight = boxWidth * 3 / 4;
  MapViewer viewer;
  if (!viewer.Install(LoadMapPreviewData(test::FixtureMap(2, ".smf"), true))) state.SkipWithError(viewer.error.c_str());
  MapPreviewCamera camera;
  FitMapCamera(camera, viewer);
  const PreviewRect rect{0.2, 0.8, 0.2 + 2.0 * boxWidth / 1600, 0.8 - 2.0 * boxHeight / 900};
  double cpuMs = 0.0;
  int frames = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadCpuMs();
    DrawMapPreview(viewer, camera, rect, 1600, 900, {}, false);
    glFinish();
    cpuMs += ThreadCpuMs() - cpuStart;
    ++frames;
  }
  state.counters["thread_cpu_ms"] = frames ? cpuMs / frames : 0.0;
  state.counters["box_pixels"] = boxWidth * boxHeight;
}

BENCHMARK(Appearing)->ArgsProduct({{8, 16}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PreparePeakMemory)->Arg(2)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(HugeMapPreparePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Prepare)
    ->ArgsProduct({{2, 8, 16}, {0, 1, 2}})
    ->ArgNames({"size", "cached"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(RequestToReady)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(RequestToReadyWarm)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Install)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(InstallSlices)
    ->ArgsProduct({{2, 4, 8, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(Draw)->Arg(320)->Arg(480)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
