/*
 * Collects log entries in one process-wide State and passes them to a bounded history, a session
 * file and, if asked, stdout. The level helpers and printf-style functions end in Write, which
 * formats the text first, then stamps, stores and prints it under the mutex. Init opens the file
 * and registers the commands; entries written earlier reach the history but not the file. The
 * mutex is not recursive, so code holding it must use the unlocked command functions and must not
 * log. ExecuteCommand finds handlers in the same State but runs them after releasing the lock.
 */
#include "framework/core/log.h"
#include "framework/core/environment.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "framework/core/ring_buffer.h"
#include "framework/core/text_and_time.h"
#include "framework/core/text_blocks.h"
#include "platform/local_time.h"
#include "platform/regular_file.h"
#include "platform/thread_id.h"

namespace Log {
namespace {

// The starting limit, and the floor for what Init is given: a request for 200 entries still keeps
// 1000.
constexpr uint64_t kMinHistory = 1000;
// A crash loses at most this many lines of the session file.
constexpr int kFlushEvery = 16;

// The newest entries, oldest first, their texts in blocks: an entry makes
// no allocation of its own, so a long session's entries do not scatter
// through the heap.
class History {
 public:
  size_t size() const { return ring_.size(); }
  bool empty() const { return ring_.empty(); }
  // Appends a copy; at `limit` entries the oldest goes first.
  void Add(const Entry& entry, size_t limit) {
    // Frees one place before adding: with 1000 entries at a limit of 1000, the oldest goes and the
    // new one brings the count back to 1000. The texts are released before pop_front because
    // `oldest` refers into the ring.
    while (!ring_.empty() && ring_.size() >= limit) {
      const Kept& oldest = ring_.front();
      for (const std::string_view text : {oldest.category, oldest.message, oldest.file, oldest.function, oldest.thread})
        texts_.Release(text);
      ring_.pop_front();
    }
    // Kept stores views, so they must point at the texts kept here and not at the caller's
    // strings. Braced values are evaluated left to right, which gives the same field order as the
    // release loop above.
    ring_.push_back({entry.sequence, entry.frame, entry.seconds, entry.level, entry.line, texts_.Keep(entry.category),
                     texts_.Keep(entry.message), texts_.Keep(entry.file), texts_.Keep(entry.function),
                     texts_.Keep(entry.thread)});
  }
  // An owning copy of the i-th entry, oldest first.
  Entry operator[](size_t i) const {
    const Kept& k = ring_[i];
    return Entry{k.sequence,
                 k.frame,
                 k.seconds,
                 k.level,
                 std::string(k.category),
                 std::string(k.message),
                 std::string(k.file),
                 std::string(k.function),
                 k.line,
                 std::string(k.thread)};
  }
  // 0 means an empty history; real sequence numbers start at 1.
  uint64_t LastSequence() const { return ring_.empty() ? 0 : ring_.back().sequence; }
  // A view into the kept texts, valid until that entry is dropped or the history cleared, so use
  // it while the lock is held.
  std::string_view Category(size_t i) const { return ring_[i].category; }
  void Clear() {
    // The ring is emptied first, so no entry is left with views into cleared text.
    ring_.clear();
    texts_.Clear();
  }

