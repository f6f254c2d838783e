/*
 * Reads this process's status and probes process ids.
 */
#include "platform/process_status.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <unistd.h>

namespace platform {

bool ReadProcessStatus(std::vector<std::string>& lines) {
  lines.clear();
  std::ifstream in("/proc/self/status");
  if (!in) return false;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

// Signal 0 only tests for existence, and EPERM still proves it. Zero and negative ids would
// address process groups.
bool ProcessIdInUse(int pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace platform
