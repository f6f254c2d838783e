#include "platform/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Seconds a child gets to end on SIGTERM when its owner goes away.
constexpr double kDestructorGraceSeconds = 3.0;

std::string ErrnoText(int error) { return std::strerror(error); }

// The spawn's settings and file actions, freed on every path out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  // The child starts with default signal handling and nothing blocked,
  // whatever this process set for itself (SIGPIPE ignored, for one), and
  // leads a group of its own when asked.
  void StartClean(bool ownGroup) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
      posix_spawnattr_setpgroup(&attributes, 0);
      flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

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

// Ending a tool's whole tree of processes, also those that left its group
// with setsid. A guard runs this in a child forked from a threaded process,
// so only system calls and plain stack memory are used: no allocation, no
// locks, no formatted output.

// The decimal digits of `value` at `to`; returns the end.
char* AppendNumber(char* to, long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < 24);
  while (count > 0) *to++ = digits[--count];
  return to;
}

// The state letter and parent of a process, from /proc/<pid>/stat; false
// when it is gone (or cannot be read).
bool ReadProcessStat(pid_t pid, char& state, pid_t& parent) {
  char path[48] = "/proc/";
  char* end = AppendNumber(path + 6, pid);
  const char kStat[] = "/stat";
  for (const char c : kStat) *end++ = c;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t got;
  do {
    got = ::read(fd, text, sizeof text - 1);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  // "pid (name) S ppid ...": the name may hold anything, even ") ".
  const char* close = nullptr;
  for (const char* c = text; *c; ++c)
    if (*c == ')') close = c;
  if (!close || close[1] != ' ' || !close[2] || close[3] != ' ') return false;
  state = close[2];
  long value = 0;
  const char* digit = close + 4;
  if (*digit < '0' || *digit > '9') return false;
  for (; *digit >= '0' && *digit <= '9'; ++digit) value = value * 10 + (*digit - '0');
  parent = static_cast<pid_t>(value);
  return true;
}

// Whether `pid` descends from `root` (or is it); `state` gets its state.
bool InProcessTree(pid_t pid, pid_t root, char& state) {
  pid_t at = pid;
  for (int hops = 0; hops < 1024 && at > 1; ++hops) {
    char atState = 0;
    pid_t parent = 0;
    if (!ReadProcessStat(at, atState, parent)) return false;
    if (at == pid) state = atState;
    if (at == root) return true;
    at = parent;
  }
  return false;
}

// One signal to every live process below `root` (not `root`, not `self`);
// the number of processes signalled, -1 when /proc cannot be read.
int SignalDescendants(pid_t root, pid_t self, int signal) {
  const int folder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  struct Entry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  alignas(8) char buffer[8192];
  int signalled = 0;
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
      at += entry->length;
      long pid = 0;
      const char* c = entry->name;
      for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      if (*c != '\0' || pid <= 1 || pid == root || pid == self) continue;
      char state = 0;
      // A zombie or a dead one waits only to be reaped.
      if (!InProcessTree(static_cast<pid_t>(pid), root, state) || state == 'Z' || state == 'X') continue;
      ::kill(static_cast<pid_t>(pid), signal);
      ++signalled;
    }
  }
  ::close(folder);
  return signalled;
}