 private:
  // Add fills this by position, so a new or moved field has to be matched there.
  struct Kept {
    uint64_t sequence = 0;
    uint64_t frame = 0;
    double seconds = 0.0;
    Level level = Level::Info;
    uint32_t line = 0;
    std::string_view category, message, file, function, thread;
  };
  RingBuffer<Kept> ring_;
  TextBlocks texts_;
};

// What the functions below share, guarded by `lock`. nextSequence keeps counting when the history
// is cleared, so a number is not handed out twice.
struct State {
  std::mutex lock;
  bool initialized = false;
  uint64_t limit = kMinHistory;
  History history;
  uint64_t nextSequence = 1;
  uint64_t frame = 0;
  int64_t startNs = MonotonicNs();
  std::string filePath;
  std::FILE* file = nullptr;
  uint64_t fileBytes = 0;
  bool echo = false;
  // Lines written since the last flush; back to 0 when the file is flushed, rotated or closed.
  int unflushed = 0;
  std::map<std::string, Command> commands;
};

// Built on first use, which C++ makes thread-safe, so Write already works before Init.
State& S() {
  static State state;
  return state;
}

// The id is turned into text once per thread and reused by its later entries.
const std::string& ThreadText() {
  thread_local const std::string text = std::to_string(platform::CurrentThreadId());
  return text;
}

bool ContainsAny(const std::string& text, std::initializer_list<const char*> needles) {
  for (const char* n : needles)
    if (text.find(n) != std::string::npos) return true;
  return false;
}

// Accepts 1, or true and on in any letter case; an unset variable or other text leaves the echo
// off.
bool EchoWanted() {
  const std::optional<std::string> value = EnvironmentValue("LUNWICK_LOG_STDOUT");
  if (!value) return false;
  const std::string& text = *value;
  if (text == "1") return true;
  const std::string lower = AsciiLower(text);
  return lower == "true" || lower == "on";
}

constexpr const char* kSessionPrefix = "ostrel-";
constexpr const char* kSessionSuffix = ".log";

// Removes all but the newest `keep` session logs (their names sort by the
// time they were opened) with their rotated parts.
void PruneSessionLogs(const std::string& logsDir, size_t keep) {
  std::vector<std::filesystem::path> logs;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing; the loop just ends.
  for (auto it = std::filesystem::directory_iterator(logsDir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Prefix and suffix take 7 and 4 characters, so 12 asks for at least one between them. A
    // rotated part ends in ".log.1" and fails the suffix test; it is removed along with its log.
    if (name.rfind(kSessionPrefix, 0) != 0 || name.size() < 12 || name.compare(name.size() - 4, 4, kSessionSuffix) != 0)
      continue;
    std::error_code typeError;
    if (it->is_regular_file(typeError) && !it->is_symlink(typeError)) logs.push_back(it->path());
  }
  if (logs.size() <= keep) return;
  std::sort(logs.begin(), logs.end());
  // With 12 logs and keep at 10 this removes indexes 0 and 1, the oldest. Adding keep on the left
  // avoids an unsigned subtraction.
  for (size_t i = 0; i + keep < logs.size(); ++i) {
    std::error_code removeError;
    std::filesystem::remove(logs[i], removeError);
    std::filesystem::remove(logs[i].string() + ".1", removeError);
  }
}

// The caller holds the lock. Names are stored in lower case to match the lookup in ExecuteCommand,
// and registering a name again replaces its handler.
void InsertCommand(State& s, const std::string& name, const std::string& help, CommandHandler handler) {
  s.commands[AsciiLower(name)] = Command{help, std::move(handler)};
}

}  // namespace

// Closes before renaming, since some platforms refuse to rename an open file. One older part is
// kept: a previous ".1" is replaced. The result can be null, after which Write goes on without a
// file.
std::FILE* RotateLogFile(std::FILE* file, const std::string& path) {
  if (file) std::fclose(file);
  std::error_code ec;
  std::filesystem::rename(path, path + ".1", ec);
  return platform::OpenPrivateFileForWriting(path, false);
}

// Does nothing if already initialised; after Shutdown it can run again and opens a new session
// file. A file that cannot be opened does not stop it: history and echo still work.
void Init(const std::string& logsDir, uint64_t historyLimit) {
  {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.initialized) return;
    s.limit = std::max(historyLimit, kMinHistory);
    s.startNs = MonotonicNs();
    s.echo = EchoWanted();
    std::error_code ec;
    std::filesystem::create_directories(logsDir, ec);
    const std::string name = "ostrel-" + platform::FormatLocalTime("%Y%m%d-%H%M%S") + ".log";
    s.filePath = (std::filesystem::path(logsDir) / name).string();
    s.file = platform::OpenPrivateFileForWriting(s.filePath, false);
    s.fileBytes = 0;
    s.unflushed = 0;
    // Runs after the new file is opened, so the current session counts among those kept.
    PruneSessionLogs(logsDir, kKeptSessionLogs);
    s.initialized = true;
  }
  // Outside the block above because it takes the same mutex, which would deadlock if still held.
  RegisterDefaultCommands();
}

// Closes the file but leaves the history and commands, so later writes still reach the history.
void Shutdown() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.file) {
    std::fflush(s.file);
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.unflushed = 0;
  s.initialized = false;
}

