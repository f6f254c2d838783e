#include "platform/process_status.h"

#include <fstream>

namespace platform {

bool ReadProcessStatus(std::vector<std::string>& lines) {
  lines.clear();
  std::ifstream in("/proc/self/status");
  if (!in) return false;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return true;
}

}  // namespace platform
