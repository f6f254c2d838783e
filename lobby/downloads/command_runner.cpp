#include "lobby/downloads/command_runner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "lobby/downloads/download_text.h"
#include "lobby/downloads/stop_flag.h"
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
  return options;
}

// The run's exit code; for a run that did not exit by itself, -1 and why
// (`ending`, else the signal or the lost track), after its output.
void RecordEnding(const CommandRun& run, const platform::ChildStatus& status, std::string ending,
                  CommandResult& result) {
  if (ending.empty() && status.state == platform::ChildState::Exited) {
    result.status = status.exitCode;
    result.ending = CommandEnding::Exited;
    return;
  }
  result.status = -1;
  if (ending.empty()) {
    const bool signalled = status.state == platform::ChildState::Signalled;
    result.ending = signalled ? CommandEnding::Signalled : CommandEnding::Lost;
    ending = signalled ? "killed by signal: " + platform::SignalDescription(status.signal)
                       : "lost track of the program: " + status.error;
  }
  std::string& to = run.mergeErrorOutput ? result.output : result.errorOutput;
  if (!to.empty() && to.back() != '\n') to += '\n';
  to += run.arguments[0] + ": " + ending + "\n";
}

}  // namespace

CommandResult RunCommand(const CommandRun& run) {
  CommandResult result;
  if (run.arguments.empty() || run.arguments[0].empty()) {
    result.output = "empty command";
    return result;
  }
  const platform::ChildOptions options = ChildOptionsFor(run);
  if (StopRequested()) {
    // At shutdown no new step begins.
    result.ending = CommandEnding::Stopped;
    result.output = run.arguments[0] + ": " + StoppedText();
    return result;
  }

  platform::ChildProcess child;
  std::string error;
  if (!child.Start(options, &error)) {
    result.output = "cannot start " + run.arguments[0] + ": " + error;
    return result;
  }
  using Clock = std::chrono::steady_clock;
  auto later = [](Clock::time_point from, double seconds) {
    return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  };
  const auto deadline = later(Clock::now(), run.timeLimitSeconds);
  auto lastProgress = Clock::now();
  long long watchedSize = run.watchFile.empty() ? -1 : WatchedSize(run.watchFile);
  uint64_t outputBytes = 0;  // all standard output, also past the cap
  // The most the progress lines have said; the unfinished line at the end of
  // the output read so far is kept to be read whole.
  uint64_t saidBytes = 0;
  std::string progressTail;
  auto noteProgressLines = [&](const std::string& text) {
    if (!run.progressLineBytes || text.empty()) return;
    progressTail += text;
    const size_t lineEnd = progressTail.find_last_of("\r\n");
    if (lineEnd == std::string::npos) {
      if (progressTail.size() > 4096) progressTail.erase(0, progressTail.size() - 4096);
      return;
    }
    saidBytes = std::max(saidBytes, ProgressLineBytes(progressTail.substr(0, lineEnd + 1)));
    progressTail.erase(0, lineEnd + 1);
  };
  auto progressBytes = [&]() -> uint64_t {
    if (run.progressLineBytes) return saidBytes;
    if (run.watchFile.empty()) return outputBytes;
    return static_cast<uint64_t>(std::max(0ll, WatchedSize(run.watchFile)));
  };
  // The speed floor's window: when it began and what had come by then. The
  // first opens with the first data (until then only a stall can end the
  // transfer, so that a stall is never said as a trickle).
  bool windowOpen = false;
  auto windowStart = Clock::now();
  uint64_t windowBytes = 0;
  // True when the last window brought less than the floor; else a new
  // window begins once one has passed.
  auto tooSlow = [&] {
    if (run.minBytesPerSecond <= 0 || run.stallSeconds <= 0) return false;
    if (!windowOpen) {
      if (progressBytes() == 0) return false;
      windowOpen = true;
      windowStart = lastProgress;
    }
    const auto now = Clock::now();
    if (now < later(windowStart, run.stallSeconds)) return false;
    const uint64_t bytes = progressBytes();
    if (static_cast<double>(bytes - std::min(bytes, windowBytes)) < run.minBytesPerSecond * run.stallSeconds)
      return true;
    windowStart = now;
    windowBytes = bytes;
    return false;
  };
  auto collect = [&] {
    const std::string output = child.ReadOutput();
    outputBytes += output.size();
    noteProgressLines(output);
    AppendCapped(result.output, output,
                 run.maxBytes > 0 && run.watchFile.empty() ? std::min<uint64_t>(kOutputCap, run.maxBytes) : kOutputCap);
    const std::string errors = child.ReadErrorOutput();
    noteProgressLines(errors);
    if (!errors.empty()) {
      AppendCapped(result.errorOutput, errors);
      if (run.onErrorOutput) run.onErrorOutput(errors);
    }
    if (run.watchFile.empty()) {
      if (!output.empty() || !errors.empty()) lastProgress = Clock::now();
    } else if (const long long size = WatchedSize(run.watchFile); size != watchedSize) {
      watchedSize = size;
      lastProgress = Clock::now();
    }
  };
  std::string ending;
  auto overCap = [&] {
    if (run.maxBytes == 0) return false;
    // Counted as it arrives: what is kept stops at the output cap, which a
    // size cap may equal.
    if (run.watchFile.empty()) return outputBytes > run.maxBytes;
    const long long size = WatchedSize(run.watchFile);
    return size >= 0 && static_cast<uint64_t>(size) > run.maxBytes;
  };
  for (;;) {
    if (child.OutputOpen()) {
      child.WaitForOutput(0.05);
    } else {
      // Its output is closed, so it is about to end: look often.
      for (int i = 0; i < 50 && child.Poll().state == platform::ChildState::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    collect();
    if (child.Poll().state != platform::ChildState::Running) {
      // What is still in the pipes; a program it left behind that keeps a
      // pipe open is not waited for.
      while (child.OutputOpen() && child.WaitForOutput(0.2)) collect();
      break;
    }
    if (overCap()) {
      result.tooLarge = true;
      result.ending = CommandEnding::TooLarge;
      ending = "stopped: " + (run.sizeCapText.empty() ? "too much data" : run.sizeCapText);
    } else if (StopRequested()) {
      result.ending = CommandEnding::Stopped;
      ending = StoppedText();
    } else if (Clock::now() >= deadline) {
      result.ending = CommandEnding::TimedOut;
      ending = "timed out after " + std::to_string(static_cast<long long>(run.timeLimitSeconds)) + " seconds";
    } else if (run.stallSeconds > 0 && Clock::now() >= later(lastProgress, run.stallSeconds)) {
      result.ending = CommandEnding::Stalled;
      ending = StalledText(static_cast<int>(run.stallSeconds));
    } else if (tooSlow()) {
      result.ending = CommandEnding::TooSlow;
      ending = TooSlowText(static_cast<int>(run.stallSeconds));
    } else {
      continue;
    }
    child.Terminate(kTerminateGraceSeconds);
    break;
  }
  collect();
  if (ending.empty() && overCap()) {
    result.tooLarge = true;
    result.ending = CommandEnding::TooLarge;
    ending = "stopped: " + (run.sizeCapText.empty() ? "too much data" : run.sizeCapText);
  }
  RecordEnding(run, child.Poll(), std::move(ending), result);
  return result;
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

bool RunSyncCommand(const std::vector<std::string>& arguments, std::vector<std::string>& log,
                    const std::vector<std::string>& assignments, double timeLimitSeconds, const StallWatch& stall,
                    CommandResult* result) {
  std::string display;
  for (const std::string& assignment : assignments) display += "set " + RedactUrl(assignment) + " && ";
  display += DisplayCommandLine(arguments);
  log.push_back("sync running: " + display);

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
  CommandResult ran = RunCommand(run);
  const bool ok = LogSyncResult(ran, log);
  if (result) *result = std::move(ran);
  return ok;
}

bool LogSyncResult(const CommandResult& result, std::vector<std::string>& log) {
  AppendOutputLines(log, result.output, kLoggedLines);
  if (result.status != 0)
    log.push_back("sync command failed with exit " + std::to_string(result.status));
  else
    log.push_back("sync command complete");
  return result.status == 0;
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
    if (!line.empty()) log.push_back("sync: " + line.substr(0, kLoggedLineBytes));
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
