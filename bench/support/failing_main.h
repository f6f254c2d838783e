#pragma once
// What a benchmark program's main runs when a run ending in an error
// (SkipWithError) must fail it: the library's own main exits 0 whatever
// happened, and a script that checks the status would take a refused run for
// a pass. The report goes to the console.

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

// The console's report, noting whether any run ended in an error.
class ErrorNotingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.error_occurred) failed = true;
    ConsoleReporter::ReportRuns(runs);
  }
  bool failed = false;
};

// The benchmarks asked for on the command line; 1 when any run failed.
inline int RunFailingOnError(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ErrorNotingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed ? 1 : 0;
}

}  // namespace bench
