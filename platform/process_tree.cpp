#include "platform/process_tree.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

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

}  // namespace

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

}  // namespace platform
