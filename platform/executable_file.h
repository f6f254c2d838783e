#pragma once
// Whether a file can be started by this user, and where programs are looked for.

#include <string>
#include <vector>

namespace platform {

// True when `path` (links followed) is a regular file that the calling user
// may execute (access with X_OK).
bool IsUserExecutableFile(const std::string& path);

// The folders of a program search path (the value of PATH), in order: split
// at this system's separator, keeping only absolute entries, so that an empty
// or relative entry never makes the current folder a place programs come from.
std::vector<std::string> SearchPathFolders(const std::string& value);

}  // namespace platform
