#include "lobby/downloads/command_runner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>

#include "lobby/downloads/download_text.h"
#include "lobby/downloads/mirror_url.h"
#include "lobby/downloads/stop_flag.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/settings.h"
#include "platform/child_process.h"

namespace palvestrine {
namespace {

// Beyond this much, further output of a tool is read but not kept.
constexpr size_t kOutputCap = 64u << 20;
// How long a tool gets to end on SIGTERM before it is killed.
constexpr double kTerminateGraceSeconds = 2.0;
constexpr size_t kLoggedLines = 80;
constexpr size_t kLoggedLineBytes = 180;

bool IsBareCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '_':
    case '+':
    case '-':
    case '=':
    case '.':
    case ',':
    case '/':
    case ':':
    case '@':
    case '%':
    case '\\': return true;
    default: return false;
  }
}

void AppendCapped(std::string& to, const std::string& piece, size_t cap = kOutputCap) {
  if (to.size() < cap) to.append(piece, 0, cap - to.size());
}

// Size of the watched file; -1 while it is not there.
long long WatchedSize(const std::string& file) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  return ec ? -1 : static_cast<long long>(size);
}

}  // namespace

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    bool bare = !argument.empty();
    for (const char c : argument) bare = bare && IsBareCharacter(c);
    if (bare) {
      line += argument;
      continue;
    }
    line += '"';
    for (const char c : argument) {
      if (c == '"') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

std::string DisplayCommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> shown;
  shown.reserve(arguments.size());
  for (const std::string& argument : arguments) shown.push_back(RedactUrl(argument));
  return JoinCommandLine(shown);
}

std::vector<std::pair<std::string, std::string>> SplitEnvironmentAssignments(
    const std::vector<std::string>& assignments) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string& text : assignments) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    pairs.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return pairs;
}

