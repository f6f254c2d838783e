#pragma once
// Whether a file can be started by this user.

#include <string>

namespace platform {

// True when `path` (links followed) is a regular file that the calling user
// may execute (access with X_OK).
bool IsUserExecutableFile(const std::string& path);

}  // namespace platform
