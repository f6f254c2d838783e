// The heap of the real program over hundreds of map preview changes
// (bench/app/preview_switch_app.h: switches between maps of two sizes, joins
// among them, some while the preview is under way), on a GLX context and on
// an EGL one (SDL_VIDEO_X11_FORCE_EGL=1) side by side, each run in a process
// of its own, beside the floor: a bare SDL2 + GL clear-and-swap loop at the
// program's size in the same kind of context, for PREVIEW_HEAP_FLOOR_FRAMES
// frames (default 3,000) at rate 120. Every 50 changes (and after the first
// and the last) it prints, per context:
//   heap_MiB    the size of the process's brk heap ([heap]), where the main
//               thread's blocks below malloc's threshold for pages of their
//               own live, the GL driver's texture stores among them;
//   heap_rss    its resident part;
//   malloc_MiB  what malloc hands out in all (every thread's arenas, and
//               blocks with pages of their own).
// Counters: each context's heap after the last change, the EGL heap over the
// GLX one (`egl_over_glx`), the heap each change added over the second half
// of the run (`*_KiB_per_change`: 0 once it levels off) and the floor's heap
// after its frames. The argument: 1, the preview's pictures and uploads made
// by its thread of its own, as the program ships; 0, everything made on the
// main thread (as where the driver gives that thread no context).
// PREVIEW_HEAP_CHANGES sets the changes (default 300). Children's output goes
// to a log folder named at the end.
//
// Needs an X11 display and the fixture scripts of tests/fixtures (the source
// tree named in MARVOLUND_SOURCE_DIR), from the source tree:
//   MARVOLUND_SOURCE_DIR=$PWD xvfb-run -a -s "-noreset -screen 0 1920x1080x24"
//     build/bench/bench/preview_heap_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/app/preview_switch_app.h"
#include "bench/support/child_run.h"
#include "bench/support/failing_main.h"
#include "bench/support/floor_loop.h"
#include "bench/support/load_average.h"
#include "bench/support/resident_set.h"
#include "framework/core/core_sdl.h"
#include "framework/core/environment.h"
#include "platform/gl_present.h"
#include "tests/lobby/mappreview/fixture_maps.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 900;
constexpr double kRate = 120.0;
constexpr int kSampleEvery = 50;
constexpr const char* kRunVariable = "MARVOLUND_HEAP_RUN";
constexpr const char* kMapsVariable = "MARVOLUND_HEAP_MAPS";

int EnvironmentInt(const char* name, int fallback) {
  const int value = std::atoi(EnvironmentValueOr(name, "").c_str());
  return value > 0 ? value : fallback;
}

void ReportHeap(const std::string& at) {
  const bench::HeapFigures heap = bench::ReadHeap();
  char line[160];
  std::snprintf(line, sizeof line, "sample %s %.2f %.2f %.2f", at.c_str(), heap.sizeMiB, heap.residentMiB,
                heap.mallocedMiB);
  bench::ReportToParent(line);
}

void ReportWindowSystem() {
  bench::ReportToParent(std::string("system ") + platform::GlWindowSystemName(platform::CurrentGlWindowSystem()));
}

// In the child: the program through `changes` preview changes.
int RunProgramChild(int changes, bool previewThread, const fs::path& maps) {
  bench::preview_switch::Options options;
  options.previewThread = previewThread;
  options.onStep = [changes](int step, PalvestrineWindow&) {
    if (step == 0) ReportWindowSystem();
    if (step == 0 || (step + 1) % kSampleEvery == 0 || step + 1 == changes) ReportHeap(std::to_string(step + 1));
  };
  return bench::preview_switch::RunSteps(0, changes, maps, std::move(options));
}

// In the child: the floor's frames, its heap read after them.
int RunFloorChild(int frames) {
  std::string error;
  const double ms = bench::FloorCpuPerFrameMs(kWidth, kHeight, kRate, error, CoreSDL::kDepthBits, CoreSDL::kStencilBits,
                                              frames, nullptr, nullptr, [] {
                                                ReportWindowSystem();
                                                ReportHeap("floor");
                                              });
  if (ms < 0) std::fprintf(stderr, "%s\n", error.c_str());
  return ms < 0 ? 2 : 0;
}

// One child's figures: its window system and the heap by sample.
struct ChildFigures {
  std::string system;
  std::map<int, bench::HeapFigures> samples;  // by changes made; -1: the floor
  bool ok = false;
};

ChildFigures RunHeapChild(const std::string& run, bool egl, const fs::path& maps, const fs::path& log) {
  ChildFigures figures;
  const std::vector<std::string> env = {std::string(kRunVariable) + "=" + run,
                                        std::string(kMapsVariable) + "=" + maps.string(),
                                        egl ? "SDL_VIDEO_X11_FORCE_EGL=1" : "SDL_VIDEO_X11_FORCE_EGL"};
  const bench::ChildEnd end = bench::RunChild(env, log, [&figures](const std::string& line) {
    std::istringstream in(line);
    std::string kind, at;
    in >> kind;
    if (kind == "system") in >> figures.system;
    if (kind != "sample") return;
    bench::HeapFigures heap;
    in >> at >> heap.sizeMiB >> heap.residentMiB >> heap.mallocedMiB;
    figures.samples[at == "floor" ? -1 : std::atoi(at.c_str())] = heap;
  });
  figures.ok = end.spawned && !end.crashed && end.status == 0;
  return figures;
}

