// The real program in a window under the test display: it starts, draws
// frames, and quits cleanly on a quit event and on F10; on the EGL contexts
// other desktops give as on the display's GLX ones.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "framework/core/environment.h"
#include "tests/support/child_process.h"
#include "tests/support/display_player.h"
#include "tests/support/program_environment.h"
#include "tests/support/read_file.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_dump.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

class ProgramTest : public ::testing::Test {
 protected:
  // The map mirror's start-up refresh asks a closed loopback port, never the
  // internet.
  std::vector<std::string> Environment() const {
    std::vector<std::string> env = test::ProgramEnvironment(dir_.path());
    env.push_back("SPRING_MAP_MIRROR_URL=http://127.0.0.1:1/maps");
    return env;
  }
  fs::path Logs() const { return dir_.path() / "data" / "Marvolund" / "logs"; }
  fs::path Ini() const { return dir_.path() / "config" / "Marvolund" / "marvolund.ini"; }
  std::string InfoLog() const { return test::ReadFile(Logs() / "infolog.txt"); }
  std::string SessionLog() const {
    for (const auto& e : fs::directory_iterator(Logs()))
      if (e.path().filename().string().rfind("ostrel-", 0) == 0) return test::ReadFile(e.path());
    return "";
  }
  // Starts the program and waits until its window exists (the logs are
  // flushed only at exit, so they cannot tell how far it got).
  std::unique_ptr<test::DisplayPlayer> Start(std::vector<std::string> env = {}) {
    if (env.empty()) env = Environment();
    auto player = std::make_unique<test::DisplayPlayer>(EnvironmentValueOr("MARVOLUND_BIN", ""),
                                                        std::vector<std::string>{"marvolund"}, dir_.path(), env);
    EXPECT_TRUE(player->WaitForWindow(120s)) << player->Output();
    return player;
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
    EXPECT_THAT(test::ReadFile(dir_.path() / "data" / "Marvolund" / "state" / "window-state.json"),
                HasSubstr("\"layout_revision\": 24"));
  }

  test::TempDir dir_;
};

}  // namespace

TEST_F(ProgramTest, QuitsCleanlyOnAQuitEvent) {
  auto player = Start();
  test::ChildProcess* child = &player->child();
  // SDL turns the termination signal into its quit event. Whether it arrives
  // during the loading screen or in the main loop, start-up completes and the
  // program shuts down in order.
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(60s), 0) << test::ReadFile(dir_.path() / "output.txt");
  ExpectCleanRun(false);
  EXPECT_EQ(test::ReadFile(Ini()), "[Marvolund]\nwindow_width=1600\nwindow_height=900\nrate=120\n");
}

TEST_F(ProgramTest, QuitsOnF10AndKeepsItsIniSettings) {
  test::WriteFile(Ini(), "rate=30\nwindow_width=1024\nwindow_height=700\n");
  auto player = Start();
  // Keys typed while the loading screen is up are dropped: F10 is typed
  // until the main loop sees one.
  EXPECT_EQ(player->KeyUntilItQuits("F10"), 0) << player->Output() << player->XdoLog();
  ExpectCleanRun(true);
  EXPECT_EQ(test::ReadFile(Ini()), "[Marvolund]\nwindow_width=1024\nwindow_height=700\nrate=30\n");
}

// The session log is written a block of lines at a time: an idle program's
// file still holds the last line it logged, each time.
TEST_F(ProgramTest, AnIdleProgramsSessionLogHoldsItsLastLine) {
  auto player = Start();
  // The lobby's status in the title: the main loop runs.
  ASSERT_TRUE(test::WaitFor([&] { return player->Title().find("Marvolund |") != std::string::npos; }, 60s))
      << player->Title();
  // Ctrl + '+' logs "rate set to N" (and the keys' lines), then the program
  // waits for input.
  for (int rate = 121; rate <= 124; ++rate) {
    ASSERT_TRUE(player->Key("ctrl+plus"));
    const std::string line = "rate set to " + std::to_string(rate);
    EXPECT_TRUE(test::WaitFor([&] { return SessionLog().find(line) != std::string::npos; }, 15s)) << line;
  }
  EXPECT_EQ(player->KeyUntilItQuits("F10"), 0) << player->Output();
}

TEST_F(ProgramTest, RunsOnWhenItsLogsFolderCannotBeMade) {
  test::WriteFile(dir_.path() / "blocker", "x");
  std::vector<std::string> env = Environment();
  env.push_back("OSTREL_LOGS_DIR=" + (dir_.path() / "blocker" / "logs").string());
  auto player = Start(env);
  test::ChildProcess* child = &player->child();
  child->Signal(SIGTERM);
  EXPECT_EQ(child->Wait(60s), 0) << test::ReadFile(dir_.path() / "output.txt");
  EXPECT_TRUE(fs::exists(Ini()));
  EXPECT_EQ(test::ReadFile(dir_.path() / "blocker"), "x");
}

