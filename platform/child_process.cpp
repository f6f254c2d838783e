#include "platform/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "platform/process_tree.h"
#include "platform/spawn_setup.h"
#include "platform/tool_start.h"

namespace platform {
namespace {

// Seconds a child gets to end on SIGTERM when its owner goes away.
constexpr double kDestructorGraceSeconds = 3.0;

std::string ErrnoText(int error) { return std::strerror(error); }

void CloseQuietly(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Everything a non-blocking pipe holds now; closes it at its end.
std::string DrainPipe(int& fd) {
  std::string text;
  if (fd < 0) return text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n == 0 || errno != EAGAIN) CloseQuietly(fd);  // the writers are gone
      break;
    }
  }
  return text;
}

void SetNonBlocking(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A descriptor closed on every path out unless taken.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { CloseQuietly(fd); }
  int Take() { return std::exchange(fd, -1); }
};

// Where the child's standard output and error go: the write ends the child
// gets, and the read ends of captured pipes that this process keeps.
struct OutputEnds {
  OwnedFd read;
  OwnedFd write;
  OwnedFd errorRead;
  OwnedFd errorWrite;
};

// Opens the pipes or the file the options ask the child's output to go to;
// an empty text, or why a pipe could not be made. A file that cannot be
// opened is no failure: the child writes to this process's output and
// `outputFileError` says why.
std::string OpenOutput(const ChildOptions& options, OutputEnds& ends, std::string& outputFileError) {
  int fds[2] = {-1, -1};
  if (options.captureOutput) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return "cannot create the output pipe: " + ErrnoText(errno);
    ends.read.fd = fds[0];
    ends.write.fd = fds[1];
    if (options.separateErrorOutput) {
      if (::pipe2(fds, O_CLOEXEC) != 0) return "cannot create the error pipe: " + ErrnoText(errno);
      ends.errorRead.fd = fds[0];
      ends.errorWrite.fd = fds[1];
    }
  } else if (!options.outputFile.empty()) {
    ends.write.fd = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (ends.write.fd < 0) outputFileError = ErrnoText(errno);
  }
  return {};
}

// A start by posix_spawn alone, for a child that need not end with this
// process. Returns 0 with `pid` set, or the errno of what failed.
int SpawnPlain(const ChildOptions& options, char* const argv[], int outputFd, int errorFd, pid_t& pid) {
  SpawnSetup setup;
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errorFd, STDERR_FILENO);
  }
  // Nothing of ours (sockets, pipes, log files) leaks into the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory.c_str());
  setup.StartClean(options.ownProcessGroup);
  std::vector<char*> envp = NullTerminated(options.environment);
  return ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes, argv, envp.data());
}

}  // namespace

std::string SignalDescription(int signal) {
  const char* text = ::strsignal(signal);
  return text ? text : "signal " + std::to_string(signal);
}

