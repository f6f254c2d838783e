/*
 * Drives the static `Log` calls against real files in temporary folders and checks what lands in
 * the in-memory history, the session file and stdout. The log is one state shared by the whole
 * process, so the tests that write start with `FreshLog`, which closes, empties and reopens it in
 * that order. An entry gets a sequence number, joins the history and goes to a buffered file, so a
 * test flushes, or counts lines up to an automatic flush, before it reads the file. The small
 * variadic helpers exist because the `va_list` writers can't be called straight from a test body.
 * The last test covers the console commands, which report through the same history.
 */
#include "framework/core/log.h"

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testing::ElementsAre;

namespace {

// A log opened afresh in `dir`, with an empty history.
void FreshLog(const fs::path& dir, uint64_t limit = 4096) {
  // `Init` on an open log changes nothing, as `SecondInitChangesNothing` shows, so without this
  // shutdown the new folder and limit would be ignored.
  Log::Shutdown();
  Log::ClearHistory();
  Log::Init(dir.string(), limit);
}

// Writes one legacy message with an empty category and returns the category the log chose for it,
// read back from the newest history entry. The attribute lets the compiler check the arguments
// against the format; it stands on a separate declaration because GCC rejects it there on a
// definition.
std::string Legacy(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Legacy(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log::WriteLegacyFV("", format, args);
  va_end(args);
  const auto history = Log::GetHistory();
  return history.back().category;
}

// Wraps the `va_list` form so that a test can pass plain arguments; parameters 1 and 2 are the
// format and the first checked argument.
std::string FormatV(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Log::FormatV(format, args);
  va_end(args);
  return text;
}

// Passes a null format on to `Log::FormatV`. `va_start` needs a named parameter before the dots,
// which is all `unused` is for.
std::string FormatNull(int unused, ...) {
  va_list args;
  va_start(args, unused);
  const char* noFormat = nullptr;
  std::string text = Log::FormatV(noFormat, args);
  va_end(args);
  return text;
}

// Counts the bytes a separate reader gets from the file, so lines still held in the log's own
// buffer don't show up here.
size_t FileSize(const fs::path& p) { return test::ReadFile(p).size(); }

}  // namespace

// A requested limit below 1000 is raised to 1000, and a larger one is taken as it is. For a
// request of 10 the loop writes entries 0 to 1000, which is 1001 in all, so entry 0 goes and 1 to
// 1000 stay.
TEST(Log, HistoryKeepsAtLeastAThousandAndDropsTheOldest) {
  struct Case {
    uint64_t requested;
    uint64_t kept;
  };
  for (const Case c : {Case{10, 1000}, Case{1000, 1000}, Case{4096, 4096}}) {
    test::TempDir dir;
    FreshLog(dir.path(), c.requested);
    // The `<=` is deliberate: one entry more than the history holds forces exactly one drop.
    for (uint64_t i = 0; i <= c.kept; ++i) Log::Info("Engine", "entry " + std::to_string(i));
    const auto history = Log::GetHistory();
    ASSERT_EQ(history.size(), c.kept) << c.requested;
    EXPECT_EQ(history.front().message, "entry 1") << "the first entry is dropped";
    EXPECT_EQ(history.back().message, "entry " + std::to_string(c.kept));
    // Dropping leaves the numbers of the remaining entries alone, so 1000 kept entries span a
    // difference of 999 from first to last.
    EXPECT_EQ(history.back().sequence, history.front().sequence + c.kept - 1);
  }
}

TEST(Log, SecondInitChangesNothing) {
  test::TempDir first;
  test::TempDir second;
  FreshLog(first.path(), 1000);
  const std::string path = Log::GetFilePath();
  // Both arguments differ from the first call, so either one taking effect would show: the folder
  // would appear, or the 1001 entries below would all fit under 5000.
  Log::Init((second.path() / "logs").string(), 5000);
  EXPECT_EQ(Log::GetFilePath(), path);
  EXPECT_FALSE(fs::exists(second.path() / "logs"));
  for (int i = 0; i < 1001; ++i) Log::Info("Engine", "x");
  EXPECT_EQ(Log::GetHistory().size(), 1000u);
}

// Neither `nested` nor `logs` exists beforehand, so `Init` has to create the whole chain of
// folders.
TEST(Log, SessionFileNameAndLineFormat) {
  test::TempDir dir;
  FreshLog(dir.path() / "nested" / "logs");
  const fs::path file = Log::GetFilePath();
  EXPECT_EQ(file.parent_path(), dir.path() / "nested" / "logs");
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(ostrel-\d{8}-\d{6}\.log)"))) << file.filename();
  Log::SetFrame(7);
  Log::Write(Log::Level::Warning, "", "low fuel");
  Log::Flush();
  const auto lines = test::ReadLines(file);
  ASSERT_EQ(lines.size(), 1u);
  // The seconds are padded to nine characters with three decimals, which leaves at most four
  // leading spaces, as in `    0.002`. The empty category passed above comes out as Engine.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[ {0,4}\d+\.\d{3}\] \[F7\] \[Warning\] \[Engine\] low fuel)")))
      << lines[0];
  // The frame number outlives this test, and `ConcurrentWritersLoseAndTearNothing` expects F0 on
  // its lines.
  Log::SetFrame(0);
}

// Reads the file without calling `Flush`, so its size shows when the log flushes by itself. Adding
// a log line anywhere in this test shifts the counts below.
TEST(Log, FileIsFlushedEvery16LinesAndAtStartupMarkers) {
  test::TempDir dir;
  FreshLog(dir.path());
  const fs::path file = Log::GetFilePath();
  for (int i = 0; i < 15; ++i) Log::Info("Engine", "line");
  EXPECT_EQ(FileSize(file), 0u) << "15 lines stay buffered";
  Log::Info("Engine", "line");
  EXPECT_EQ(test::ReadLines(file).size(), 16u);

  Log::Info("Engine", "startup profile: lower case counts as a plain line");
  EXPECT_EQ(test::ReadLines(file).size(), 16u);
  // This marker flushes at once and takes the waiting lower-case line with it, hence 16 + 2 = 18
  // lines.
  Log::Info("Engine", "Startup profile: renderer 12 ms");
  EXPECT_EQ(test::ReadLines(file).size(), 18u);
  // The marker restarted the count: 15 more stay buffered, the 16th flushes.
  for (int i = 0; i < 15; ++i) Log::Info("Engine", "line");
  // Had the count run on from 2, the 14th of these lines would have flushed already and the file
  // would hold 32 lines here.
  EXPECT_EQ(test::ReadLines(file).size(), 18u);
  Log::Info("Engine", "line");
  EXPECT_EQ(test::ReadLines(file).size(), 34u);
}

// A plain file stands where a parent folder is needed, so the log folder can't be made. The log
// still counts as initialized and keeps its history, and its file path names a file that doesn't
// exist.
TEST(Log, UncreatableFolderLeavesTheLogWithoutAFile) {
  test::TempDir dir;
  std::ofstream(dir.path() / "blocker") << "x";
  FreshLog(dir.path() / "blocker" / "logs");
  EXPECT_TRUE(Log::IsInitialized());
  Log::Info("Engine", "still kept");
  Log::Flush();
  EXPECT_EQ(Log::GetHistory().back().message, "still kept");
  EXPECT_FALSE(fs::exists(Log::GetFilePath()));
}

// The echo is on for 1, true and on in any of the letter cases tried here. The whole value has to
// match, so a leading space turns it off, just like an empty or unset variable.
TEST(Log, StdoutEchoFollowsTheVariable) {
  struct Case {
    const char* value;  // null: unset
    bool echo;
  };
  for (const Case c : {Case{"1", true}, Case{"TRUE", true}, Case{"On", true}, Case{"yes", false}, Case{"2", false},
                       Case{" 1", false}, Case{"", false}, Case{nullptr, false}}) {
    test::ScopedEnv env;
    if (c.value)
      env.Set("LUNWICK_LOG_STDOUT", c.value);
    else
      env.Unset("LUNWICK_LOG_STDOUT");
    test::TempDir dir;
    // The variable is set and the capture started before `FreshLog`, so the log is opened under
    // the value being tested.
    testing::internal::CaptureStdout();
    FreshLog(dir.path());
    Log::Info("Engine", "echo probe");
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[Info] [Engine] echo probe\n") != std::string::npos, c.echo) << (c.value ? c.value : "unset");
  }
  Log::Shutdown();
}

TEST(Log, EntryFieldsAndSequence) {
  test::TempDir dir;
  FreshLog(dir.path());
  Log::Write(Log::Level::Error, "", "here");
  // Must stay directly below the `Write` call, since it works out that call's line as its own line
  // minus one.
  const int line = __LINE__ - 1;
  auto entry = Log::GetHistory().back();
  EXPECT_EQ(entry.category, "Engine");
  EXPECT_EQ(entry.level, Log::Level::Error);
  EXPECT_EQ(entry.line, static_cast<uint32_t>(line));
  EXPECT_NE(entry.file.find("log_test.cpp"), std::string::npos) << entry.file;
  EXPECT_FALSE(entry.thread.empty());
  EXPECT_EQ(entry.thread.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_GE(entry.seconds, 0.0);

  // Writers other than Write stamp their own place in the log module.
  Log::WriteF(Log::Level::Info, "UI", "%d widgets", 3);
  entry = Log::GetHistory().back();
  EXPECT_EQ(entry.message, "3 widgets");
  EXPECT_EQ(entry.file.find("log_test.cpp"), std::string::npos) << entry.file;

  const uint64_t last = Log::GetLastSequence();
  Log::ClearHistory();
  // An empty history reports 0, but the counter itself runs on: the next entry gets `last + 1`, so
  // a number isn't used again after clearing.
  EXPECT_EQ(Log::GetLastSequence(), 0u);
  Log::Info("Engine", "after clear");
  EXPECT_EQ(Log::GetLastSequence(), last + 1);
}

// The first flag switches the time on and the third the level; with all four off only the bare
// message is left.
TEST(Log, FormatEntryFlags) {
  Log::Entry e;
  e.seconds = 0.0021;
  e.frame = 0;
  e.level = Log::Level::Info;
  e.category = "Engine";
  e.message = "Core constructed";
  EXPECT_EQ(Log::FormatEntry(e, true, true, true, true), "[    0.002] [F0] [Info] [Engine] Core constructed");
  EXPECT_EQ(Log::FormatEntry(e, false, false, false, false), "Core constructed");
  // 9 lies outside the named levels, and such a value is printed as Info.
  e.level = static_cast<Log::Level>(9);
  EXPECT_EQ(Log::FormatEntry(e, false, false, true, false), "[Info] Core constructed");
  // Rounds to 12345.679, which fills the nine characters exactly, so no padding appears.
  e.seconds = 12345.6789;
  EXPECT_EQ(Log::FormatEntry(e, true, false, false, false), "[12345.679] Core constructed");
}

// Any run of carriage returns and line feeds at the end goes, while a break inside the text stays.
// A null format gives an empty string.
TEST(Log, FormatVDropsTrailingLineBreaksOnly) {
  EXPECT_EQ(FormatV("a\r\n"), "a");
  EXPECT_EQ(FormatV("a\nb\r\n\n"), "a\nb");
  EXPECT_EQ(FormatV("%s", ""), "");
  EXPECT_EQ(FormatV("%d-%s", 4, "x"), "4-x");
  EXPECT_EQ(FormatNull(0), "");
}

TEST(Log, LegacyWriterGuessesLevelAndCategory) {
  struct Case {
    const char* message;
    Log::Level level;
    const char* category;
  };
  // The rows are chosen to pin down precedence and spelling. A failure outranks the (WW) mark, so
  // the first row is an Error while `(WW) something odd` is a Warning. Letter case and place
  // matter: `download failed` is an Error but `Failed to open` is Info, and `error: x` at the very
  // start is Info too. A startup profile line stays with Engine even though it mentions a shader.
  const Case cases[] = {
      {"(WW) Rend::LoadImage() failed to load x.png", Log::Level::Error, "Textures"},
      {"download failed", Log::Level::Error, "Engine"},
      {"Failed to open", Log::Level::Info, "Engine"},
      {"an error occurred", Log::Level::Error, "Engine"},
      {"error: x", Log::Level::Info, "Engine"},
      {"<Error> Core::Core() Error opening info log 'x'", Log::Level::Error, "Engine"},
      {"(WW) something odd", Log::Level::Warning, "Engine"},
      {"using the fallback", Log::Level::Warning, "Engine"},
      {"CoreSDL swap interval = 1", Log::Level::Info, "Engine"},
      {"Renderer ready", Log::Level::Info, "Renderer"},
      {"Rebuilding list", Log::Level::Info, "UI"},
      {"Startup profile: shader 3 ms", Log::Level::Info, "Engine"},
      {"compiling shader", Log::Level::Info, "Shaders"},
      {"GL_VERSION 4.5", Log::Level::Info, "OpenGL"},
      {"mouse moved", Log::Level::Info, "Input"},
      {"Paths ready", Log::Level::Info, "Filesystem"},
      {"Spring map loaded", Log::Level::Info, "Terrain"},
      {"audio device", Log::Level::Info, "Audio"},
      {"network down", Log::Level::Info, "Networking"},
      {"vehicle spawned", Log::Level::Info, "Units"},
      {"Hello", Log::Level::Info, "Engine"},
  };
  test::TempDir dir;
  FreshLog(dir.path());
  for (const Case& c : cases) {
    EXPECT_EQ(Log::GuessLevel(c.message), c.level) << c.message;
    // Adds the entry that the two history checks below read, so it has to come before them. The
    // message goes in as an argument, not as the format.
    EXPECT_EQ(Legacy("%s", c.message), c.category) << c.message;
    EXPECT_EQ(Log::GetHistory().back().message, c.message);
    EXPECT_EQ(Log::GetHistory().back().level, c.level) << c.message;
  }
  // The second argument is the answer when nothing in the message matches.
  EXPECT_EQ(Log::GuessCategory("Hello", "Lobby"), "Lobby");
}

// Letter case and the short forms are accepted, but nothing is trimmed. In each call the fallback
// differs from the level that must not be returned, or must be, so a wrong match can't pass
// unnoticed.
TEST(Log, ParseLevelNamesExactly) {
  EXPECT_EQ(Log::ParseLevel("WARN", Log::Level::Info), Log::Level::Warning);
  EXPECT_EQ(Log::ParseLevel("Crit", Log::Level::Info), Log::Level::Critical);
  EXPECT_EQ(Log::ParseLevel("trace", Log::Level::Info), Log::Level::Trace);
  EXPECT_EQ(Log::ParseLevel("Err", Log::Level::Info), Log::Level::Error);
  EXPECT_EQ(Log::ParseLevel("fatal", Log::Level::Debug), Log::Level::Debug);
  EXPECT_EQ(Log::ParseLevel(" info", Log::Level::Debug), Log::Level::Debug);
}

TEST(Log, CategoriesAreBuiltInsPlusSeenSorted) {
  test::TempDir dir;
  FreshLog(dir.path());
  // With the history just emptied this is the count of built-in names. Camera isn't one of them,
  // so a single entry under it raises 27 to 28.
  EXPECT_EQ(Log::GetCategories().size(), 27u);
  Log::Info("Camera", "x");
  const auto names = Log::GetCategories();
  ASSERT_EQ(names.size(), 28u);
  EXPECT_THAT(std::vector<std::string>(names.begin(), names.begin() + 4),
              ElementsAre("AI", "Audio", "Camera", "Console"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// Exporting doesn't create missing folders; it fails and names the path in `error`. That pointer
// may be left out, and an empty history still exports successfully as an empty file.
TEST(Log, ExportHistory) {
  test::TempDir dir;
  FreshLog(dir.path());
  std::string error;
  const std::string missing = (dir.path() / "missing" / "out.txt").string();
  EXPECT_FALSE(Log::ExportHistory(missing, &error));
  EXPECT_EQ(error, "failed to open " + missing);

  const fs::path out = dir.path() / "out.txt";
  ASSERT_TRUE(Log::ExportHistory(out.string()));
  EXPECT_EQ(test::ReadFile(out), "");
  Log::Info("UI", "one");
  Log::Error("UI", "two");
  ASSERT_TRUE(Log::ExportHistory(out.string()));
  const auto lines = test::ReadLines(out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[Info] [UI] one"), std::string::npos);
  EXPECT_NE(lines[1].find("[Error] [UI] two"), std::string::npos);
}

TEST(Log, ConcurrentWritersLoseAndTearNothing) {
  test::TempDir dir;
  // The limit is well above the 8 * 2000 = 16000 entries written, so a missing one means a lost
  // write and not an ordinary drop.
  FreshLog(dir.path(), 100000);
  constexpr int kThreads = 8;
  constexpr int kPerThread = 2000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        // Odd numbers use the formatting writer and even ones the plain writer, so both paths
        // compete with each other.
        if (i % 2)
          Log::WriteF(Log::Level::Info, "Networking", "writer %d message %d", t, i);
        else
          Log::Warning("Networking", "writer " + std::to_string(t) + " message " + std::to_string(i));
      }
    });
  for (auto& w : writers) w.join();
  Log::Flush();

  const auto history = Log::GetHistory();
  ASSERT_EQ(history.size(), static_cast<size_t>(kThreads * kPerThread));
  // Numbering and appending have to happen as one step: if two threads could swap places between
  // them, the numbers would not rise by one here.
  for (size_t i = 1; i < history.size(); ++i) ASSERT_EQ(history[i].sequence, history[i - 1].sequence + 1);

  // `regex_match` must cover the whole line, so text from two writers mixed into one line fails.
  // One digit is enough for writers 0 to 7.
  const std::regex shape(R"(\[ *\d+\.\d{3}\] \[F0\] \[(Info|Warning)\] \[Networking\] writer (\d) message (\d+))");
  std::set<std::pair<int, int>> seen;
  const auto lines = test::ReadLines(Log::GetFilePath());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPerThread));
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    // Each pair of writer and message number is written once, so a failed insert means a repeated
    // line.
    EXPECT_TRUE(seen.emplace(std::stoi(m[2]), std::stoi(m[3])).second) << "duplicate " << line;
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kPerThread));
  std::set<std::string> threads;
  for (const auto& e : history) threads.insert(e.thread);
  EXPECT_EQ(threads.size(), static_cast<size_t>(kThreads));
}

