// A stress run of the map preview's thread: the real program making
// preview changes (bench/app/preview_switch_app.h: switches between maps of
// two sizes, joins among them, some while the preview is under way).
//
// Each run is a child process of this one, so that a crash ends one run and
// is counted: a run that dies by a signal is a crash, and the next run goes
// on from the step after the last one finished. It prints the preview changes
// made (switches and joins), the crashes and the step each came at; the
// child's output is kept in a log folder, named at the end, for the crash's
// backtrace. Exits 1 when any run crashed or stalled.
//
// Needs an X11 display and the fixture scripts of tests/fixtures (the source
// tree named in MARVOLUND_SOURCE_DIR), from the source tree:
//   MARVOLUND_SOURCE_DIR=$PWD xvfb-run -a -s "-noreset -screen 0 1920x1080x24"
//     build/bench/bench/preview_switch_stress [steps]
// (400 steps by default: 320 switches and 80 joins).

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/app/preview_switch_app.h"
#include "bench/support/child_run.h"
#include "framework/core/environment.h"
#include "tests/lobby/mappreview/fixture_maps.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultSteps = 400;
using bench::preview_switch::StepJoins;

// What the crash was doing, on the child's standard error.
void PrintBacktrace(int signal) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  const char line[] = "preview_switch_stress: crashed; backtrace:\n";
  (void)!write(2, line, sizeof(line) - 1);
  backtrace_symbols_fd(frames, n, 2);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// One run: steps [from, to) of the program; 0 when they were all made. Each
// step made is reported to the parent.
int RunSteps(int from, int to, const fs::path& maps) {
  for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) ::signal(signal, &PrintBacktrace);
  bench::preview_switch::Options options;
  options.onStep = [](int step, PalvestrineWindow&) { bench::ReportToParent("step " + std::to_string(step)); };
  return bench::preview_switch::RunSteps(from, to, maps, std::move(options));
}

struct RunResult {
  int lastStep = -1;  // the last step the run finished
  bool crashed = false;
  int status = 0;
};

// Runs steps [from, to) in a child process, its output to `log`.
RunResult SpawnRun(int from, int to, const fs::path& maps, const fs::path& log) {
  RunResult result;
  const bench::ChildEnd end =
      bench::RunChild({"MARVOLUND_STRESS_RUN=" + std::to_string(from) + " " + std::to_string(to),
                       "MARVOLUND_STRESS_MAPS=" + maps.string()},
                      log, [&result](const std::string& line) {
                        result.lastStep = std::atoi(line.c_str() + 5);
                        if (result.lastStep % 50 == 49) std::fprintf(stderr, "%d steps made\n", result.lastStep + 1);
                      });
  result.crashed = end.crashed;
  result.status = end.spawned ? end.status : -1;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* run = std::getenv("MARVOLUND_STRESS_RUN")) {
    int from = 0, to = 0;
    if (std::sscanf(run, "%d %d", &from, &to) != 2) return 2;
    return RunSteps(from, to, EnvironmentValueOr("MARVOLUND_STRESS_MAPS", ""));
  }
  const int steps = argc > 1 ? std::atoi(argv[1]) : kDefaultSteps;
  if (steps <= 0) {
    std::fprintf(stderr, "usage: preview_switch_stress [steps]\n");
    return 2;
  }
  // The maps are made once, for every run.
  const fs::path maps = test::FixtureMapFolder(2).parent_path();
  for (const int s : {2, 4}) fs::copy_file(test::FixtureMap(s, ".sd7"), maps / ("Map" + std::to_string(s) + ".sd7"));
  std::string logs = (fs::temp_directory_path() / "preview-switch-stress-XXXXXX").string();
  if (!::mkdtemp(logs.data())) return 2;

  int crashes = 0, stalls = 0, runs = 0;
  std::vector<std::string> crashSteps;
  int next = 0;
  while (next < steps) {
    const fs::path log = fs::path(logs) / ("run-" + std::to_string(++runs) + ".log");
    const RunResult r = SpawnRun(next, steps, maps, log);
    const int failedAt = r.lastStep + 1 > next ? r.lastStep + 1 : next;
    if (r.crashed) {
      ++crashes;
      crashSteps.push_back(std::to_string(failedAt) + " (signal " + std::to_string(r.status) + ", " + log.string() +
                           ")");
      std::fprintf(stderr, "crash at step %d: signal %d, see %s\n", failedAt, r.status, log.c_str());
    } else if (r.status != 0) {
      ++stalls;
      std::fprintf(stderr, "run stopped at step %d with status %d, see %s\n", failedAt, r.status, log.c_str());
    }
    // A step that ended a run is passed over: the next run starts after it.
    next = r.status == 0 ? steps : failedAt + 1;
    if (stalls > 3) break;
  }
  int switches = 0, joins = 0;
  for (int s = 0; s < next && s < steps; ++s) (StepJoins(s) ? joins : switches) += 1;
  std::printf("preview changes %d (switches %d, joins %d), runs %d, crashes %d, stopped runs %d\n", switches + joins,
              switches, joins, runs, crashes, stalls);
  for (const std::string& at : crashSteps) std::printf("  crash at step %s\n", at.c_str());
  std::printf("logs in %s\n", logs.c_str());
  return crashes > 0 || stalls > 0 ? 1 : 0;
}