void SleepMilliseconds(long milliseconds) {
  timespec wait{0, milliseconds * 1000000};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Kills `root` and every process below it. The tool leaves no orphan for
// anybody else while it lives (it reaps them: a subreaper), so stopping it
// first keeps the tree whole and still while its branches are killed, also
// those that have left its group or session.
void KillProcessTree(pid_t root, pid_t self) {
  ::kill(root, SIGSTOP);
  for (int round = 0; round < 500 && SignalDescendants(root, self, SIGKILL) > 0; ++round) SleepMilliseconds(2);
  ::kill(root, SIGKILL);
}

// The guard: waits for the starting process's end (the guard pipe, at
// `guardRead`, reaching its end) and then kills the tool's whole tree and
// group, so that what the tool started does not outlive a program killed
// outright, not even what left the group with setsid. Only system calls.
[[noreturn]] void RunGuard(int guardRead, pid_t tool) {
  ::close_range(0, static_cast<unsigned>(guardRead) - 1, 0);
  ::close_range(static_cast<unsigned>(guardRead) + 1, ~0u, 0);
  // Only SIGKILL ends the guard: a tool that signals its own group (kill 0)
  // must not take its guard with it.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(signal, &ignore, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char byte;
  ssize_t got;
  do {
    got = ::read(guardRead, &byte, 1);
  } while (got < 0 && errno == EINTR);
  // While the tool lives it is still this guard's parent (then it cannot
  // have been reaped, and its id names it): its tree goes, also what left
  // the group with setsid.
  if (::getppid() == tool) KillProcessTree(tool, ::getpid());
  // The group outlives its leader while any member (this one) lives, so its
  // id names nobody else.
  ::kill(0, SIGKILL);
  ::_exit(0);
}

// The last steps of a tool's start, in the process that becomes the tool:
// it asks to be ended with `parent` (as a subreaper with a guard when
// `guardRead` is open, else by the kernel's death signal), then runs the
// program. Its signals, group, output and folder are already set. Only
// system calls: it may run in a child forked from a threaded process. A
// failure's errno goes to `report`, which the exec closes.
[[noreturn]] void BecomeTool(pid_t parent, int guardRead, int report, const char* program, char* const argv[],
                             char* const envp[]) {
  int failed = 0;
  const bool guarded = guardRead >= 0;
  // A guarded tool is ended with its whole tree by the guard, which needs
  // the tool alive to find that tree; every orphan below it comes to the
  // tool (kept across the exec), so none slips out of the tree.
  if (guarded && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) failed = errno;
  if (!failed && !guarded && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed = errno;
  // The parent may have died before the request took hold.
  if (!failed && ::getppid() != parent) ::_exit(127);
  if (!failed && guarded) {
    const pid_t tool = ::getpid();
    // No fork handlers: only system calls run in the guard.
    const pid_t guard = ::_Fork();
    if (guard == 0) RunGuard(guardRead, tool);
    if (guard < 0) failed = errno;
  }
  // Nothing of ours leaks into the program; the report pipe closes on exec.
  if (!failed) {
    if (report > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!failed) {
    ::execve(program, argv, envp);
    failed = errno;
  }
  [[maybe_unused]] const ssize_t written = ::write(report, &failed, sizeof failed);
  ::_exit(127);
}

// A tool that ends with this process is started through a copy of this
// program (the starter): forking this process instead would mark all its
// memory copy-on-write for as long as the fork's guard lives, and every
// page the program then writes, a frame's included, would be copied first.
// The starter gets the tool's environment with this variable added,
// "<g|d>:<parent id>:<program>" (g: guarded), and the tool's arguments; its
// report pipe is at 3 and the guard pipe's read end at 4.
constexpr char kStarterVariable[] = "MARVOLUND_TOOL_START=";
constexpr int kStarterReportFd = 3;
constexpr int kStarterGuardFd = 4;

// Runs before main in a starter, as the tool's start. Parses by hand: the
// program's other start-up has not run.
__attribute__((constructor(101))) void StartToolIfStarter(int, char** argv, char** envp) {
  if (!argv || !envp) return;
  char** marker = nullptr;
  for (char** entry = envp; *entry; ++entry)
    if (std::strncmp(*entry, kStarterVariable, sizeof kStarterVariable - 1) == 0) marker = entry;
  if (!marker) return;
  const char* at = *marker + sizeof kStarterVariable - 1;
  const char mode = *at;
  if ((mode != 'g' && mode != 'd') || at[1] != ':') ::_exit(127);
  long parent = 0;
  for (at += 2; *at >= '0' && *at <= '9'; ++at) parent = parent * 10 + (*at - '0');
  if (*at != ':' || at[1] != '/') ::_exit(127);
  const char* program = at + 1;
  // The tool's environment is the starter's without the variable.
  for (char** entry = marker; *entry; ++entry) entry[0] = entry[1];
  ::fcntl(kStarterReportFd, F_SETFD, FD_CLOEXEC);
  BecomeTool(static_cast<pid_t>(parent), mode == 'g' ? kStarterGuardFd : -1, kStarterReportFd, program, argv, envp);
}

// Starts the starter (above) for `program`: posix_spawn shares this
// process's memory until the exec rather than copying it. Returns 0 with
// `pid` set, or the errno of what failed.
int SpawnStarter(const char* program, char* const argv[], const std::vector<std::string>& environment, int outputFd,
                 int errorFd, const char* folder, bool ownGroup, int guardRead, int report, pid_t& pid) {
  std::vector<std::string> starterEnvironment = environment;
  starterEnvironment.push_back(std::string(kStarterVariable) + (guardRead >= 0 ? "g:" : "d:") +
                               std::to_string(::getpid()) + ":" + program);
  std::vector<char*> envp = NullTerminated(starterEnvironment);
  // Above the fixed numbers, so that no move overwrites another's source.
  const int reportCopy = ::fcntl(report, F_DUPFD_CLOEXEC, kStarterGuardFd + 1);
  const int guardCopy = guardRead >= 0 ? ::fcntl(guardRead, F_DUPFD_CLOEXEC, kStarterGuardFd + 1) : -1;
  int rc = 0;
  if (reportCopy < 0 || (guardRead >= 0 && guardCopy < 0)) rc = errno;
  SpawnSetup setup;
  if (rc == 0) {
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, errorFd, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, reportCopy, kStarterReportFd);
    if (guardCopy >= 0) posix_spawn_file_actions_adddup2(&setup.actions, guardCopy, kStarterGuardFd);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kStarterGuardFd + 1);
    if (folder) posix_spawn_file_actions_addchdir_np(&setup.actions, folder);
    setup.StartClean(ownGroup);
    rc = ::posix_spawn(&pid, "/proc/self/exe", &setup.actions, &setup.attributes, argv, envp.data());
  }
  if (reportCopy >= 0) ::close(reportCopy);
  if (guardCopy >= 0) ::close(guardCopy);
  return rc;
}

// The same start by fork, where the starter cannot run (no /proc, say).
int ForkTool(const char* program, char* const argv[], char* const envp[], int outputFd, int errorFd, const char* folder,
             bool ownGroup, int guardRead, int report, pid_t& pid) {
  const pid_t parent = ::getpid();
  // No handler of ours may run in the child before its signals are reset.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t forked = ::fork();
  if (forked == 0) {
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction defaults {};
      defaults.sa_handler = SIG_DFL;
      ::sigaction(signal, &defaults, nullptr);  // fails harmlessly for KILL, STOP and libc's own
    }
    int failed = 0;
    if (ownGroup && ::setpgid(0, 0) != 0) failed = errno;
    if (!failed && outputFd >= 0 && ::dup2(outputFd, STDOUT_FILENO) < 0) failed = errno;
    if (!failed && errorFd >= 0 && ::dup2(errorFd, STDERR_FILENO) < 0) failed = errno;
    if (!failed && folder && ::chdir(folder) != 0) failed = errno;
    if (!failed) BecomeTool(parent, guardRead, report, program, argv, envp);
    [[maybe_unused]] const ssize_t written = ::write(report, &failed, sizeof failed);
    ::_exit(127);
  }
  const int forkError = forked < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pid = forked;
  return forkError;
}

