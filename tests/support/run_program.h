#pragma once
// Runs a program from a test with an argument vector (no shell) and waits for
// it. Every test helper starts its programs through the program's own process
// layer (platform::ChildProcess), so only descriptors 0 to 2 reach them and
// they start with default signal handling.

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/test_time.h"

namespace test {

// The options of a child with its argument vector, its whole environment and
// an optional working folder.
inline platform::ChildOptions ProgramOptions(const std::string& program, const std::vector<std::string>& args,
                                             const std::vector<std::string>& env, const std::string& workDir = "") {
  platform::ChildOptions options;
  options.program = program;
  options.arguments = args;
  options.environment = env;
  options.workingDirectory = workDir;
  return options;
}

// Starts a child; throws when it cannot be started.
inline void StartChild(platform::ChildProcess& child, const platform::ChildOptions& options) {
  std::string error;
  if (!child.Start(options, &error)) throw std::runtime_error("cannot start " + options.program + ": " + error);
}

// The exit code of a child that has ended; -1 when a signal ended it or it was lost.
inline int ExitCodeOf(const platform::ChildStatus& status) {
  return status.state == platform::ChildState::Exited ? status.exitCode : -1;
}

// Waits as long as it takes for the child to end; its exit code as above.
inline int WaitForExit(platform::ChildProcess& child) {
  while (!child.WaitFor(test_time::ScaledSeconds(3600))) {
  }
  return ExitCodeOf(child.Poll());
}

// Exit code of the program, or -1 when it could not be started or was killed.
// Its standard output and error go to `logFile` when given (appended).
inline int RunProgram(const std::vector<std::string>& args, const std::string& logFile = "") {
  platform::ChildOptions options = ProgramOptions(args.at(0), args, platform::CurrentEnvironment());
  options.outputFile = logFile;
  platform::ChildProcess child;
  if (!child.Start(options, nullptr)) return -1;
  return WaitForExit(child);
}

// Runs `program` with its argument vector (argv[0] first, as a shell would give
// it, so a bare name looks like a start through PATH), an explicit environment
// and an optional working folder; collects what it writes to its standard
// output and error, and its exit status. A program still running after
// `timeout` is ended (exit code -1). Throws when it cannot be started.
struct ProcessResult {
  int exitCode = -1;  // -1 when killed by a signal
  std::string output;
};

inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& env, const std::string& workDir = "",
                                std::chrono::seconds timeout = std::chrono::hours(1)) {
  platform::ChildOptions options = ProgramOptions(program, args, env, workDir);
  options.captureOutput = true;
  platform::ChildProcess child;
  StartChild(child, options);
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(timeout);
  // Read while it runs, so a full pipe never stalls it.
  while (!child.WaitFor(test_time::ScaledSeconds(0.05)) && std::chrono::steady_clock::now() < deadline)
    result.output += child.ReadOutput();
  child.Terminate(5);
  result.output += child.ReadOutput();
  result.exitCode = ExitCodeOf(child.Poll());
  return result;
}

}  // namespace test
