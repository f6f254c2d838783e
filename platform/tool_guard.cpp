#include "platform/tool_guard.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process_tree.h"

namespace platform {
namespace {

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

}  // namespace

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

}  // namespace platform
