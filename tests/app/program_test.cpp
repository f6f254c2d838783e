// The real program in a window on a display of its own: it starts, draws
// frames, and quits cleanly on a quit event and on F10.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/player_session.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  fs::path Ini() const { return player_.IniFile(); }
  std::string InfoLog() const { return player_.InfoLog(); }
  std::string SessionLog() const { return player_.SessionLog(); }
  // Starts the program and waits until its window exists (the logs are
  // flushed only at exit, so they cannot tell how far it got).
  void Start(std::vector<std::string> env = {}) {
    EXPECT_TRUE(player_.Start(std::move(env))) << player_.Output();
  }
  void ExpectCleanRun(bool framesRan) {
    const std::string info = InfoLog();
    for (const char* line : {"Core.Init()", "OpenGL context: version=", "Rend.Init()", "Core.MainLoop()",
                             "Core.Destroy()", "Rend.Destroy()", "CoreSDL.Destroy()", "Core.~Core()"})
      EXPECT_THAT(info, HasSubstr(line));
    EXPECT_THAT(info, testing::Not(HasSubstr("<Error> Marvolund Core.Init()")));
    const std::string session = SessionLog();
    EXPECT_THAT(session, HasSubstr("[Info] [Engine] Core constructed"));
    // Frames were counted: shutdown is logged after frame 1.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(session, m, std::regex(R"(\[F(\d+)\] \[\w+\] \[\w+\] Core\.Destroy\(\))")))
        << session;
    if (framesRan) {
      EXPECT_GE(std::stoi(m[1].str()), 1);
    }
    EXPECT_THAT(test::ReadFile(player_.StateDir() / "window-state.json"), HasSubstr("\"layout_revision\": 24"));
  }

  test::TempDir dir_;
  test::PlayerSession player_{dir_.path()};
};

}  // namespace

TEST_F(ProgramTest, QuitsCleanlyOnAQuitEvent) {
  Start();
  // SDL turns the termination signal into its quit event. Whether it arrives
  // during the loading screen or in the main loop, start-up completes and the
  // program shuts down in order.
  player_.Signal(SIGTERM);
  EXPECT_EQ(player_.Wait(60s), 0) << player_.Output();
  ExpectCleanRun(false);
  EXPECT_EQ(test::ReadFile(Ini()), "[Marvolund]\nwindow_width=1600\nwindow_height=900\nrate=120\n");
}

TEST_F(ProgramTest, QuitsOnF10AndKeepsItsIniSettings) {
  test::WriteFile(Ini(), "rate=30\nwindow_width=1024\nwindow_height=700\n");
  Start();
  EXPECT_EQ(player_.TypeF10UntilItQuits(), 0) << player_.Output() << player_.XdotoolOutput();
  ExpectCleanRun(true);
  EXPECT_EQ(test::ReadFile(Ini()), "[Marvolund]\nwindow_width=1024\nwindow_height=700\nrate=30\n");
}

TEST_F(ProgramTest, RunsOnWhenItsLogsFolderCannotBeMade) {
  test::WriteFile(dir_.path() / "blocker", "x");
  Start(player_.Environment({"OSTREL_LOGS_DIR=" + (dir_.path() / "blocker" / "logs").string()}));
  player_.Signal(SIGTERM);
  EXPECT_EQ(player_.Wait(60s), 0) << player_.Output();
  EXPECT_TRUE(fs::exists(Ini()));
  EXPECT_EQ(test::ReadFile(dir_.path() / "blocker"), "x");
}
