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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "platform/write_confinement.h"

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
// with setsid. A guard runs this, maybe in a child forked from a threaded
// process, so only system calls and plain stack memory are used: no
// allocation, no locks, no formatted output.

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

// A folder's entries as getdents64 gives them.
struct FolderEntry {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

// Calls visit(number) for each entry of the folder at `path` whose name is
// a number above 1; false when the folder cannot be opened.
template <typename Visit>
bool ForEachNumberedEntry(const char* path, Visit visit) {
  const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  alignas(8) char buffer[8192];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const FolderEntry* entry = reinterpret_cast<const FolderEntry*>(buffer + at);
      at += entry->length;
      long number = 0;
      const char* c = entry->name;
      for (; *c >= '0' && *c <= '9'; ++c) number = number * 10 + (*c - '0');
      if (*c == '\0' && number > 1) visit(static_cast<pid_t>(number));
    }
  }
  ::close(folder);
  return true;
}

// "/proc/<pid>/task" at `to`, ended by a zero; returns the end.
char* TasksPath(char* to, pid_t pid) {
  const char kProc[] = "/proc/";
  const char kTask[] = "/task";
  for (const char* c = kProc; *c; ++c) *to++ = *c;
  to = AppendNumber(to, pid);
  for (const char* c = kTask; *c; ++c) *to++ = *c;
  *to = '\0';
  return to;
}

// "/proc/<pid>/task/<thread>/children" at `to`, ended by a zero.
void ChildrenPath(char* to, pid_t pid, pid_t thread) {
  char* end = TasksPath(to, pid);
  *end++ = '/';
  end = AppendNumber(end, thread);
  const char kChildren[] = "/children";
  for (const char c : kChildren) *end++ = c;
}

// Whether /proc lists the children of `pid` (it does in kernels built
// with CONFIG_PROC_CHILDREN).
bool ChildrenListed(pid_t pid) {
  char path[96];
  ChildrenPath(path, pid, pid);
  return ::access(path, R_OK) == 0;
}

// Calls visit(child) for each child of each thread of `pid` that /proc
// lists (a child that comes or goes meanwhile may be missed).
template <typename Visit>
void ForEachChild(pid_t pid, Visit visit) {
  char tasks[64];
  TasksPath(tasks, pid);
  ForEachNumberedEntry(tasks, [&](pid_t thread) {
    char path[96];
    ChildrenPath(path, pid, thread);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    // "<pid> <pid> ...", read in pieces: a number may span two.
    char text[512];
    long child = 0;
    for (;;) {
      const ssize_t got = ::read(fd, text, sizeof text);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
          child = child * 10 + (text[i] - '0');
        } else {
          if (child > 1) visit(static_cast<pid_t>(child));
          child = 0;
        }
      }
    }
    if (child > 1) visit(static_cast<pid_t>(child));
    ::close(fd);
  });
}

// A zombie or a dead process waits only to be reaped.
bool Alive(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return ReadProcessStat(pid, state, parent) && state != 'Z' && state != 'X';
}

// SignalDescendants where /proc lists no children: every process on the
// system is checked for `root` among its ancestors.
int ScanDescendants(pid_t root, pid_t self, int signal) {
  int signalled = 0;
  const bool read = ForEachNumberedEntry("/proc", [&](pid_t pid) {
    char state = 0;
    if (pid == root || pid == self || !InProcessTree(pid, root, state) || state == 'Z' || state == 'X') return;
    ::kill(pid, signal);
    ++signalled;
  });
  return read ? signalled : -1;
}

// One signal to every live process below `root` (not `root`, not `self`);
// the number of processes signalled, -1 when /proc cannot be read. Walks
// down the tree from `root` (not through every process on a busy machine),
// one branch after another; what does not fit in one walk, or came or went
// during it, is left for the next.
int SignalDescendants(pid_t root, pid_t self, int signal) {
  if (!ChildrenListed(root)) return ScanDescendants(root, self, signal);
  constexpr int kMostPending = 1024;
  pid_t pending[kMostPending];
  int count = 0;
  auto push = [&](pid_t child) {
    if (count < kMostPending) pending[count++] = child;
  };
  ForEachChild(root, push);
  int signalled = 0;
  while (count > 0) {
    const pid_t pid = pending[--count];
    if (pid == self || !Alive(pid)) continue;
    ::kill(pid, signal);
    ++signalled;
    ForEachChild(pid, push);
  }
  return signalled;
}

