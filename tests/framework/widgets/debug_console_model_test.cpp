// The debug console's model: filters, the visible slice and its status line,
// the command history and its file, completion, and the options file.
#include "framework/widgets/debug_console/debug_console_model.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace {

// Drives the console's model without any drawing: tests write to the global Log, call Rebuild()
// and read back the filtered entries, counts and status line. Commands go in through Submit(),
// which feeds both the log and the history. Rebuild() takes a force flag and the time in
// milliseconds, so the tests decide what the clock says. Saved files live in a temporary
// directory, and a second model opened on the same directory plays the part of the next program
// run.
class DebugConsoleModelTest : public ::testing::Test {
 protected:
  // The log's history is shared by the whole process, so entries left by another test would upset
  // the exact counts. The commands must be registered before Submit() and Complete() can find
  // them.
  void SetUp() override {
    Log::RegisterDefaultCommands();
    Log::ClearHistory();
  }
  void TearDown() override { Log::ClearHistory(); }

  // The history's entries that the console itself wrote.
  static std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    for (const Log::Entry& e : Log::GetHistory())
      if (e.category == "Console") lines.push_back(e.message);
    return lines;
  }

  // Must stay above model: members are initialised in declaration order and model's path is built
  // from dir. It also means the directory outlives the model.
  test::TempDir dir;
  DebugConsoleModel model{(dir.path() / "state").string()};
};

}  // namespace

TEST_F(DebugConsoleModelTest, FiltersBySeverityExactCategoryAndLowerCasedSearch) {
  Log::Write(Log::Level::Warning, "Net", "socket closed");
  Log::Write(Log::Level::Info, "ui", "button pressed");
  Log::Write(Log::Level::Error, "UI", "layout {broken}");
  model.Rebuild(true, 0);
  EXPECT_EQ(model.visibleEntries.size(), 3u);

  // No message contains this word, so the match comes from the warning's level name, and the
  // capitals show that case is ignored.
  model.SetSearchText("WARNING");
  model.Rebuild(true, 0);
  ASSERT_EQ(model.visibleEntries.size(), 1u) << "the level name is searched";
  EXPECT_EQ(model.visibleEntries[0].message, "socket closed");
  model.SetSearchText("debug_console_model_test");
  model.Rebuild(true, 0);
  EXPECT_EQ(model.visibleEntries.size(), 3u) << "the source file is searched";

  model.ResetFilters();
  model.options.categoryFilter = "UI";
  model.Rebuild(true, 0);
  ASSERT_EQ(model.visibleEntries.size(), 1u) << "a category matches exactly, case and all";
  EXPECT_EQ(model.visibleEntries[0].level, Log::Level::Error);

  model.ResetFilters();
  // The array is indexed by the numeric value of the level. With Info off, the warning and the
  // error remain.
  model.options.severityEnabled[static_cast<int>(Log::Level::Info)] = false;
  model.Rebuild(true, 0);
  EXPECT_EQ(model.visibleEntries.size(), 2u);
  // Braces open and close markup tags, so those in a message are replaced by spaces. "layout
  // {broken}" therefore has two spaces in the middle and one at its end.
  EXPECT_NE(model.BuildMarkupText().find("{#ff6868}layout  broken {-}\n"), std::string::npos)
      << model.BuildMarkupText();
}

