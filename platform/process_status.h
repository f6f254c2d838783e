#pragma once
// The kernel's status text of this process (memory sizes, thread count), and
// whether a process of a given id is there.

#include <string>
#include <vector>

namespace platform {

// The lines of /proc/self/status, without line breaks. False (and no lines)
// where the system offers no such file.
bool ReadProcessStatus(std::vector<std::string>& lines);

// This process's id.
int CurrentProcessId();
// True while a process with this id exists (ours to signal or not); an id
// may have been given to another process since.
bool ProcessIdInUse(int pid);

}  // namespace platform
