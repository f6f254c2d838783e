/*
 * Checks Core from construction to destruction: the info log and session log it opens, its name,
 * its clamped rates and the loading progress it draws. The fixture puts the process-wide log and
 * path state back to a known start. A test then calls Init with command line options and only
 * afterwards constructs a Core, because the constructor opens the info log at the path configured
 * by then. Results are read back from the log history, the log files and the hooks a test installs
 * on the Core.
 */
#include "framework/core/core.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Points the paths at a temporary folder, so the logs land under its "local/logs" unless an option
// says otherwise.
class CoreTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"OSTREL_LOGS_DIR", "OSTREL_INFO_LOG_FILE", "OSTREL_WINDOW_SIZE", "OSTREL_GFX_PRESET"})
      env.Unset(name);
    // The log outlives a single test. Closing it and emptying the history lets a test expect exact
    // entry counts from Find and lets the next Core open a log of its own.
    Log::Shutdown();
    Log::ClearHistory();
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
  }
  // Parses `args` as a command line. The program name goes in first because argv[0] is not an
  // option, and the pointers are collected after that insert, which may move the strings. They
  // point into `args`, so they are valid only during this call.
  void Init(std::vector<std::string> args) {
    args.insert(args.begin(), "marvolund");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    Paths::Init(static_cast<int>(argv.size()), argv.data());
  }
  // The history entries whose message contains `text`.
  static std::vector<Log::Entry> Find(const std::string& text) {
    // Entries are copied out, so a result stays usable when later reports extend the history.
    std::vector<Log::Entry> found;
    for (const auto& e : Log::GetHistory())
      if (e.message.find(text) != std::string::npos) found.push_back(e);
    return found;
  }

  test::TempDir dir;
  test::ScopedEnv env;
};

}  // namespace

TEST_F(CoreTest, ConstructionOpensBothLogsAndPrintReachesThem) {
  Init({});
  const fs::path infoLog = dir.path() / "local" / "logs" / "infolog.txt";
  {
    // The inner scope ends the Core before the file is read, so the line its destructor writes is
    // counted too.
    Core core;
    EXPECT_TRUE(core.running);
    EXPECT_TRUE(core.infoLogOn);
    EXPECT_TRUE(core.InfoLogOpen());
    EXPECT_EQ(core.Rate, 75.0f);
    EXPECT_EQ(core.CaptureRate, 75.0f);
    EXPECT_EQ(core.Name(), "Ostrel");
    EXPECT_FALSE(core.IsLoading());
    EXPECT_EQ(fs::path(Log::GetFilePath()).parent_path(), dir.path() / "local" / "logs");

    const auto constructed = Find("Core constructed");
    ASSERT_EQ(constructed.size(), 1u);
    EXPECT_EQ(constructed[0].function, "Core::Core()");
    EXPECT_EQ(constructed[0].category, "Engine");
    EXPECT_EQ(Find("Info log opened: " + infoLog.string()).size(), 1u);

    core.Print("Renderer %s failed\n", "init");
    // The Print call names no level or category, yet the entry is an Error in "Renderer", and the
    // trailing newline is gone.
    const auto last = Log::GetHistory().back();
    EXPECT_EQ(last.message, "Renderer init failed");
    EXPECT_EQ(last.level, Log::Level::Error);
    EXPECT_EQ(last.category, "Renderer");
  }
  const auto lines = test::ReadLines(infoLog);
  // One line each for the opening, the constructor, the Print call and the destructor.
  ASSERT_EQ(lines.size(), 4u);
  const std::regex stamp(R"(\[ *\d+\.\d{9}\] )");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_search(line, stamp)) << line;
  // The opening bracket is at index 0 and the 16-wide number at 1 to 16, so the closing bracket is
  // at 17. Nine decimals and the point use 10 of the 16, leaving 6 for the padded whole part.
  EXPECT_EQ(lines[0].substr(17), "] Info log opened: " + infoLog.string());
  EXPECT_NE(lines[1].find("] Core.Core()"), std::string::npos);
  EXPECT_NE(lines[2].find("] Renderer init failed"), std::string::npos);
  EXPECT_NE(lines[3].find("] Core.~Core()"), std::string::npos);
  EXPECT_EQ(lines[0].find("] "), 17u) << "a 16-wide field in brackets";
  EXPECT_FALSE(Log::IsInitialized()) << "the destructor closes the log";
  // The session log holds the same reports in the log's own line format.
  const std::string session = test::ReadFile(Log::GetFilePath());
  EXPECT_NE(session.find("[F0] [Info] [Engine] Core constructed\n"), std::string::npos) << session;
  EXPECT_NE(session.find("[F0] [Error] [Renderer] Renderer init failed\n"), std::string::npos) << session;
}