namespace {

// The child of a run: its arguments, the environment with the run's
// assignments (an empty value unsets), its output captured.
platform::ChildOptions ChildOptionsFor(const CommandRun& run) {
  platform::ChildOptions options;
  options.program = run.arguments[0];
  options.arguments = run.arguments;
  options.environment = ChildEnvironment();
  for (const auto& [name, value] : SplitEnvironmentAssignments(run.assignments)) {
    if (value.empty())
      platform::UnsetEnvironmentVariable(options.environment, name);
    else
      platform::SetEnvironmentVariable(options.environment, name, value);
  }
  options.captureOutput = true;
  options.separateErrorOutput = !run.mergeErrorOutput;
  // What a tool starts (a curl of a script, a helper) ends with it.
  options.ownProcessGroup = true;
  // Nor does it outlive the program, even one killed outright.
  options.endWithParent = true;
  options.writableFolder = run.writableFolder;
  return options;
}

using Clock = std::chrono::steady_clock;

Clock::time_point Later(Clock::time_point from, double seconds) {
  return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// A run's words for how it ended when it did not exit by itself (`note`,
// else the signal or the lost track), after its output, with its exit
// status or -1.
void RecordEnding(const CommandRun& run, const platform::ChildStatus& status, std::optional<CommandEnding> ending,
                  std::string note, CommandResult& result) {
  if (!ending && status.state == platform::ChildState::Exited) {
    result.status = status.exitCode;
    result.ending = CommandEnding::Exited;
    return;
  }
  result.status = -1;
  if (ending) {
    result.ending = *ending;
  } else if (status.state == platform::ChildState::Signalled) {
    result.ending = CommandEnding::Signalled;
    note = "killed by signal: " + platform::SignalDescription(status.signal);
  } else {
    result.ending = CommandEnding::Lost;
    note = "could no longer be waited for: " + status.error;
  }
  std::string& to = run.mergeErrorOutput ? result.output : result.errorOutput;
  if (!to.empty() && to.back() != '\n') to += '\n';
  to += run.arguments[0] + ": " + note + "\n";
  result.note = std::move(note);
}

// The runner's words for an ending it brought about.
std::string EndingNote(const CommandRun& run, CommandEnding ending) {
  switch (ending) {
    case CommandEnding::TooLarge: return "stopped: " + (run.sizeCapText.empty() ? "too much data" : run.sizeCapText);
    case CommandEnding::Stopped: return StoppedText();
    case CommandEnding::TimedOut:
      return "timed out after " + std::to_string(static_cast<long long>(run.timeLimitSeconds)) + " seconds";
    case CommandEnding::Stalled: return StalledText(static_cast<int>(run.stallSeconds));
    case CommandEnding::TooSlow: return TooSlowText(static_cast<int>(run.stallSeconds));
    default: return {};
  }
}

// Starts the run's child; false with the result saying why when it did not
// start (an empty command, the program shutting down, a failed start).
bool StartChild(const CommandRun& run, platform::ChildProcess& child, CommandResult& result) {
  if (run.arguments.empty() || run.arguments[0].empty()) {
    result.output = result.note = "empty command";
    return false;
  }
  const platform::ChildOptions options = ChildOptionsFor(run);
  if (StopRequested()) {
    // At shutdown no new step begins.
    result.ending = CommandEnding::Stopped;
    result.note = StoppedText();
    result.output = run.arguments[0] + ": " + result.note;
    return false;
  }
  std::string error;
  if (!child.Start(options, &error)) {
    result.output = "cannot start " + run.arguments[0] + ": " + error;
    result.note = error;
    return false;
  }
  return true;
}

// What a running child has brought so far, kept in its result, and the
// limits that may end it: the size cap, the stop flags, the time limit, the
// stall limit and the speed floor.
class RunWatch {
 public:
  RunWatch(const CommandRun& run, CommandResult& result)
      : run_(run),
        result_(result),
        deadline_(Later(Clock::now(), run.timeLimitSeconds)),
        lastProgress_(Clock::now()),
        watchedSize_(run.watchFile.empty() ? -1 : WatchedSize(run.watchFile)),
        windowStart_(Clock::now()) {}

  // Takes what the child wrote since the last look, and notes progress.
  void Collect(platform::ChildProcess& child) {
    const std::string output = child.ReadOutput();
    outputBytes_ += output.size();
    NoteProgressLines(output);
    AppendCapped(
        result_.output, output,
        run_.maxBytes > 0 && run_.watchFile.empty() ? std::min<uint64_t>(kOutputCap, run_.maxBytes) : kOutputCap);
    const std::string errors = child.ReadErrorOutput();
    NoteProgressLines(errors);
    if (!errors.empty()) {
      AppendCapped(result_.errorOutput, errors);
      if (run_.onErrorOutput) run_.onErrorOutput(errors);
    }
    if (run_.watchFile.empty()) {
      if (!output.empty() || !errors.empty()) lastProgress_ = Clock::now();
    } else if (const long long size = WatchedSize(run_.watchFile); size != watchedSize_) {
      watchedSize_ = size;
      lastProgress_ = Clock::now();
    }
  }

  // The limit that ends the run now, if one does.
  std::optional<CommandEnding> DueEnding() {
    if (OverCap()) return CommandEnding::TooLarge;
    if (StopRequested()) return CommandEnding::Stopped;
    const auto now = Clock::now();
    if (now >= deadline_) return CommandEnding::TimedOut;
    if (run_.stallSeconds > 0 && now >= Later(lastProgress_, run_.stallSeconds)) return CommandEnding::Stalled;
    if (TooSlow()) return CommandEnding::TooSlow;
    return std::nullopt;
  }

  bool OverCap() const {
    if (run_.maxBytes == 0) return false;
    // Counted as it arrives: what is kept stops at the output cap, which a
    // size cap may equal.
    if (run_.watchFile.empty()) return outputBytes_ > run_.maxBytes;
    const long long size = WatchedSize(run_.watchFile);
    return size >= 0 && static_cast<uint64_t>(size) > run_.maxBytes;
  }

 private:
  // The most the progress lines have said; the unfinished line at the end
  // of the output read so far is kept to be read whole.
  void NoteProgressLines(const std::string& text) {
    if (!run_.progressLineBytes || text.empty()) return;
    progressTail_ += text;
    const size_t lineEnd = progressTail_.find_last_of("\r\n");
    if (lineEnd == std::string::npos) {
      if (progressTail_.size() > 4096) progressTail_.erase(0, progressTail_.size() - 4096);
      return;
    }
    saidBytes_ = std::max(saidBytes_, ProgressLineBytes(progressTail_.substr(0, lineEnd + 1)));
    progressTail_.erase(0, lineEnd + 1);
  }

  uint64_t ProgressBytes() const {
    if (run_.progressLineBytes) return saidBytes_;
    if (run_.watchFile.empty()) return outputBytes_;
    return static_cast<uint64_t>(std::max(0ll, WatchedSize(run_.watchFile)));
  }

  // True when the last window of the speed floor brought less than the
  // floor; else a new window begins once one has passed. The first window
  // opens with the first data (until then only a stall can end the
  // transfer, so that a stall is never said as a trickle).
  bool TooSlow() {
    if (run_.minBytesPerSecond <= 0 || run_.stallSeconds <= 0) return false;
    if (!windowOpen_) {
      if (ProgressBytes() == 0) return false;
      windowOpen_ = true;
      windowStart_ = lastProgress_;
    }
    const auto now = Clock::now();
    if (now < Later(windowStart_, run_.stallSeconds)) return false;
    const uint64_t bytes = ProgressBytes();
    if (static_cast<double>(bytes - std::min(bytes, windowBytes_)) < run_.minBytesPerSecond * run_.stallSeconds)
      return true;
    windowStart_ = now;
    windowBytes_ = bytes;
    return false;
  }

  const CommandRun& run_;
  CommandResult& result_;
  const Clock::time_point deadline_;
  Clock::time_point lastProgress_;
  long long watchedSize_;
  uint64_t outputBytes_ = 0;  // all standard output, also past the cap
  uint64_t saidBytes_ = 0;
  std::string progressTail_;
  // The speed floor's window: when it began and what had come by then.
  bool windowOpen_ = false;
  Clock::time_point windowStart_;
  uint64_t windowBytes_ = 0;
};

// Watches the child until it ends by itself (what is left in its pipes
// read) or a limit ends it (then it is terminated): which limit, if one did,
// with its words in `note`, taken before the child is ended.
std::optional<CommandEnding> WatchUntilEnd(const CommandRun& run, platform::ChildProcess& child, RunWatch& watch,
                                           std::string& note) {
  for (;;) {
    if (child.OutputOpen()) {
      child.WaitForOutput(0.05);
    } else {
      // Its output is closed, so it is about to end: look often.
      for (int i = 0; i < 50 && child.Poll().state == platform::ChildState::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    watch.Collect(child);
    if (child.Poll().state != platform::ChildState::Running) {
      // What is still in the pipes; a program it left behind that keeps a
      // pipe open is not waited for.
      while (child.OutputOpen() && child.WaitForOutput(0.2)) watch.Collect(child);
      return std::nullopt;
    }
    if (const std::optional<CommandEnding> ending = watch.DueEnding()) {
      note = EndingNote(run, *ending);
      child.Terminate(kTerminateGraceSeconds);
      return ending;
    }
  }
}

}  // namespace

CommandResult RunCommand(const CommandRun& run) {
  CommandResult result;
  platform::ChildProcess child;
  if (!StartChild(run, child, result)) return result;
  RunWatch watch(run, result);
  std::string note;
  std::optional<CommandEnding> ending = WatchUntilEnd(run, child, watch, note);
  watch.Collect(child);
  if (!ending && watch.OverCap()) {
    ending = CommandEnding::TooLarge;
    note = EndingNote(run, *ending);
  }
  RecordEnding(run, child.Poll(), ending, std::move(note), result);
  return result;
}

std::string EndingText(const CommandResult& result) {
  // The runner's own words where it has them; these where it has none.
  auto said = [&](const char* fallback) { return result.note.empty() ? std::string(fallback) : result.note; };
  switch (result.ending) {
    case CommandEnding::Exited: return "exited with status " + std::to_string(result.status);
    case CommandEnding::NotStarted: return "could not be started: " + said("no reason given");
    case CommandEnding::Signalled: return "was " + said("killed by a signal");
    case CommandEnding::Lost: return said("could no longer be waited for");
    case CommandEnding::TimedOut: return said("timed out");
    case CommandEnding::Stalled: return said("stalled");
    case CommandEnding::TooSlow: return said("too slow");
    case CommandEnding::TooLarge: return "was " + said("stopped: too much data");
    case CommandEnding::Stopped: return "was " + said("stopped");
    case CommandEnding::Refused: return "was refused: " + said("the fetch's rules refused it");
  }
  return "ended in an unknown way";
}

std::string CombinedOutput(const CommandResult& result) {
  std::string text = result.output;
  if (!text.empty() && text.back() != '\n' && !result.errorOutput.empty()) text += '\n';
  return text + result.errorOutput;
}

StallWatch TransferStall(const std::string& file) { return {static_cast<double>(StallLimitSeconds()), file}; }

CommandResult RunCommandCapture(const std::vector<std::string>& arguments, const std::vector<std::string>& assignments,
                                double timeLimitSeconds, const StallWatch& stall) {
  CommandRun run;
  run.arguments = arguments;
  run.assignments = assignments;
  run.timeLimitSeconds = timeLimitSeconds;
  run.stallSeconds = stall.seconds;
  run.watchFile = stall.watchFile;
  return RunCommand(run);
}

CommandRun SyncCommandRun(const std::vector<std::string>& arguments, const std::vector<std::string>& assignments,
                          double timeLimitSeconds, const StallWatch& stall) {
  CommandRun run;
  run.arguments = arguments;
  run.assignments = assignments;
  run.timeLimitSeconds = timeLimitSeconds;
  run.mergeErrorOutput = true;
  run.stallSeconds = stall.seconds;
  run.watchFile = stall.watchFile;
  if (stall.progressLineFloor) {
    run.progressLineBytes = true;
    run.minBytesPerSecond = static_cast<double>(kMinTransferBytesPerSecond);
  }
  return run;
}

bool RunSyncCommand(const std::vector<std::string>& arguments, std::vector<std::string>& log,
                    const std::vector<std::string>& assignments, double timeLimitSeconds, const StallWatch& stall,
                    CommandResult* result) {
  return RunSyncCommandRun(SyncCommandRun(arguments, assignments, timeLimitSeconds, stall), log, result);
}

bool RunSyncCommandRun(const CommandRun& run, std::vector<std::string>& log, CommandResult* result) {
  std::string display;
  for (const std::string& assignment : run.assignments) display += "set " + RedactUrl(assignment) + " && ";
  display += DisplayCommandLine(run.arguments);
  log.push_back("sync running: " + display);
  CommandResult ran = RunCommand(run);
  const bool ok = LogSyncResult(ran, log);
  if (result) *result = std::move(ran);
  return ok;
}

bool LogSyncResult(const CommandResult& result, std::vector<std::string>& log) {
  AppendOutputLines(log, result.output, kLoggedLines);
  if (!result.Succeeded()) {
    log.push_back(FailedCommandLine(result));
    return false;
  }
  log.push_back("sync command complete");
  return true;
}

std::string FailedCommandLine(const CommandResult& result) {
  if (result.ending == CommandEnding::Exited) return "sync command failed with exit " + std::to_string(result.status);
  return "sync command failed: " + EndingText(result);
}

void AppendOutputLines(std::vector<std::string>& log, const std::string& output, size_t maxLines) {
  size_t lines = 0;
  size_t start = 0;
  while (start < output.size() && lines < maxLines) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    ++lines;
    std::string line = output.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t cr = line.rfind('\r');
    if (cr != std::string::npos) line.erase(0, cr + 1);
    line = StripControlCharacters(line);
    if (!line.empty()) log.push_back("sync: " + std::string(CutField(line, kLoggedLineBytes)));
    start = end + 1;
  }
}

std::string UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

}  // namespace palvestrine
