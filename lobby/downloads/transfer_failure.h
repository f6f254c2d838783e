#pragma once
// Why a fetch by curl or wget failed, in plain words for the player: read
// from how the run ended, and for a tool that exited, from its exit status
// and what it printed.

#include <string>

#include "lobby/downloads/command_runner.h"

namespace palvestrine {

// The reason a fetch failed, from the run's ending: a stall, a speed under
// the floor, a rule's refusal or a stop in the runner's own words, "timed
// out"; for a tool that exited, the HTTP status, "received N of M bytes",
// else what the tool's exit status means in its manual with the tool's own
// message. `received` is the bytes it had written (-1: unknown);
// `writtenFile`, when given, is the file it wrote: a write failure there on a
// full file system says so.
std::string TransferFailureReason(const CommandResult& result, long long received, const std::string& writtenFile = "");

}  // namespace palvestrine