TEST_F(DebugConsoleModelTest, TheVisibleSliceKeepsTheNewest240AndTheStatusCountsThem) {
  model.Rebuild(true, 0);
  EXPECT_EQ(model.status, "0 shown / 0 matching / 0 total | " + Log::GetFilePath());
  for (int i = 0; i < 300; ++i) Log::Info("Test", "line " + std::to_string(i));
  EXPECT_TRUE(model.Rebuild(false, 1000));
  EXPECT_EQ(model.status.rfind("240 latest shown / 300 matching / 300 total | ", 0), 0u) << model.status;
  EXPECT_EQ(model.visibleEntries.front().message, "line 60");
  EXPECT_EQ(model.visibleEntries.back().message, "line 299");
  EXPECT_FALSE(model.Rebuild(false, 1100)) << "nothing new: no rebuild";
  const uint64_t revision = model.revision;
  Log::Info("Test", "one more");
  // Cleared by hand so that the check below sees only what the next rebuild does. The status was
  // last written at 1000, and 1100 is just 100 ms later.
  model.statusChanged = false;
  EXPECT_TRUE(model.Rebuild(false, 1100));
  EXPECT_EQ(model.revision, revision + 1);
  EXPECT_FALSE(model.statusChanged) << "the status line waits 250 ms unless forced";

  model.SetPaused(true);
  Log::Info("Test", "while paused");
  EXPECT_FALSE(model.Rebuild(false, 5000));
  model.Rebuild(true, 5000);
  // 300 lines and "one more" make 301; the entry written while paused is not counted even by a
  // forced rebuild.
  EXPECT_EQ(model.matchingCount, 301u) << "paused, the view keeps the snapshot";
  // Clearing also ends the pause; otherwise the view would go on showing the old snapshot.
  model.ClearLog();
  EXPECT_FALSE(model.paused);
  model.Rebuild(true, 6000);
  EXPECT_EQ(model.totalCount, 0u);
}

TEST_F(DebugConsoleModelTest, SubmittedCommandsRunAreRememberedAndBrowsed) {
  EXPECT_FALSE(model.Submit("   "));
  EXPECT_TRUE(model.history.empty());
  EXPECT_TRUE(model.Submit("  help  "));
  EXPECT_EQ(model.history, (std::vector<std::string>{"help"}));
  const std::vector<std::string> lines = ConsoleLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "> help");
  // An unknown command is remembered too, which the browsing below relies on: the history becomes
  // help, no_such_command, fps.
  model.Submit("no_such_command");
  EXPECT_EQ(ConsoleLines().back(), "Unknown command: no_such_command (try help)");

  std::string line;
  model.Submit("fps");
  EXPECT_TRUE(model.HistoryUp(line));
  EXPECT_EQ(line, "fps");
  // From "fps" these go to no_such_command, then help, and the third has nowhere to go. Two steps
  // down then lead back to "fps".
  model.HistoryUp(line);
  model.HistoryUp(line);
  model.HistoryUp(line);
  EXPECT_EQ(line, "help") << "Up stays at the oldest";
  model.HistoryDown(line);
  model.HistoryDown(line);
  EXPECT_EQ(line, "fps");
  // Down from the newest entry leaves browsing: the line is emptied and the index returns to -1,
  // so another Down reports false.
  EXPECT_TRUE(model.HistoryDown(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(model.historyIndex, -1);
  EXPECT_FALSE(model.HistoryDown(line)) << "not browsing";

  EXPECT_TRUE(model.RepeatLast());
  EXPECT_EQ(model.history.back(), "fps");
  // Repeating adds the command again; equal neighbours are not merged.
  EXPECT_EQ(model.history[model.history.size() - 2], "fps");
  DebugConsoleModel fresh((dir.path() / "other").string());
  EXPECT_FALSE(fresh.RepeatLast());
}

TEST_F(DebugConsoleModelTest, TheHistoryFileKeepsTheNewest128OwnerOnly) {
  for (int i = 0; i < 130; ++i) model.Submit("version " + std::to_string(i));
  const std::vector<std::string> lines = test::ReadLines(model.HistoryFilePath());
  ASSERT_EQ(lines.size(), 128u);
  // Commands 0 to 129 make 130, so the two oldest are dropped.
  EXPECT_EQ(lines.front(), "version 2");
  EXPECT_EQ(lines.back(), "version 129");
  struct stat info {};
  ASSERT_EQ(::stat(model.HistoryFilePath().c_str(), &info), 0);
  // The mask keeps only the permission bits; 0600 is read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Covers a file edited by hand: the blank line is skipped, the carriage return is stripped, and
  // a long line is kept whole.
  test::WriteFile(model.HistoryFilePath(), "a\n\nb\r\n" + std::string(200, 'x') + "\n");
  DebugConsoleModel reread(dir.path().string() + "/state");
  reread.LoadHistory();
  EXPECT_EQ(reread.history, (std::vector<std::string>{"a", "b", std::string(200, 'x')}));
}

TEST_F(DebugConsoleModelTest, CompletionFillsOneMatchAndListsSeveral) {
  std::string line = "re";
  EXPECT_TRUE(model.Complete(line));
  // Three commands match and share no more than "re", so the line cannot grow. The result is true
  // when matches were listed, and false for a single match or none.
  EXPECT_EQ(line, "re");
  EXPECT_EQ(Log::GetHistory().back().message, "matches: reload_shaders reload_textures renderer");
  EXPECT_EQ(Log::GetHistory().back().category, "Console");
  line = "FP";
  EXPECT_FALSE(model.Complete(line));
  EXPECT_EQ(line, "fps ");
  line = "fps 1";
  // Once the line has an argument, completion leaves it alone.
  model.Complete(line);
  EXPECT_EQ(line, "fps 1");
  line = "zzz";
  EXPECT_FALSE(model.Complete(line));
  EXPECT_EQ(line, "zzz");
}

TEST_F(DebugConsoleModelTest, TheCategoryCycleNeverOffersConsole) {
  // Puts the name into the log, so its absence below is not just for want of entries.
  Log::Info("Console", "x");
  std::vector<std::string> seen;
  // The filter starts empty, so the loop has to step once before testing for the return to empty.
  // The cap of 100 ends it if that never comes.
  do {
    model.CycleCategory();
    seen.push_back(model.options.categoryFilter);
  } while (!model.options.categoryFilter.empty() && seen.size() < 100);
  EXPECT_EQ(seen.back(), "") << "after the last name, all categories again";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "Console"), 0);
  // The closing empty string is left out, as it would sort before the names.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1));
  model.options.categoryFilter = "NotACategory";
  model.CycleCategory();
  EXPECT_EQ(model.options.categoryFilter, "");
}

