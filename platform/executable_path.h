#pragma once
// Where the running program's own file is.

#include <string>

namespace platform {

// The absolute path of the running executable (links resolved), or "" when
// the system cannot say. Unlike argv[0] it has a folder also when the program
// was started through PATH.
std::string ExecutablePath();

}  // namespace platform
