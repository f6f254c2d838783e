#pragma once
// A program started by a test that keeps running while the test acts on it:
// started with an argument vector and an explicit environment, its output
// going to a file, ended by its own process id.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/test_time.h"

namespace test {

class ChildProcess {
 public:
  // Throws when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& outputFile, const std::string& workDir = "") {
    platform::ChildOptions options = ProgramOptions(program, args, env, workDir);
    options.outputFile = outputFile;
    StartChild(process_, options);
  }
  // A program still running is killed at once.
  ~ChildProcess() { process_.Terminate(0); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return process_.Pid(); }
  void Signal(int signal) {
    if (process_.IsRunning()) ::kill(process_.Pid(), signal);
  }
  // The exit code, -1 when killed by a signal, -2 when still running after `timeout`.
  int Wait(std::chrono::milliseconds timeout) {
    if (!process_.WaitFor(test_time::ScaledSeconds(std::chrono::duration<double>(timeout).count()))) return -2;
    return ExitCodeOf(process_.Poll());
  }

 private:
  platform::ChildProcess process_;
};

// Polls `condition` until it holds or `timeout` passes.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + test_time::Scaled(timeout);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace test