void SleepMilliseconds(long milliseconds) {
  timespec wait{0, milliseconds * 1000000};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// Kills `root` and every process below it, for a tool without a guard:
// stopping it first keeps it from starting more while its branches are
// killed.
void KillProcessTree(pid_t root, pid_t self) {
  ::kill(root, SIGSTOP);
  for (int round = 0; round < 500 && SignalDescendants(root, self, SIGKILL) > 0; ++round) SleepMilliseconds(2);
  ::kill(root, SIGKILL);
}

// Wakes the guard's wait when a child of it ends.
void NoteChildEnded(int) {}

// Reaps every ended child of the guard without waiting; notes the tool's
// status when it is among them. False once the guard has no child left.
bool ReapEnded(pid_t tool, bool& toolEnded, int& toolStatus) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(-1, &status, WNOHANG);
    if (done == 0) return true;
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno != ECHILD;
    }
    if (done == tool) {
      toolEnded = true;
      toolStatus = status;
    }
  }
}

// The guard ends the way the tool ended: its exit code, or its signal
// (without a core dump of the guard).
[[noreturn]] void EndAsTheToolEnded(bool toolEnded, int toolStatus) {
  if (toolEnded && WIFEXITED(toolStatus)) ::_exit(WEXITSTATUS(toolStatus));
  const int signal = toolEnded && WIFSIGNALED(toolStatus) ? WTERMSIG(toolStatus) : SIGKILL;
  ::prctl(PR_SET_DUMPABLE, 0);
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  ::sigaction(signal, &defaults, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::kill(::getpid(), signal);
  ::_exit(128 + signal);
}

// The guard: the tool's parent and a subreaper, so that every process the
// tool's tree leaves behind, also one that left its group and session with
// setsid, comes to the guard rather than to init, and nothing of the tree
// can leave it while the guard lives. It waits until the tool ends or the
// starting process does (the guard pipe, at `guardRead`, reaching its end,
// as also when that process closes it to end the tool at once), then kills
// every process below it until none is left, and ends as the tool did. Only
// SIGKILL ends it. Only system calls: it may be a fork of a threaded process.
[[noreturn]] void RunGuard(int guardRead, pid_t tool) {
  ::close_range(0, static_cast<unsigned>(guardRead) - 1, 0);
  ::close_range(static_cast<unsigned>(guardRead) + 1, ~0u, 0);
  // A tool that signals its own group (kill 0) must not take its guard
  // with it; an ended child interrupts the wait below.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    action.sa_handler = signal == SIGCHLD ? NoteChildEnded : SIG_IGN;
    ::sigaction(signal, &action, nullptr);
  }
  // SIGCHLD stays blocked but while the guard waits, so that a child's end
  // between its reaping and the wait still wakes the wait.
  sigset_t childEnded;
  sigemptyset(&childEnded);
  sigaddset(&childEnded, SIGCHLD);
  ::sigprocmask(SIG_SETMASK, &childEnded, nullptr);
  sigset_t none;
  sigemptyset(&none);
  bool toolEnded = false;
  int toolStatus = 0;
  for (;;) {
    ReapEnded(tool, toolEnded, toolStatus);
    if (toolEnded) break;
    pollfd end{guardRead, POLLIN, 0};
    if (::ppoll(&end, 1, nullptr, &none) > 0) break;
  }
  const pid_t self = ::getpid();
  while (ReapEnded(tool, toolEnded, toolStatus)) {
    // Without /proc the group is all it can find, itself among it.
    if (SignalDescendants(self, self, SIGKILL) < 0) ::kill(0, SIGKILL);
    SleepMilliseconds(2);
  }
  EndAsTheToolEnded(toolEnded, toolStatus);
}

// Marks a start failure's errno as the confinement's, not the exec's: the
// program must not run unconfined, and the player is told why.
constexpr int kConfineFailed = 1 << 30;

// Runs the program in a tool's process, its writes kept beneath the folder
// open at `confineFd` when that is not -1; a failure's errno goes to
// `report`, which the exec closes.
[[noreturn]] void ExecTool(int failed, int report, int confineFd, const char* program, char* const argv[],
                           char* const envp[]) {
  if (!failed && confineFd >= 0) {
    const int unconfined = ConfineWritesToFolder(confineFd);
    if (unconfined != 0) failed = unconfined | kConfineFailed;
  }
  // Nothing of ours leaks into the program.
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

// The last steps of a tool's start, in the process that `parent` started.
// Its signals, group, output and folder are already set. Unguarded, it asks
// the kernel to kill it when `parent` dies and runs the program. Guarded
// (`guardRead` open), it stays as the tool's guard (RunGuard) and runs the
// program in a child that dies with it. Only system calls: it may run in a
// child forked from a threaded process. A failure's errno goes to `report`,
// which the exec closes.
[[noreturn]] void BecomeTool(pid_t parent, int guardRead, int report, int confineFd, const char* program,
                             char* const argv[], char* const envp[]) {
  int failed = 0;
  const bool guarded = guardRead >= 0;
  if (guarded && ::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) failed = errno;
  if (!failed && !guarded && ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed = errno;
  // The parent may have died before the request took hold.
  if (!failed && ::getppid() != parent) ::_exit(127);
  if (failed || !guarded) ExecTool(failed, report, confineFd, program, argv, envp);
  // No signal acts before the guard has set its own; the tool's start
  // clears the mask again.
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  const pid_t guard = ::getpid();
  // No fork handlers: only system calls run in the guard.
  const pid_t tool = ::_Fork();
  if (tool == 0) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) failed = errno;
    if (!failed && ::getppid() != guard) ::_exit(127);
    ExecTool(failed, report, confineFd, program, argv, envp);
  }
  if (tool < 0) ExecTool(errno, report, confineFd, program, argv, envp);
  // The report pipe reaches its end once the tool's exec closed its copy.
  ::close(report);
  RunGuard(guardRead, tool);
}