void Flush() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.file || s.unflushed == 0) return;
  std::fflush(s.file);
  s.unflushed = 0;
}

bool IsInitialized() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.initialized;
}

void SetFrame(uint64_t frame) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.frame = frame;
}

uint64_t GetFrame() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.frame;
}

uint64_t GetLastSequence() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.history.LastSequence();
}

std::string GetFilePath() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.filePath;
}

// Appends one entry; an empty category becomes "Engine" and null location texts become empty. It
// takes the lock itself, so it must not be called by code that already holds it.
void Write(Level level, const std::string& category, const std::string& message, SourceLocation location) {
  State& s = S();
  Entry entry;
  entry.level = level;
  entry.category = category.empty() ? "Engine" : category;
  entry.message = message;
  entry.file = location.file ? location.file : "";
  entry.function = location.function ? location.function : "";
  entry.line = location.line;
  entry.thread = ThreadText();
  // Everything but the stamps is formatted before taking the lock.
  const std::string tail = FormatEntry(entry, false, false, true, true) + "\n";

  std::lock_guard<std::mutex> hold(s.lock);
  // Numbered under the same lock that guards the append, so history order and sequence order
  // agree.
  entry.sequence = s.nextSequence++;
  entry.frame = s.frame;
  entry.seconds = static_cast<double>(MonotonicNs() - s.startNs) / 1e9;
  char stamps[64];
  // At 12.345 seconds in frame 678 the stamps read "[   12.345] [F678] ".
  const int stampLength = std::snprintf(stamps, sizeof stamps, "[%9.3f] [F%llu] ", entry.seconds,
                                        static_cast<unsigned long long>(entry.frame));
  // snprintf returns the length it wanted, not what fitted, so it is capped at 63 characters; a
  // negative result writes no stamps.
  const size_t stampSize = stampLength > 0 ? std::min(static_cast<size_t>(stampLength), sizeof stamps - 1) : 0;
  s.history.Add(entry, s.limit);
  if (s.echo) {
    std::fwrite(stamps, 1, stampSize, stdout);
    std::fwrite(tail.data(), 1, tail.size(), stdout);
  }
  // Tested before the write, so a file may pass the limit by its last line and the next entry
  // starts a new one.
  if (s.file && s.fileBytes > kMaxLogFileBytes) {
    s.file = RotateLogFile(s.file, s.filePath);
    s.fileBytes = 0;
    s.unflushed = 0;
  }
  if (s.file) {
    std::fwrite(stamps, 1, stampSize, s.file);
    std::fwrite(tail.data(), 1, tail.size(), s.file);
    s.fileBytes += stampSize + tail.size();
    // Startup lines are flushed at once, so they are on hand if the program dies while starting.
    // Other lines wait for kFlushEvery.
    if (message.find("Startup begin:") != std::string::npos || message.find("Startup profile:") != std::string::npos) {
      std::fflush(s.file);
      s.unflushed = 0;
    } else if (++s.unflushed >= kFlushEvery) {
      std::fflush(s.file);
      s.unflushed = 0;
    }
  }
}

void WriteFV(Level level, const std::string& category, const char* format, va_list args) {
  Write(level, category, FormatV(format, args));
}

void WriteF(Level level, const std::string& category, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFV(level, category, format, args);
  va_end(args);
}

// Errors are tested before warnings, so "Load failed, using fallback" is an Error. The spaces in
// the needles count: "no errors found" stays Info.
Level GuessLevel(const std::string& message) {
  const std::string lower = AsciiLower(message);
  if (ContainsAny(lower, {"<error>", " error ", " failed"})) return Level::Error;
  if (ContainsAny(lower, {"(ww)", " warning", " fallback"})) return Level::Warning;
  return Level::Info;
}

