#pragma once
// Running the external download tools (pr-downloader, curl, wget, 7-Zip, tar):
// from an argument vector, never through a shell, with environment changes for
// the child only, both output streams read, the real exit status, a time limit,
// and an end when the program shuts down (StopRequested).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace palvestrine {

// Time limits of the tools, in seconds: a listing or metadata query, and a
// transfer, an unpacking or a pr-downloader run.
constexpr double kQueryTimeLimitSeconds = 300;
constexpr double kToolTimeLimitSeconds = 4 * 3600;

// How a command's run ended: the one reading of it every caller decides on.
enum class CommandEnding {
  Exited,      // it ended by itself: `status` is its exit status
  NotStarted,  // it could not start (or the program was shutting down)
  Signalled,   // a signal killed it
  Lost,        // it could no longer be waited for
  TimedOut,    // the time limit ended it
  Stalled,     // a transfer that brought nothing for the stall limit
  TooSlow,     // a transfer under the speed floor over the stall limit
  TooLarge,    // its output or file passed the size cap
  Stopped,     // the program is shutting down, or the player cancelled the job
  Refused,     // the fetch's rules refused it (RunToolFetch): an address, a redirect, credentials
};

struct CommandResult {
  // The exit status; -1 when the command did not exit by itself (`ending`
  // says how it ended, and `note` in words).
  int status = -1;
  CommandEnding ending = CommandEnding::NotStarted;
  std::string output;       // standard output, byte for byte
  std::string errorOutput;  // standard error, then the runner's own note
  // The runner's words on an ending other than Exited, as its output's last
  // line has them after the program's name: "stalled: no data for 60 s",
  // "timed out after 300 seconds", "stopped: more than 1024 MiB, ...",
  // "killed by signal: Killed"; for a run that could not start, why.
  std::string note;

  // It exited by itself with status 0.
  bool Succeeded() const { return ending == CommandEnding::Exited && status == 0; }
};

// The run's standard output, then its error output from a line of its own.
std::string CombinedOutput(const CommandResult& result);

// How a run ended, in words that follow the tool's name ("pr-downloader was
// killed by signal: Killed"), one row for each ending: "exited with status
// 2", "could not be started: <why>", "was killed by signal: <signal>",
// "could no longer be waited for: <why>", "timed out after 300 seconds",
// "stalled: no data for 60 s", "too slow: ...", "was stopped: more than
// ...", "was cancelled", "was refused: <the rule>".
std::string EndingText(const CommandResult& result);

// One command and how to run it.
struct CommandRun {
  std::vector<std::string> arguments;    // the program's path first
  std::vector<std::string> assignments;  // "NAME=value" for the child; "NAME=" removes NAME
  double timeLimitSeconds = kToolTimeLimitSeconds;
  // Standard error goes into `output` as well, in the order written.
  bool mergeErrorOutput = false;
  // Called with each piece of standard error as it arrives.
  std::function<void(const std::string&)> onErrorOutput;
  // The file the tool writes, when it writes one: the size cap and the
  // stall watch look at it instead of the tool's output.
  std::string watchFile;
  // A size cap (0: none): the tool is ended once its standard output, or
  // `watchFile` when set, grows beyond it; `sizeCapText` says why in the
  // runner's note ("more than N MiB, ...").
  uint64_t maxBytes = 0;
  std::string sizeCapText;
  // A transfer: ended as stalled when it makes no progress for this long
  // (0: never). Progress is growth of `watchFile` when one is named (a
  // progress bar may redraw without data arriving), else any output.
  double stallSeconds = 0;
  // With stallSeconds: also ended as too slow when less than this many bytes
  // a second (growth of `watchFile`, else of standard output) arrive over a
  // window of stallSeconds (0: no floor).
  double minBytesPerSecond = 0;
  // The floor counts the bytes the tool's progress lines say have arrived
  // (ProgressLineBytes) instead of the output's or the file's growth: for a
  // tool that writes many files of its own choosing.
  bool progressLineBytes = false;
  // When not empty, the tool and what it starts may change files only
  // beneath this folder (platform::ChildOptions::writableFolder).
  std::string writableFolder;
};

// How a transfer run through RunSyncCommand is watched for a stall.
struct StallWatch {
  double seconds = 0;     // 0: not watched
  std::string watchFile;  // empty: the tool's output counts as progress
  // The transfer speed floor over the bytes the tool's progress lines give
  // (CommandRun::progressLineBytes).
  bool progressLineFloor = false;
};
// The calling worker's stall limit, watching `file` (or the output).
StallWatch TransferStall(const std::string& file = "");

CommandResult RunCommand(const CommandRun& run);

// The command line as a log shows it: arguments made only of letters, digits
// and _+-=.,/:@%\ stand bare, the others in double quotes with a backslash
// before each inner quote. Never run: only shown.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// JoinCommandLine with user names and passwords taken out of URLs: what the
// log shows of a command.
std::string DisplayCommandLine(const std::vector<std::string>& arguments);

// "A=1=2" -> (A, "1=2"); texts without '=' or starting with it are skipped.
std::vector<std::pair<std::string, std::string>> SplitEnvironmentAssignments(
    const std::vector<std::string>& assignments);

// Runs the command with the assignments for the child and a time limit; the
// output is its standard output alone. "empty command" and status -1 for an
// empty argument list.
CommandResult RunCommandCapture(const std::vector<std::string>& arguments, const std::vector<std::string>& assignments,
                                double timeLimitSeconds = kQueryTimeLimitSeconds, const StallWatch& stall = {});

// Logs "sync running: " and the command (with "set A=B &&" for each
// assignment), then up to 80 lines of its output and error output, each
// "sync: " and at most 180 bytes, then "sync command complete" or
// FailedCommandLine. True when it succeeded. `result` (when
// given) gets the run's result, for the caller to tell why it failed.
bool RunSyncCommand(const std::vector<std::string>& arguments, std::vector<std::string>& log,
                    const std::vector<std::string>& assignments = {}, double timeLimitSeconds = kToolTimeLimitSeconds,
                    const StallWatch& stall = {}, CommandResult* result = nullptr);
// The run RunSyncCommand makes of its arguments, for a caller that adds to it.
CommandRun SyncCommandRun(const std::vector<std::string>& arguments, const std::vector<std::string>& assignments,
                          double timeLimitSeconds, const StallWatch& stall);
// RunSyncCommand for a run made above (with what the caller added).
bool RunSyncCommandRun(const CommandRun& run, std::vector<std::string>& log, CommandResult* result = nullptr);
// What RunSyncCommand logs after the running line, for a result the caller
// ran itself.
bool LogSyncResult(const CommandResult& result, std::vector<std::string>& log);
// The log's line for a run that failed: "sync command failed with exit N",
// or for a run that did not exit by itself "sync command failed: " and how
// it ended (EndingText).
std::string FailedCommandLine(const CommandResult& result);

// Appends "sync: " and the first 180 bytes of each non-empty line of a
// tool's output, looking at no more than `maxLines` lines; a line rewritten
// with carriage returns (a progress bar) counts as its last state.
void AppendOutputLines(std::vector<std::string>& log, const std::string& output, size_t maxLines);

// Percent-encodes one URL path segment: letters, digits and -._~ stay, every
// other byte becomes %XX (upper-case hex).
std::string UrlEncode(const std::string& text);

}  // namespace palvestrine
