#pragma once
// Child processes started with an argument vector and an environment list of
// their own (never through a shell, never by changing this process's
// environment), tracked by the process id the spawn returned and polled
// without blocking.

#include <string>
#include <vector>

#include "platform/process_environment.h"

namespace platform {

struct ChildOptions {
  std::string program;                   // the executable's path
  std::vector<std::string> arguments;    // argv, the program's name first
  std::vector<std::string> environment;  // the child's whole environment
  std::string workingDirectory;          // empty: this process's own
  // Standard output and error are appended to this file when it is not empty
  // (created owner-only; a link at its name is not followed). When it cannot
  // be opened the child writes to this process's output and outputFileError
  // says why.
  std::string outputFile;
  // Standard output and error go into a pipe read with ReadOutput instead.
  bool captureOutput = false;
  // With captureOutput: standard error gets a pipe of its own, read with
  // ReadErrorOutput, so that what a tool prints on it (progress, messages)
  // does not mix with the data it writes to standard output.
  bool separateErrorOutput = false;
  // The child leads a process group of its own, and whatever it starts
  // stays in it: ending the child (Terminate) ends the whole group, and
  // when the child ends, what it left running in the group is killed.
  bool ownProcessGroup = false;
  // The child is killed (SIGKILL) when this process dies, also by SIGKILL,
  // which leaves no chance to end it. With ownProcessGroup the process
  // started is a guard that leads the group and runs the program in a child
  // of its own. Every orphan of the program's tree comes to the guard (a
  // subreaper), so nothing the program starts leaves the tree, not even
  // with setsid. When the program ends, or this process dies, the guard
  // kills what is left of the tree and then ends as the program did (its
  // exit code or its signal). Without a group the kernel ties this to the
  // thread that starts the child: start it from a thread that outlives it
  // (one that waits for it, as the tool runners do).
  bool endWithParent = false;
  // When not empty, the program and everything it starts may create,
  // change, rename and delete files only beneath this folder; reading stays
  // as it was (see write_confinement.h). Needs endWithParent; the start
  // fails where the system cannot confine (CanConfineWrites).
  std::string writableFolder;
};

enum class ChildState {
  NotStarted,
  Running,
  Exited,     // exitCode holds the status it returned
  Signalled,  // killed by signal `signal`: a failure
  Lost,       // it can no longer be waited for; `error` says why
};

struct ChildStatus {
  ChildState state = ChildState::NotStarted;
  int exitCode = -1;
  int signal = 0;
  std::string error;
};

// The system's name of a signal ("Terminated").
std::string SignalDescription(int signal);

class ChildProcess {
 public:
  ChildProcess() = default;
  // A child still running is ended (Terminate) when its owner goes away.
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the child; false with the reason in `error` when it could not be
  // started. Only descriptors 0 to 2 reach the child. A process object starts
  // one child only.
  bool Start(const ChildOptions& options, std::string* error);

  // The id from the spawn (of the guard, where there is one); -1 before a
  // start or after a failed one.
  int Pid() const { return pid_; }
  // Why opening ChildOptions::outputFile failed; empty when it did not.
  const std::string& OutputFileError() const { return outputFileError_; }

  // One waitpid(WNOHANG): the child's state now. Once it has ended the
  // result stays the same on every later call.
  ChildStatus Poll();
  bool IsRunning() { return Poll().state == ChildState::Running; }
  // Polls until the child ends or `seconds` pass; true when it ended.
  bool WaitFor(double seconds);
  // SIGTERM, up to `graceSeconds` for the child to end, then SIGKILL; waits
  // for it. With ownProcessGroup the signals go to the whole group and to
  // every process below the child (a guard ignores SIGTERM and is asked to
  // kill the tree). True when it was running and has now ended.
  bool Terminate(double graceSeconds);

  // What the child wrote into the captured output since the last call,
  // without waiting.
  std::string ReadOutput();
  std::string ReadErrorOutput();
  // Waits up to `seconds` until a captured pipe has something to read or
  // has been closed by the child; false when the time passed first.
  bool WaitForOutput(double seconds);
  // True while a captured pipe has not yet reached its end: the child (or a
  // program it started) may still write.
  bool OutputOpen() const { return outputPipe_ >= 0 || errorPipe_ >= 0; }

 private:
  void Release();
  // Sends the signal to the child, or to its group.
  void Signal(int signal);
  int pid_ = -1;
  bool group_ = false;
  int outputPipe_ = -1;
  int errorPipe_ = -1;
  // The guard pipe's write end (endWithParent with ownProcessGroup).
  int guardPipe_ = -1;
  ChildStatus status_;
  std::string outputFileError_;
};

}  // namespace platform
