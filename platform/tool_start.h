#pragma once
// The start of a tool that ends with this process (ChildOptions::endWithParent),
// its writes kept beneath one folder when asked.

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// Marks a start failure's errno as the confinement's, not the exec's: the
// program must not run unconfined, and the player is told why.
constexpr int kConfineFailed = 1 << 30;

// What posix_spawn does, and one thing it cannot: the child asks to be
// killed when its parent dies. With its own group the child is the tool's
// guard, which runs the program in a child of its own (RunGuard). Returns 0
// with `pid` set, or the errno of what failed (also of the exec, reported
// through a pipe that the exec closes). `guardRead` (open only with a group)
// is closed here. `confineFd` (-1: none) is the folder the tool's writes are
// kept beneath.
int StartEndingWithParent(const char* program, char* const argv[], const std::vector<std::string>& environment,
                          int outputFd, int errorFd, const char* folder, bool ownGroup, int guardRead, int confineFd,
                          pid_t& pid);

}  // namespace platform