// A tool that ends with this process is started through a copy of this
// program (the starter): forking this process instead would mark all its
// memory copy-on-write for as long as the fork's guard lives, and every
// page the program then writes, a frame's included, would be copied first.
// The starter gets the tool's environment with this variable added,
// "<g|d>[w]:<parent id>:<report pipe>:<program>" (g: guarded; w: its writes
// confined; the report pipe by its inode number), and the tool's arguments;
// its report pipe's write end is at 3, the guard pipe's read end at 4 and
// the folder its writes are confined to at 5.
constexpr char kStarterVariable[] = "MARVOLUND_TOOL_START=";
constexpr int kStarterReportFd = 3;
constexpr int kStarterGuardFd = 4;
constexpr int kStarterConfineFd = 5;

// The decimal number at `at` (at most 19 digits), moving `at` past it.
bool ReadDecimal(const char*& at, unsigned long long& value) {
  value = 0;
  int digits = 0;
  for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
    if (digits == 19) return false;
    value = value * 10 + static_cast<unsigned>(*at - '0');
  }
  return digits > 0;
}

// Whether `fd` is an end of a pipe, open only for `access` (O_RDONLY or
// O_WRONLY); of the pipe with inode number `inode` unless that is 0.
bool IsPipeEnd(int fd, int access, unsigned long long inode) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  if (inode != 0 && info.st_ino != inode) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) == access;
}

// Runs before main in every start of the program. A start that this
// program made as a starter (its value names the pipe it was handed at 3)
// becomes the tool's start; in any other (the variable set by a user or a
// script) the variable is only removed. Parses by hand: the program's
// other start-up has not run.
__attribute__((constructor(101))) void StartToolIfStarter(int, char** argv, char** envp) {
  if (!argv || !envp) return;
  // The value is the last entry's (the one the starter's parent added); no
  // entry stays for the tool or for the program's own run.
  const char* value = nullptr;
  char** kept = envp;
  for (char** entry = envp; *entry; ++entry) {
    if (std::strncmp(*entry, kStarterVariable, sizeof kStarterVariable - 1) == 0)
      value = *entry + sizeof kStarterVariable - 1;
    else
      *kept++ = *entry;
  }
  *kept = nullptr;
  if (!value) return;
  const char mode = value[0];
  if (mode != 'g' && mode != 'd') return;
  const bool confined = value[1] == 'w';
  const char* at = value + (confined ? 2 : 1);
  if (*at++ != ':') return;
  unsigned long long parent = 0;
  unsigned long long reportPipe = 0;
  if (!ReadDecimal(at, parent) || *at++ != ':' || !ReadDecimal(at, reportPipe) || *at != ':' || at[1] != '/') return;
  const char* program = at + 1;
  if (parent <= 1 || parent > 0x7fffffffull || reportPipe == 0) return;
  if (!IsPipeEnd(kStarterReportFd, O_WRONLY, reportPipe)) return;
  if (mode == 'g' && !IsPipeEnd(kStarterGuardFd, O_RDONLY, 0)) return;
  ::fcntl(kStarterReportFd, F_SETFD, FD_CLOEXEC);
  BecomeTool(static_cast<pid_t>(parent), mode == 'g' ? kStarterGuardFd : -1, kStarterReportFd,
             confined ? kStarterConfineFd : -1, program, argv, envp);
}

