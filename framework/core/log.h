#pragma once
// The framework's process-wide log: a bounded history of stamped entries, a
// session log file, an optional echo to standard output and the console
// command registry. Every function may be called from any thread; one lock
// guards all of it.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Log {

enum class Level : int { Trace = 0, Debug = 1, Info = 2, Warning = 3, Error = 4, Critical = 5 };

// Where a call was made. The defaults of Current() are filled in at the call
// site, so `SourceLocation loc = SourceLocation::Current()` as a default
// argument names the caller.
struct SourceLocation {
  const char* file = "";
  const char* function = "";
  uint32_t line = 0;

  static constexpr SourceLocation Current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          uint32_t line = __builtin_LINE()) {
    return SourceLocation{file, function, line};
  }
};

struct Entry {
  uint64_t sequence = 0;
  uint64_t frame = 0;
  double seconds = 0.0;
  Level level = Level::Info;
  std::string category;
  std::string message;
  std::string file;
  std::string function;
  uint32_t line = 0;
  std::string thread;
};

using CommandHandler = std::function<void(const std::vector<std::string>& args)>;

struct Command {
  std::string help;
  CommandHandler handler;
};

// A log file larger than this is rotated: its text moves to "<name>.1"
// (replacing an older one) and the file starts again.
inline constexpr uint64_t kMaxLogFileBytes = 32ull << 20;
// Session log files kept in the logs folder, the newest; older ones go at Init.
inline constexpr size_t kKeptSessionLogs = 8;

// Closes `file`, moves what it holds to "<path>.1" and opens `path` anew
// (owner-only, never through a link); null when it cannot be reopened.
std::FILE* RotateLogFile(std::FILE* file, const std::string& path);

// Opens the session log file "ostrel-YYYYmmdd-HHMMSS.log" in `logsDir` and keeps
// at most max(historyLimit, 1000) entries. Only the first call has an effect
// (until Shutdown). A folder or file that cannot be made leaves the log
// without a file, silently. Only the newest kKeptSessionLogs session files
// stay in the folder, and the file is rotated at kMaxLogFileBytes.
void Init(const std::string& logsDir, uint64_t historyLimit);
// Flushes and closes the file; history, counters and commands stay.
void Shutdown();
// Writes the lines the file's blocks still hold (the main loop, before it
// waits for input).
void Flush();
bool IsInitialized();

void SetFrame(uint64_t frame);
uint64_t GetFrame();
// Sequence number of the newest history entry; 0 when the history is empty.
uint64_t GetLastSequence();
std::string GetFilePath();

void Write(Level level, const std::string& category, const std::string& message,
           SourceLocation location = SourceLocation::Current());
void WriteF(Level level, const std::string& category, const char* format, ...) __attribute__((format(printf, 3, 4)));
void WriteFV(Level level, const std::string& category, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// Formats, guesses the level and the category from the text, then writes.
void WriteLegacyFV(const std::string& defaultCategory, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

void Trace(const std::string& category, const std::string& message);
void Debug(const std::string& category, const std::string& message);
void Info(const std::string& category, const std::string& message);
void Warning(const std::string& category, const std::string& message);
void Error(const std::string& category, const std::string& message);
void Critical(const std::string& category, const std::string& message);

// printf-style text with every trailing CR and LF removed; "" for a null format.
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// "[    0.002] [F0] [Info] [Engine] message", each bracket only when its flag is set.
std::string FormatEntry(const Entry& entry, bool time, bool frame, bool level, bool category);
const char* LevelName(Level level);
Level ParseLevel(const std::string& text, Level fallback);

// The level and category that WriteLegacyFV gives a message.
Level GuessLevel(const std::string& message);
std::string GuessCategory(const std::string& message, const std::string& defaultCategory);

std::vector<Entry> GetHistory();
// The 27 built-in categories plus those seen in the history, sorted.
std::vector<std::string> GetCategories();
void ClearHistory();
// Writes the history as formatted lines; false (and "failed to open <path>")
// only when the file cannot be opened.
bool ExportHistory(const std::string& path, std::string* error = nullptr);

// Console commands. Names are lower-cased; registering a name again replaces it.
void RegisterCommand(const std::string& name, const std::string& help, CommandHandler handler);
// The same, for code that already holds the log's lock (the built-in command set).
void RegisterCommandUnlocked(const std::string& name, const std::string& help, CommandHandler handler);
// Registers the built-in commands when no command exists yet.
void RegisterDefaultCommands();
// Runs "name args..." from the registry; true when a command ran.
bool ExecuteCommand(const std::string& line, std::string* output = nullptr);
std::vector<std::pair<std::string, std::string>> ListCommands();

// Registers the built-in console commands through RegisterCommandUnlocked.
// Called by RegisterDefaultCommands with the lock held and the registry empty;
// defined beside the commands themselves.
void RegisterBuiltinCommandsUnlocked();

}  // namespace Log