TEST_F(DebugConsoleModelTest, OptionsRoundTripAndABrokenOrMistypedFileFallsBackAndIsKept) {
  model.options.wordWrap = true;
  model.options.showTime = false;
  model.options.categoryFilter = "Net";
  model.options.severityEnabled[0] = false;
  ASSERT_TRUE(model.SaveOptions());
  DebugConsoleModel reread((dir.path() / "state").string());
  reread.LoadOptions();
  EXPECT_TRUE(reread.options.wordWrap);
  EXPECT_FALSE(reread.options.showTime);
  EXPECT_EQ(reread.options.categoryFilter, "Net");
  EXPECT_FALSE(reread.options.severityEnabled[0]);
  EXPECT_TRUE(reread.LoadProblem().empty());

  const std::string path = model.OptionsFilePath();
  struct Case {
    std::string text;
    const char* problem;
  };
  // In turn: text cut off mid-value, valid JSON of the wrong kind, and an object with two mistyped
  // keys. One 0 among the booleans spoils the whole severity list, and both keys are named in the
  // message.
  const Case cases[] = {
      {"{\"word_wrap\": tru", "not valid json"},
      {"[1, 2]", "not a json object"},
      {R"({"word_wrap": "yes", "show_timestamp": false, "severity_enabled": [true, 0]})",
       "wrong type for word_wrap, severity_enabled"},
  };
  for (const Case& c : cases) {
    // Removes the ".bad" file of the previous case, so the copy checked below can only come from
    // this one.
    std::filesystem::remove_all(dir.path() / "state");
    test::WriteFile(path, c.text);
    DebugConsoleModel loaded((dir.path() / "state").string());
    loaded.LoadOptions();
    EXPECT_NE(loaded.LoadProblem().find(c.problem), std::string::npos) << loaded.LoadProblem();
    EXPECT_FALSE(loaded.options.wordWrap) << "a bad value keeps its default";
    EXPECT_EQ(test::ReadFile(path + ".bad"), c.text) << "the user's file is kept";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(Log::GetHistory().back().level, Log::Level::Warning);
  }
  EXPECT_FALSE(DebugConsoleModel((dir.path() / "state").string()).options.wordWrap);
}