// What posix_spawn does, and one thing it cannot: the child asks to be
// killed when its parent dies. With its own group the child also leaves a
// guard behind in that group (RunGuard). Returns 0 with `pid` set, or the
// errno of what failed (also of the exec, reported through a pipe that the
// exec closes). `guardRead` (open only with a group) is closed here.
int StartEndingWithParent(const char* program, char* const argv[], const std::vector<std::string>& environment,
                          int outputFd, int errorFd, const char* folder, bool ownGroup, int guardRead, pid_t& pid) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (guardRead >= 0) ::close(guardRead);
    return error;
  }
  int rc = SpawnStarter(program, argv, environment, outputFd, errorFd, folder, ownGroup, guardRead, report[1], pid);
  if (rc != 0) {
    std::vector<char*> envp = NullTerminated(environment);
    rc = ForkTool(program, argv, envp.data(), outputFd, errorFd, folder, ownGroup, guardRead, report[1], pid);
  }
  ::close(report[1]);
  if (guardRead >= 0) ::close(guardRead);
  if (rc != 0) {
    ::close(report[0]);
    return rc;
  }
  int childError = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &childError, sizeof childError);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childError)) {
    // It never ran the program: reaped here, so no zombie stays.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return childError;
  }
  return 0;
}

}  // namespace

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
  return entries;
}

