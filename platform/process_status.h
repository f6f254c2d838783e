#pragma once
// The kernel's status text of this process (memory sizes, thread count).

#include <string>
#include <vector>

namespace platform {

// The lines of /proc/self/status, without line breaks. False (and no lines)
// where the system offers no such file.
bool ReadProcessStatus(std::vector<std::string>& lines);

}  // namespace platform