std::string GuessCategory(const std::string& message, const std::string& defaultCategory) {
  struct Rule {
    std::initializer_list<const char*> keywords;
    const char* category;
  };
  // The first matching rule wins, so order matters. "Startup profile:" contains "file" and would
  // land in Filesystem if the first rule came later; "Texture file missing" goes to Textures.
  static const Rule rules[] = {
      {{"startup begin:", "startup profile:"}, "Engine"},
      {{"shader"}, "Shaders"},
      {{"texture", "image"}, "Textures"},
      {{"opengl", "gl_"}, "OpenGL"},
      {{"rend"}, "Renderer"},
      {{"coresdl", "sdl_", "window"}, "Engine"},
      {{"keyboard", "mouse", "joystick", "input"}, "Input"},
      {{"filesystem", "path", "file"}, "Filesystem"},
      {{"spring map", "terrain"}, "Terrain"},
      {{"audio", "recorder"}, "Audio"},
      {{"network", "stream", "rtc"}, "Networking"},
      {{"ostrel", "glwindow", "ui"}, "UI"},
      {{"vehicle", "unit"}, "Units"},
  };
  const std::string lower = AsciiLower(message);
  for (const Rule& rule : rules)
    if (ContainsAny(lower, rule.keywords)) return rule.category;
  return defaultCategory.empty() ? "Engine" : defaultCategory;
}

// Level and category are guessed from the finished text, after the arguments have been filled in.
void WriteLegacyFV(const std::string& defaultCategory, const char* format, va_list args) {
  const std::string message = FormatV(format, args);
  Write(GuessLevel(message), GuessCategory(message, defaultCategory), message);
}

void Trace(const std::string& category, const std::string& message) { Write(Level::Trace, category, message); }
void Debug(const std::string& category, const std::string& message) { Write(Level::Debug, category, message); }
void Info(const std::string& category, const std::string& message) { Write(Level::Info, category, message); }
void Warning(const std::string& category, const std::string& message) { Write(Level::Warning, category, message); }
void Error(const std::string& category, const std::string& message) { Write(Level::Error, category, message); }
void Critical(const std::string& category, const std::string& message) { Write(Level::Critical, category, message); }

// Measures first, then prints into a string of that size, so long messages are not cut. Trailing
// line breaks are removed because Write adds its own. A null format or a formatting error gives an
// empty string.
std::string FormatV(const char* format, va_list args) {
  if (!format) return {};
  va_list probe;
  // A va_list can be walked once, so both passes work on a copy.
  va_copy(probe, args);
  const int length = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (length <= 0) return {};
  // One extra character for the terminator vsnprintf writes; the resize below takes it off again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  va_list fill;
  va_copy(fill, args);
  std::vsnprintf(text.data(), text.size(), format, fill);
  va_end(fill);
  text.resize(static_cast<size_t>(length));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Parts come in a fixed order whichever flags are set, and the line has no line break. Write asks
// for level and category alone, as in "[Warning] [Input] text", and prints the stamps itself.
std::string FormatEntry(const Entry& entry, bool time, bool frame, bool level, bool category) {
  std::string line;
  line.reserve(entry.message.size() + 48);
  if (time) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "[%9.3f] ", entry.seconds);
    line += buffer;
  }
  if (frame) {
    line += "[F";
    line += std::to_string(entry.frame);
    line += "] ";
  }
  if (level) {
    line += '[';
    line += LevelName(entry.level);
    line += "] ";
  }
  if (category) {
    line += '[';
    line += entry.category;
    line += "] ";
  }
  line += entry.message;
  return line;
}

const char* LevelName(Level level) {
  switch (level) {
    case Level::Trace: return "Trace";
    case Level::Debug: return "Debug";
    case Level::Info: return "Info";
    case Level::Warning: return "Warning";
    case Level::Error: return "Error";
    case Level::Critical: return "Critical";
  }
  // Reached when the value matches none of the enumerators.
  return "Info";
}

