#pragma once
// Why a fetch by curl or wget failed, in plain words for the player: read
// from how the run ended, and for a tool that exited, from its exit status
// and what it printed.

#include <string>

#include "lobby/downloads/command_runner.h"
#include "lobby/downloads/download_text.h"

namespace palvestrine {

// The reason a fetch failed, from the run's ending: a stall, a speed under
// the floor, a rule's refusal or a stop in the runner's own words, "timed
// out"; a tool that could not start, was killed by a signal or lost, as the
// runner read its end ("the download tool was killed by signal: Killed");
// for a tool that exited, the HTTP status (a 404 or 410 of the kind
// NotFound), "received N of M bytes", else what the tool's exit status means
// in its manual with the tool's own message. `received` is the bytes it had
// written (-1: unknown); `writtenFile`, when given, is the file it wrote: a
// write failure there on a full file system says so.
FetchFailure TransferFailureReason(const CommandResult& result, long long received,
                                   const std::string& writtenFile = "");

}  // namespace palvestrine