// The heap a change added over the second half of the run, in KiB.
double GrowthPerChange(const ChildFigures& f, int changes) {
  const auto last = f.samples.find(changes);
  const auto half = f.samples.lower_bound(changes / 2);
  if (last == f.samples.end() || half == f.samples.end() || half->first >= changes) return 0.0;
  return (last->second.sizeMiB - half->second.sizeMiB) * 1024.0 / (changes - half->first);
}

void BM_PreviewChangesHeap(benchmark::State& state) {
  const bool previewThread = state.range(0) != 0;
  const int changes = EnvironmentInt("PREVIEW_HEAP_CHANGES", 300);
  const int floorFrames = EnvironmentInt("PREVIEW_HEAP_FLOOR_FRAMES", 3000);
  const fs::path maps = test::FixtureMapFolder(2).parent_path();
  for (const int s : {2, 4})
    fs::copy_file(test::FixtureMap(s, ".sd7"), maps / ("Map" + std::to_string(s) + ".sd7"),
                  fs::copy_options::overwrite_existing);
  std::string logs = (fs::temp_directory_path() / "preview-heap-XXXXXX").string();
  if (!::mkdtemp(logs.data())) return state.SkipWithError("no log folder");
  for (auto _ : state) {
    const std::string load = bench::LoadAverage();
    const std::string program = "program " + std::to_string(changes) + " " + (previewThread ? "1" : "0");
    const std::string floor = "floor " + std::to_string(floorFrames);
    const fs::path folder(logs);
    const ChildFigures glx = RunHeapChild(program, false, maps, folder / "program-glx.log");
    const ChildFigures egl = RunHeapChild(program, true, maps, folder / "program-egl.log");
    ChildFigures glxFloor = RunHeapChild(floor, false, maps, folder / "floor-glx.log");
    ChildFigures eglFloor = RunHeapChild(floor, true, maps, folder / "floor-egl.log");
    if (!glx.ok || !egl.ok || !glxFloor.ok || !eglFloor.ok)
      return state.SkipWithError(("a run failed; see the logs in " + logs).c_str());
    if (glx.system != "GLX" || egl.system != "EGL" || glxFloor.system != "GLX" || eglFloor.system != "EGL")
      return state.SkipWithError("a run had another kind of context than it was given");
    std::printf("preview thread %s, %d changes, load %s (then %s)\n", previewThread ? "on" : "off", changes,
                load.c_str(), bench::LoadAverage().c_str());
    std::printf("%8s %12s %12s %12s %12s %12s %12s\n", "changes", "glx_heap", "glx_rss", "glx_malloc", "egl_heap",
                "egl_rss", "egl_malloc");
    for (const auto& [at, g] : glx.samples) {
      const auto e = egl.samples.find(at);
      if (e == egl.samples.end()) continue;
      std::printf("%8d %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f\n", at, g.sizeMiB, g.residentMiB, g.mallocedMiB,
                  e->second.sizeMiB, e->second.residentMiB, e->second.mallocedMiB);
    }
    const bench::HeapFigures& gf = glxFloor.samples[-1];
    const bench::HeapFigures& ef = eglFloor.samples[-1];
    std::printf("%8s %12.1f %12.1f %12.1f %12.1f %12.1f %12.1f   (%d frames)\n", "floor", gf.sizeMiB, gf.residentMiB,
                gf.mallocedMiB, ef.sizeMiB, ef.residentMiB, ef.mallocedMiB, floorFrames);
    const double glxHeap = glx.samples.rbegin()->second.sizeMiB;
    const double eglHeap = egl.samples.rbegin()->second.sizeMiB;
    state.counters["glx_heap_MiB"] = glxHeap;
    state.counters["egl_heap_MiB"] = eglHeap;
    state.counters["egl_over_glx"] = glxHeap > 0 ? eglHeap / glxHeap : 0.0;
    state.counters["glx_KiB_per_change"] = GrowthPerChange(glx, changes);
    state.counters["egl_KiB_per_change"] = GrowthPerChange(egl, changes);
    state.counters["floor_glx_heap_MiB"] = gf.sizeMiB;
    state.counters["floor_egl_heap_MiB"] = ef.sizeMiB;
  }
  std::printf("logs in %s\n", logs.c_str());
}
BENCHMARK(BM_PreviewChangesHeap)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* run = std::getenv(kRunVariable)) {
    std::istringstream in(run);
    std::string kind;
    int count = 0, thread = 1;
    in >> kind >> count >> thread;
    if (kind == "floor") return RunFloorChild(count);
    return RunProgramChild(count, thread != 0, EnvironmentValueOr(kMapsVariable, ""));
  }
  return bench::RunFailingOnError(argc, argv);
}