// Ignores letter case and takes the short forms warn, err and crit; other text gives the fallback.
Level ParseLevel(const std::string& text, Level fallback) {
  const std::string name = AsciiLower(text);
  if (name == "trace") return Level::Trace;
  if (name == "debug") return Level::Debug;
  if (name == "info") return Level::Info;
  if (name == "warning" || name == "warn") return Level::Warning;
  if (name == "error" || name == "err") return Level::Error;
  if (name == "critical" || name == "crit") return Level::Critical;
  return fallback;
}

// Returns owning copies, so the caller can go through them without the lock while new entries
// arrive.
std::vector<Entry> GetHistory() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<Entry> entries;
  entries.reserve(s.history.size());
  for (size_t i = 0; i < s.history.size(); ++i) entries.push_back(s.history[i]);
  return entries;
}

// Offers the fixed names even when no entry uses them, plus categories found in the current
// history. Those added from the history go away once their entries are dropped.
std::vector<std::string> GetCategories() {
  std::vector<std::string> names = {"Engine",     "Renderer", "OpenGL",     "Vulkan",  "Physics",     "Audio",
                                    "Networking", "Input",    "UI",         "Terrain", "Resources",   "Filesystem",
                                    "Shaders",    "Textures", "Units",      "AI",      "Pathfinding", "Gameplay",
                                    "Scripting",  "Flight",   "Simulation", "Debug",   "Performance", "Editor",
                                    "Mods",       "User",     "Console"};
  {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    for (size_t i = 0; i < s.history.size(); ++i) {
      const std::string_view category = s.history.Category(i);
      if (std::find(names.begin(), names.end(), category) == names.end()) names.emplace_back(category);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void ClearHistory() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.history.Clear();
}

// Works from the copy GetHistory returns, so other threads can log while the file is written.
// False means the file could not be opened.
bool ExportHistory(const std::string& path, std::string* error) {
  std::FILE* out = platform::OpenPrivateFileForWriting(path, false);
  if (!out) {
    if (error) *error = "failed to open " + path;
    return false;
  }
  for (const Entry& e : GetHistory()) {
    const std::string line = FormatEntry(e, true, true, true, true) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  std::fclose(out);
  return true;
}

void RegisterCommand(const std::string& name, const std::string& help, CommandHandler handler) {
  if (name.empty()) return;
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  InsertCommand(s, name, help, std::move(handler));
}

// For callers that already hold the lock, where RegisterCommand would deadlock.
void RegisterCommandUnlocked(const std::string& name, const std::string& help, CommandHandler handler) {
  if (name.empty()) return;
  InsertCommand(S(), name, help, std::move(handler));
}

void RegisterDefaultCommands() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  // Holds the lock during the call, so what runs inside must register through the unlocked
  // function. The empty test keeps a later Init from replacing handlers.
  if (s.commands.empty()) RegisterBuiltinCommandsUnlocked();
}

// Splits at white space, with no quoting: "Help  input" gives the name "help" and one argument,
// "input". A blank line returns false and leaves `output` alone.
bool ExecuteCommand(const std::string& line, std::string* output) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  if (words.empty()) return false;
  const std::string name = AsciiLower(words.front());
  words.erase(words.begin());

  CommandHandler handler;
  {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    const auto found = s.commands.find(name);
    // The handler is copied so it can run after the lock is released; it may then log or register
    // commands without deadlock.
    if (found != s.commands.end()) handler = found->second.handler;
  }
  if (!handler) {
    const std::string text = "Unknown command: " + name + " (try help)";
    Write(Level::Warning, "Console", text);
    if (output) *output = text;
    return false;
  }
  Write(Level::Info, "Console", "> " + line);
  handler(words);
  // Means the handler was found and returned; it has no result of its own to pass on.
  if (output) *output = "ok";
  return true;
}

std::vector<std::pair<std::string, std::string>> ListCommands() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  std::vector<std::pair<std::string, std::string>> list;
  list.reserve(s.commands.size());
  // The map is sorted by its lower-case keys, so the list comes out in name order.
  for (const auto& [name, command] : s.commands) list.emplace_back(name, command.help);
  return list;
}

}  // namespace Log
