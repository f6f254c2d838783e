#pragma once
// The guard of a tool that leads a process group of its own and ends with
// this process: it leads the group, runs the tool in a child and ends the
// tool's whole tree when either ends.

#include <sys/types.h>

namespace platform {

// The guard: the tool's parent and a subreaper, so that every process the
// tool's tree leaves behind, also one that left its group and session with
// setsid, comes to the guard rather than to init, and nothing of the tree
// can leave it while the guard lives. It waits until the tool ends or the
// starting process does (the guard pipe, at `guardRead`, reaching its end,
// as also when that process closes it to end the tool at once), then kills
// every process below it until none is left, and ends as the tool did. Only
// SIGKILL ends it. Only system calls: it may be a fork of a threaded process.
[[noreturn]] void RunGuard(int guardRead, pid_t tool);

}  // namespace platform