TEST_F(ProgramTest, ASecondCopyOnTheSameHomeSaysSoAndLogsApart) {
  auto first = Start();
  const fs::path secondFolder = dir_.path() / "second";
  fs::create_directories(secondFolder);
  auto second = std::make_unique<test::DisplayPlayer>(
      EnvironmentValueOr("MARVOLUND_BIN", ""), std::vector<std::string>{"marvolund"}, secondFolder, Environment());
  ASSERT_TRUE(second->WaitForWindow(120s)) << second->Output();
  const std::string notice = "Another copy of the program is running with the same home folder";
  const long secondPid = second->child().pid();
  second->child().Signal(SIGTERM);
  EXPECT_EQ(second->child().Wait(60s), 0) << second->Output();
  first->child().Signal(SIGTERM);
  EXPECT_EQ(first->child().Wait(60s), 0) << first->Output();
  // Each log holds one whole run: the first copy's is not cut by the second.
  const std::string firstLog = InfoLog();
  const std::string secondLog = test::ReadFile(Logs() / ("infolog-" + std::to_string(secondPid) + ".txt"));
  EXPECT_THAT(firstLog, HasSubstr("Core.Init()"));
  EXPECT_THAT(firstLog, HasSubstr("Core.~Core()"));
  EXPECT_THAT(firstLog, testing::Not(HasSubstr(notice)));
  // Said in the core's log and in the lobby's, which the Log page shows.
  EXPECT_THAT(secondLog, HasSubstr("(WW) " + notice));
  EXPECT_THAT(secondLog, HasSubstr("[Marvolund] " + notice));
  EXPECT_THAT(secondLog, HasSubstr("Core.~Core()"));
}

namespace {

// The desktops whose GL contexts are EGL: X11 with SDL told to use EGL, SDL's
// offscreen driver, and a Wayland compositor.
enum class EglDesktop { X11, Offscreen, Wayland };

struct EglCase {
  const char* name;
  EglDesktop desktop;
};
void PrintTo(const EglCase& c, std::ostream* out) { *out << c.name; }

class ProgramOnEglTest : public ProgramTest, public ::testing::WithParamInterface<EglCase> {
 protected:
  // Weston on the test display (its X11 backend: its headless one offers no
  // seat, and SDL's Wayland driver crashes while it starts without one), its
  // socket in a runtime folder of its own. The environment the program
  // reaches it with; empty when it did not start.
  std::vector<std::string> StartWeston() {
    const fs::path runtime = dir_.path() / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime.string(),
                                    "DISPLAY=" + EnvironmentValueOr("DISPLAY", ""), "PATH=/usr/bin:/bin",
                                    "HOME=" + (dir_.path() / "home").string()};
    if (EnvironmentHasValue("XAUTHORITY")) env.push_back("XAUTHORITY=" + EnvironmentValueOr("XAUTHORITY", ""));
    platform::ChildOptions options =
        test::ProgramOptions("/usr/bin/weston",
                             {"weston", "--backend=x11-backend.so", "--use-pixman", "--socket=wayland-test",
                              "--idle-time=0", "--width=1700", "--height=1000"},
                             env);
    options.outputFile = (dir_.path() / "weston.txt").string();
    // Its shell's own clients end with it.
    options.ownProcessGroup = true;
    test::StartChild(weston_, options);
    const bool listening =
        test::WaitFor([&] { return fs::exists(runtime / "wayland-test") || !weston_.IsRunning(); }, 120s);
    if (!listening || !weston_.IsRunning()) return {};
    return {"XDG_RUNTIME_DIR=" + runtime.string(), "WAYLAND_DISPLAY=wayland-test"};
  }

  platform::ChildProcess weston_;
};

}  // namespace

// On an EGL context the program starts, draws its frames whole (each one
// swapped: nothing GLX is called there) and quits cleanly on a quit event.
TEST_P(ProgramOnEglTest, DrawsWholeFramesAndQuitsCleanly) {
  std::vector<std::string> env = Environment();
  const fs::path dump = dir_.path() / "regions.txt";
  env.push_back("MARVOLUND_VIEW_REGIONS=" + dump.string());
  switch (GetParam().desktop) {
    case EglDesktop::X11: env.push_back("SDL_VIDEO_X11_FORCE_EGL=1"); break;
    case EglDesktop::Offscreen: env.push_back("SDL_VIDEODRIVER=offscreen"); break;
    case EglDesktop::Wayland: {
      if (!fs::exists("/usr/bin/weston")) GTEST_SKIP() << "no Wayland compositor (weston) installed";
      const std::vector<std::string> wayland = StartWeston();
      ASSERT_FALSE(wayland.empty()) << test::ReadFile(dir_.path() / "weston.txt");
      // No X display: SDL reaches the compositor.
      std::erase_if(env, [](const std::string& v) { return v.rfind("DISPLAY=", 0) == 0; });
      env.insert(env.end(), wayland.begin(), wayland.end());
      break;
    }
  }
  test::ChildProcess program(EnvironmentValueOr("MARVOLUND_BIN", ""), {"marvolund"}, env,
                             (dir_.path() / "output.txt").string(), dir_.path().string());
  // The view writes its layout as it draws a frame.
  ASSERT_TRUE(test::WaitFor([&] { return test::DumpedFrameNumber(test::ReadFile(dump)) >= 1; }, 120s))
      << test::ReadFile(dir_.path() / "output.txt");
  program.Signal(SIGTERM);
  ASSERT_EQ(program.Wait(60s), 0) << test::ReadFile(dir_.path() / "output.txt");
  ExpectCleanRun(true);
  const std::string info = InfoLog();
  EXPECT_THAT(info, HasSubstr(" window-system=EGL"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Rend\.Destroy\(\) frames drawn=(\d+) partial=(\d+))"))) << info;
  EXPECT_GE(std::stoi(m[1].str()), 1);
  EXPECT_EQ(m[2].str(), "0");
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramOnEglTest,
                         ::testing::Values(EglCase{"X11ForcedToEgl", EglDesktop::X11},
                                           EglCase{"OffscreenDriver", EglDesktop::Offscreen},
                                           EglCase{"Wayland", EglDesktop::Wayland}),
                         [](const ::testing::TestParamInfo<EglCase>& c) { return std::string(c.param.name); });