void SetEnvironmentVariable(std::vector<std::string>& environment, const std::string& name, const std::string& value) {
  const std::string prefix = name + "=";
  bool set = false;
  for (auto it = environment.begin(); it != environment.end();) {
    if (it->compare(0, prefix.size(), prefix) != 0) {
      ++it;
    } else if (!set) {
      *it = prefix + value;
      set = true;
      ++it;
    } else {
      it = environment.erase(it);  // a repeated name would leave the child a choice
    }
  }
  if (!set) environment.push_back(prefix + value);
}

void UnsetEnvironmentVariable(std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  std::erase_if(environment, [&](const std::string& entry) { return entry.compare(0, prefix.size(), prefix) == 0; });
}

void RemoveOwnEnvironmentVariable(const std::string& name) {
  // unsetenv only unlinks the entry: the bytes stay in the block the process
  // started with, which /proc/<pid>/environ shows for the whole run and
  // every fork copies. They are blanked where they lie first.
  const std::string prefix = name + "=";
  for (char** entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) continue;
    char* value = *entry + prefix.size();
    std::memset(value, 0, std::strlen(value));
  }
  ::unsetenv(name.c_str());
}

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

  SpawnSetup setup;
  int outputFd = -1;
  int errorFd = -1;
  int pipeFds[2] = {-1, -1};
  int errorFds[2] = {-1, -1};
  if (options.captureOutput) {
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return fail("cannot create the output pipe: " + ErrnoText(errno));
    outputFd = pipeFds[1];
    if (options.separateErrorOutput) {
      if (::pipe2(errorFds, O_CLOEXEC) != 0) {
        const int code = errno;
        CloseQuietly(pipeFds[0]);
        CloseQuietly(pipeFds[1]);
        return fail("cannot create the error pipe: " + ErrnoText(code));
      }
      errorFd = errorFds[1];
    }
  } else if (!options.outputFile.empty()) {
    outputFd = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (outputFd < 0) outputFileError_ = ErrnoText(errno);
  }
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errorFd >= 0 ? errorFd : outputFd, STDERR_FILENO);
  }
  // Nothing of ours (sockets, pipes, log files) leaks into the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.workingDirectory.c_str());

  setup.StartClean(options.ownProcessGroup);

  std::vector<std::string> arguments = options.arguments;
  if (arguments.empty()) arguments.push_back(options.program);
  std::vector<char*> argv = NullTerminated(arguments);
  std::vector<char*> envp = NullTerminated(options.environment);
  pid_t pid = -1;
  // The guard pipe's write end stays here (and in no child) while the child
  // runs: its end tells the guard this process is gone.
  int guard[2] = {-1, -1};
  if (options.endWithParent && options.ownProcessGroup && ::pipe2(guard, O_CLOEXEC) != 0) {
    const int code = errno;
    if (outputFd >= 0) ::close(outputFd);
    CloseQuietly(errorFd);
    CloseQuietly(pipeFds[0]);
    CloseQuietly(errorFds[0]);
    return fail("cannot create the guard pipe: " + ErrnoText(code));
  }
  const int rc =
      options.endWithParent
          ? StartEndingWithParent(options.program.c_str(), argv.data(), options.environment, outputFd,
                                  errorFd >= 0 ? errorFd : outputFd,
                                  options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(),
                                  options.ownProcessGroup, guard[0], pid)
          : ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (outputFd >= 0) ::close(outputFd);  // the child has its own copies now
  CloseQuietly(errorFd);
  if (rc != 0) {
    CloseQuietly(pipeFds[0]);
    CloseQuietly(errorFds[0]);
    CloseQuietly(guard[1]);
    return fail(ErrnoText(rc));
  }
  pid_ = pid;
  guardPipe_ = guard[1];
  group_ = options.ownProcessGroup;
  outputPipe_ = pipeFds[0];
  errorPipe_ = errorFds[0];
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
  if (group_) KillProcessTree(pid_, ::getpid());
  Signal(SIGKILL);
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
