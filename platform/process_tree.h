#pragma once
// Ending a tool's whole tree of processes, also those that left its group
// with setsid. A tool's guard runs this, maybe in a child forked from a
// threaded process, so only system calls and plain stack memory are used:
// no allocation, no locks, no formatted output.

#include <sys/types.h>

namespace platform {

// One signal to every live process below `root` (not `root`, not `self`);
// the number of processes signalled, -1 when /proc cannot be read.
int SignalDescendants(pid_t root, pid_t self, int signal);
// Kills `root` and every process below it, for a tool without a guard.
void KillProcessTree(pid_t root, pid_t self);
// Sleeps that long, through interruptions.
void SleepMilliseconds(long milliseconds);

}  // namespace platform
