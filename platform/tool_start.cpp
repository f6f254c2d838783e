// The starter: a copy of this program that becomes a tool's start. Its hook
// runs before main in every start of the program; it lives here, beside
// StartEndingWithParent, so that every program that can start such a tool
// links it.

#include "platform/tool_start.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/spawn_setup.h"
#include "platform/tool_guard.h"
#include "platform/write_confinement.h"

namespace platform {
namespace {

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
}  // namespace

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

}  // namespace platform