ChildProcess::~ChildProcess() { Release(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      group_(other.group_),
      outputPipe_(other.outputPipe_),
      errorPipe_(other.errorPipe_),
      guardPipe_(other.guardPipe_),
      status_(std::move(other.status_)),
      outputFileError_(std::move(other.outputFileError_)) {
  other.pid_ = -1;
  other.outputPipe_ = -1;
  other.errorPipe_ = -1;
  other.guardPipe_ = -1;
  other.status_ = ChildStatus{};
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = other.pid_;
    group_ = other.group_;
    outputPipe_ = other.outputPipe_;
    errorPipe_ = other.errorPipe_;
    guardPipe_ = other.guardPipe_;
    status_ = std::move(other.status_);
    outputFileError_ = std::move(other.outputFileError_);
    other.pid_ = -1;
    other.outputPipe_ = -1;
    other.errorPipe_ = -1;
    other.guardPipe_ = -1;
    other.status_ = ChildStatus{};
  }
  return *this;
}

void ChildProcess::Release() {
  if (pid_ > 0 && status_.state == ChildState::Running) Terminate(kDestructorGraceSeconds);
  CloseQuietly(outputPipe_);
  CloseQuietly(errorPipe_);
  CloseQuietly(guardPipe_);
}

bool ChildProcess::Start(const ChildOptions& options, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (status_.state != ChildState::NotStarted) return fail("a child was already started");
  if (options.program.empty()) return fail("no program given");
  // The folder is held open from here: a folder put at its name later is
  // not the one the child may write in.
  OwnedFd confine;
  if (!options.writableFolder.empty()) {
    if (!options.endWithParent) return fail("writes are confined only for a child that ends with its parent");
    confine.fd = ::open(options.writableFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (confine.fd < 0) return fail("cannot open " + options.writableFolder + ": " + ErrnoText(errno));
  }
  OutputEnds output;
  if (std::string reason = OpenOutput(options, output, outputFileError_); !reason.empty()) return fail(reason);

  std::vector<std::string> arguments = options.arguments;
  if (arguments.empty()) arguments.push_back(options.program);
  std::vector<char*> argv = NullTerminated(arguments);
  pid_t pid = -1;
  // The guard pipe's write end stays here (and in no child) while the child
  // runs: its end tells the guard this process is gone.
  int guard[2] = {-1, -1};
  if (options.endWithParent && options.ownProcessGroup && ::pipe2(guard, O_CLOEXEC) != 0)
    return fail("cannot create the guard pipe: " + ErrnoText(errno));
  const int errorFd = output.errorWrite.fd >= 0 ? output.errorWrite.fd : output.write.fd;
  const int rc =
      options.endWithParent
          ? StartEndingWithParent(options.program.c_str(), argv.data(), options.environment, output.write.fd, errorFd,
                                  options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                                  options.ownProcessGroup, guard[0], confine.fd, pid)
          : SpawnPlain(options, argv.data(), output.write.fd, errorFd, pid);
  // The child has its own copies of the write ends now.
  CloseQuietly(output.write.fd);
  CloseQuietly(output.errorWrite.fd);
  if (rc != 0) {
    CloseQuietly(guard[1]);
    if (rc & kConfineFailed)
      return fail("cannot keep its writes inside " + options.writableFolder + ": " + ErrnoText(rc & ~kConfineFailed));
    return fail(ErrnoText(rc));
  }
  pid_ = pid;
  guardPipe_ = guard[1];
  group_ = options.ownProcessGroup;
  outputPipe_ = output.read.Take();
  errorPipe_ = output.errorRead.Take();
  SetNonBlocking(outputPipe_);
  SetNonBlocking(errorPipe_);
  status_.state = ChildState::Running;
  return true;
}

ChildStatus ChildProcess::Poll() {
  if (status_.state != ChildState::Running) return status_;
  if (group_) {
    // Whatever the child left in its group goes with it; while the child is
    // not yet reaped its id (the group's) cannot name anybody else.
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0 && info.si_pid == pid_) ::kill(-pid_, SIGKILL);
  }
  int wstatus = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &wstatus, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return status_;
  CloseQuietly(guardPipe_);
  if (done < 0) {
    // Someone else reaped it (or it was never ours): the id may already name
    // another process, so it is not followed any further.
    status_.state = ChildState::Lost;
    status_.error = ErrnoText(errno);
  } else if (WIFEXITED(wstatus)) {
    status_.state = ChildState::Exited;
    status_.exitCode = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    status_.state = ChildState::Signalled;
    status_.signal = WTERMSIG(wstatus);
  }
  return status_;
}

bool ChildProcess::WaitFor(double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    if (Poll().state != ChildState::Running) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ChildProcess::Terminate(double graceSeconds) {
  if (Poll().state != ChildState::Running) return false;
  // Still unreaped, so the id cannot have been given to another process.
  // What the tool started outside its group (setsid) is asked too.
  if (group_) SignalDescendants(pid_, ::getpid(), SIGTERM);
  Signal(SIGTERM);
  if (WaitFor(graceSeconds)) return true;
  if (guardPipe_ >= 0) {
    // The guard kills the tool's whole tree and then ends as the tool did.
    CloseQuietly(guardPipe_);
  } else {
    if (group_) KillProcessTree(pid_, ::getpid());
    Signal(SIGKILL);
  }
  int wstatus = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &wstatus, 0);
  } while (done < 0 && errno == EINTR);
  CloseQuietly(guardPipe_);
  if (done == pid_) {
    status_.state = ChildState::Signalled;
    status_.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : SIGKILL;
  } else {
    status_.state = ChildState::Lost;
    status_.error = ErrnoText(errno);
  }
  return true;
}

void ChildProcess::Signal(int signal) {
  if (group_ && ::kill(-pid_, signal) == 0) return;
  ::kill(pid_, signal);
}

std::string ChildProcess::ReadOutput() { return DrainPipe(outputPipe_); }

std::string ChildProcess::ReadErrorOutput() { return DrainPipe(errorPipe_); }

bool ChildProcess::WaitForOutput(double seconds) {
  pollfd fds[2];
  nfds_t count = 0;
  for (int fd : {outputPipe_, errorPipe_}) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  if (count == 0) return false;
  const int ms = seconds <= 0 ? 0 : static_cast<int>(seconds * 1000.0 + 0.5);
  int ready;
  do {
    ready = ::poll(fds, count, ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

}  // namespace platform