TEST_F(CoreTest, AnInfoLogThatCannotBeOpenedOnlyReachesTheLog) {
  // A regular file stands where the log's folder should be, so the open fails whatever rights the
  // test runs with.
  std::ofstream(dir.path() / "blocker") << "x";
  Init({"--info-log", (dir.path() / "blocker" / "infolog.txt").string()});
  Core core;
  EXPECT_FALSE(core.infoLogOn);
  EXPECT_TRUE(core.running);
  const auto failed = Find("<Error> Core::Core() Error opening info log '");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].level, Log::Level::Error);
  core.Print("still reporting\n");
  EXPECT_EQ(Log::GetHistory().back().message, "still reporting");
}

TEST_F(CoreTest, TheInfoLogIsOwnerOnlyAndNeverWrittenThroughALink) {
  const fs::path victim = dir.path() / "victim.txt";
  std::ofstream(victim) << "keep me";
  // A link planted at the default name in the logs folder.
  const fs::path linked = dir.path() / "local" / "logs" / "infolog.txt";
  // The folder must exist before the link can be made in it, and the link must be there before the
  // Core opens its log.
  fs::create_directories(linked.parent_path());
  fs::create_symlink(victim, linked);
  Init({});
  {
    Core core;
    EXPECT_FALSE(core.infoLogOn);
    EXPECT_EQ(Find("<Error> Core::Core() Error opening info log '" + linked.string()).size(), 1u);
  }
  EXPECT_EQ(test::ReadFile(victim), "keep me");

  // A separate folder without a link shows the normal case, where the log is created and its
  // permissions can be checked.
  const fs::path plain = dir.path() / "plain" / "infolog.txt";
  fs::create_directories(plain.parent_path());
  Init({"--info-log", plain.string()});
  {
    Core core;
    EXPECT_TRUE(core.infoLogOn);
  }
  // The mask keeps the nine read, write and execute bits, so the result must be exactly 0600.
  EXPECT_EQ(fs::status(plain).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(Log::GetFilePath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CoreTest, IgnoredOptionsAreReportedOnceTheLogIsOpen) {
  // Options are parsed while the log is still closed, so both warnings have to be kept until the
  // Core opens it.
  Init({"--window-size", "abc", "--gfxpreset", "720p"});
  Core core;
  const auto size = Find("ignored window size 'abc' from --window-size");
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(size[0].level, Log::Level::Warning);
  EXPECT_EQ(Find("unknown graphics preset '720p'").size(), 1u);
  int w = 0;
  int h = 0;
  Paths::GetWindowSize(w, h);
  EXPECT_EQ(w, 2560) << "the default stays";
}

TEST_F(CoreTest, NameAndRates) {
  Init({});
  Core core;
  std::vector<std::string> titles;
  core.windowTitleHook = [&](const std::string& t) { titles.push_back(t); };
  core.SetName("Marvolund");
  EXPECT_EQ(core.Name(), "Marvolund");
  // An empty name brings back the default, and the title hook receives that default, not the empty
  // string.
  core.SetName("");
  EXPECT_EQ(core.Name(), "Ostrel");
  EXPECT_EQ(titles, (std::vector<std::string>{"Marvolund", "Ostrel"}));

  struct Case {
    float in;
    float out;
  };
  for (const Case c : {Case{0.0f, 1.0f}, Case{-5.0f, 1.0f}, Case{0.5f, 1.0f}, Case{120.0f, 120.0f},
                       Case{1000.0f, 1000.0f}, Case{1000.5f, 1000.0f}, Case{1e9f, 1000.0f}}) {
    // Both rates are plain fields that accept any number; the range 1 to 1000 holds only after
    // ClampRates.
    core.Rate = c.in;
    core.CaptureRate = c.in;
    core.ClampRates();
    EXPECT_EQ(core.Rate, c.out) << c.in;
    EXPECT_EQ(core.CaptureRate, c.out) << c.in;
  }
}

TEST_F(CoreTest, LoadingProgressSteps) {
  Init({});
  Core core;
  int drawn = 0;
  // Without a window nothing is drawn and the shown value does not climb.
  core.SetLoadingStatus("Preparing renderer", 0.6);
  EXPECT_TRUE(core.IsLoading());
  EXPECT_EQ(core.LoadingPercent(), 60) << "the first report shows at once";
  core.SetLoadingStatus("Preparing renderer", 0.9);
  EXPECT_DOUBLE_EQ(core.LoadingShown(), 0.6);

  core.loadingFrameHook = [&] { ++drawn; };
  // From here reports only move the target, and the shown value advances through DrawLoadingFrame.
  core.MarkMainLoopStarted();
  core.SetLoadingStatus("Preparing application", 0.9);
  EXPECT_EQ(drawn, 0) << "once the main loop runs, reports no longer draw";
  int frames = 0;
  while (!core.IsLoadingDone()) {
    core.DrawLoadingFrame();
    ++frames;
    // Stops the test if the shown value never reaches its target.
    ASSERT_LT(frames, 1000);
  }
  // A frame climbs by 0.006, so going from 0.6 to 0.9 takes 0.3 / 0.006 = 50 frames.
  EXPECT_EQ(frames, 50);
  EXPECT_EQ(drawn, 50);
  EXPECT_DOUBLE_EQ(core.LoadingShown(), 0.9);
  EXPECT_EQ(core.LoadingTitle(), "Ostrel - Preparing application 90%");

  // An empty status appears as "Loading" in the title. Going down is not stepped: a single frame
  // takes 0.9 to 0.3.
  core.SetLoadingStatus("", 0.3);
  EXPECT_DOUBLE_EQ(core.LoadingShown(), 0.9) << "a lower target pulls the shown value down on the next frame";
  core.DrawLoadingFrame();
  EXPECT_DOUBLE_EQ(core.LoadingShown(), 0.3);
  EXPECT_EQ(core.LoadingTitle(), "Ostrel - Loading 30%");

  // Targets are held between 0 and 1, so 1.5 becomes 1.0 and, below, -1.0 becomes 0.0.
  core.SetLoadingStatus(core.LoadingStatus(), 1.5);
  EXPECT_DOUBLE_EQ(core.LoadingTarget(), 1.0);
  core.SetLoadingStatus("x", -1.0);
  EXPECT_DOUBLE_EQ(core.LoadingTarget(), 0.0);

  std::string title;
  core.windowTitleHook = [&](const std::string& t) { title = t; };
  core.SetName("Marvolund");
  core.EndLoading();
  EXPECT_FALSE(core.IsLoading());
  EXPECT_TRUE(core.IsLoadingDone());
  EXPECT_EQ(core.LoadingStatus(), "");
  EXPECT_EQ(core.LoadingShown(), 0.0);
  EXPECT_EQ(core.LoadingTarget(), 0.0);
  EXPECT_EQ(title, "Marvolund");
  core.DrawLoadingFrame();
  EXPECT_EQ(drawn, 51) << "the 0.3 frame above drew; nothing draws after the end";
}

TEST_F(CoreTest, ReportsBeforeTheMainLoopDrawAtOnce) {
  Init({});
  Core core;
  int drawn = 0;
  core.loadingFrameHook = [&] { ++drawn; };
  core.SetLoadingStatus("Preparing renderer", 0.05);
  core.SetLoadingStatus("Preparing renderer", 0.1);
  EXPECT_EQ(drawn, 2);
  EXPECT_NEAR(core.LoadingShown(), 0.056, 1e-12) << "one step per report";
}

// Runs without the fixture, so the history may hold entries of other tests and only the newest is
// checked. The "(WW)" prefix sets the Warning level and stays in the message.
TEST(CorePrint, WithoutACoreGoesToTheLog) {
  ASSERT_EQ(g_core, nullptr);
  CorePrint("(WW) lonely %d\n", 1);
  const auto last = Log::GetHistory().back();
  EXPECT_EQ(last.message, "(WW) lonely 1");
  EXPECT_EQ(last.level, Log::Level::Warning);
}