// Starts the starter (above) for `program`: posix_spawn shares this
// process's memory until the exec rather than copying it. Returns 0 with
// `pid` set, or the errno of what failed.
int SpawnStarter(const char* program, char* const argv[], const std::vector<std::string>& environment, int outputFd,
                 int errorFd, const char* folder, bool ownGroup, int guardRead, int report, int confineFd, pid_t& pid) {
  struct stat reportPipe {};
  if (::fstat(report, &reportPipe) != 0) return errno;
  std::vector<std::string> starterEnvironment = environment;
  starterEnvironment.push_back(std::string(kStarterVariable) + (guardRead >= 0 ? "g" : "d") +
                               (confineFd >= 0 ? "w:" : ":") + std::to_string(::getpid()) + ":" +
                               std::to_string(reportPipe.st_ino) + ":" + program);
  std::vector<char*> envp = NullTerminated(starterEnvironment);
  // Above the fixed numbers, so that no move overwrites another's source.
  const int reportCopy = ::fcntl(report, F_DUPFD_CLOEXEC, kStarterConfineFd + 1);
  const int guardCopy = guardRead >= 0 ? ::fcntl(guardRead, F_DUPFD_CLOEXEC, kStarterConfineFd + 1) : -1;
  const int confineCopy = confineFd >= 0 ? ::fcntl(confineFd, F_DUPFD_CLOEXEC, kStarterConfineFd + 1) : -1;
  int rc = 0;
  if (reportCopy < 0 || (guardRead >= 0 && guardCopy < 0) || (confineFd >= 0 && confineCopy < 0)) rc = errno;
  SpawnSetup setup;
  if (rc == 0) {
    if (outputFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, outputFd, STDOUT_FILENO);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, errorFd, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, reportCopy, kStarterReportFd);
    if (guardCopy >= 0) posix_spawn_file_actions_adddup2(&setup.actions, guardCopy, kStarterGuardFd);
    if (confineCopy >= 0) posix_spawn_file_actions_adddup2(&setup.actions, confineCopy, kStarterConfineFd);
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, kStarterConfineFd + 1);
    if (folder) posix_spawn_file_actions_addchdir_np(&setup.actions, folder);
    setup.StartClean(ownGroup);
    rc = ::posix_spawn(&pid, "/proc/self/exe", &setup.actions, &setup.attributes, argv, envp.data());
  }
  if (reportCopy >= 0) ::close(reportCopy);
  if (guardCopy >= 0) ::close(guardCopy);
  if (confineCopy >= 0) ::close(confineCopy);
  return rc;
}

// The same start by fork, where the starter cannot run (no /proc, say).
int ForkTool(const char* program, char* const argv[], char* const envp[], int outputFd, int errorFd, const char* folder,
             bool ownGroup, int guardRead, int report, int confineFd, pid_t& pid) {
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
    if (!failed) BecomeTool(parent, guardRead, report, confineFd, program, argv, envp);
    [[maybe_unused]] const ssize_t written = ::write(report, &failed, sizeof failed);
    ::_exit(127);
  }
  const int forkError = forked < 0 ? errno : 0;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pid = forked;
  return forkError;
}

// What posix_spawn does, and one thing it cannot: the child asks to be
// killed when its parent dies. With its own group the child is the tool's
// guard, which runs the program in a child of its own (RunGuard). Returns 0
// with `pid` set, or the errno of what failed (also of the exec, reported
// through a pipe that the exec closes). `guardRead` (open only with a group)
// is closed here. `confineFd` (-1: none) is the folder the tool's writes are
// kept beneath.
int StartEndingWithParent(const char* program, char* const argv[], const std::vector<std::string>& environment,
                          int outputFd, int errorFd, const char* folder, bool ownGroup, int guardRead, int confineFd,
                          pid_t& pid) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    if (guardRead >= 0) ::close(guardRead);
    return error;
  }
  int rc = SpawnStarter(program, argv, environment, outputFd, errorFd, folder, ownGroup, guardRead, report[1],
                        confineFd, pid);
  if (rc != 0) {
    std::vector<char*> envp = NullTerminated(environment);
    rc =
        ForkTool(program, argv, envp.data(), outputFd, errorFd, folder, ownGroup, guardRead, report[1], confineFd, pid);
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
  // The folder is held open from here: a folder put at its name later is
  // not the one the child may write in.
  int confineFd = -1;
  if (!options.writableFolder.empty()) {
    if (!options.endWithParent) return fail("writes are confined only for a child that ends with its parent");
    confineFd = ::open(options.writableFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (confineFd < 0) return fail("cannot open " + options.writableFolder + ": " + ErrnoText(errno));
  }
  struct ConfineFdCloser {
    int& fd;
    ~ConfineFdCloser() { CloseQuietly(fd); }
  } closeConfineFd{confineFd};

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
                                  options.ownProcessGroup, guard[0], confineFd, pid)
          : ::posix_spawn(&pid, options.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  if (outputFd >= 0) ::close(outputFd);  // the child has its own copies now
  CloseQuietly(errorFd);
  if (rc != 0) {
    CloseQuietly(pipeFds[0]);
    CloseQuietly(errorFds[0]);
    CloseQuietly(guard[1]);
    if (rc & kConfineFailed)
      return fail("cannot keep its writes inside " + options.writableFolder + ": " + ErrnoText(rc & ~kConfineFailed));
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