TEST(LogCommands, RegisterExecuteAndList) {
  test::TempDir dir;
  FreshLog(dir.path());
  std::vector<std::string> got;
  // The handler keeps a reference to the local `got`, so it must not run after this test;
  // registering `greet` again further down replaces it.
  Log::RegisterCommand("Greet", "Say hello", [&](const std::vector<std::string>& args) {
    got = args;
    Log::Info("Console", "hello from the handler");  // a handler may write to the log
  });
  Log::RegisterCommand("", "ignored", [](const std::vector<std::string>&) {});

  std::string output;
  // Leading blanks are skipped, spaces and tabs both separate words, and the command name matches
  // in any letter case while the arguments keep theirs.
  EXPECT_TRUE(Log::ExecuteCommand("  GREET  World\tTwo ", &output));
  EXPECT_EQ(output, "ok");
  EXPECT_THAT(got, ElementsAre("World", "Two"));
  auto history = Log::GetHistory();
  ASSERT_GE(history.size(), 2u);
  // The typed line is logged unaltered behind `> ` before the handler runs, so it sits one place
  // ahead of the handler's own entry.
  EXPECT_EQ(history[history.size() - 2].message, ">   GREET  World\tTwo ");
  EXPECT_EQ(history[history.size() - 2].category, "Console");
  EXPECT_EQ(history.back().message, "hello from the handler");

  EXPECT_FALSE(Log::ExecuteCommand("FOO bar", &output));
  EXPECT_EQ(output, "Unknown command: foo (try help)");
  EXPECT_EQ(Log::GetHistory().back().message, "Unknown command: foo (try help)");
  EXPECT_EQ(Log::GetHistory().back().level, Log::Level::Warning);

  output = "untouched";
  const uint64_t before = Log::GetLastSequence();
  // A line of blanks returns false without touching `output` or logging anything, unlike an
  // unknown command, which does both.
  EXPECT_FALSE(Log::ExecuteCommand(" \t ", &output));
  EXPECT_EQ(output, "untouched");
  EXPECT_EQ(Log::GetLastSequence(), before);

  // Names are stored in lower case, so this replaces `Greet`. The empty handler can't be run, yet
  // the name and its new description still appear in the list.
  Log::RegisterCommand("greet", "Say hi", nullptr);
  EXPECT_FALSE(Log::ExecuteCommand("greet", &output)) << "an empty handler is no command";
  // Registered after `greet` but sorting before it, so a list in order of registration would fail
  // the check below.
  Log::RegisterCommand("abc", "First", [](const std::vector<std::string>&) {});
  const auto list = Log::ListCommands();
  ASSERT_GE(list.size(), 2u);
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
  EXPECT_NE(std::find(list.begin(), list.end(), std::make_pair(std::string("greet"), std::string("Say hi"))),
            list.end());
}
