// Start-up, the loading screen, frames and shutdown with a real window (Xvfb, Mesa).
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/core/shell/loading_screen.h"
#include "framework/render/rend.h"
#include "platform/heap_release.h"
#include "tests/support/headless_core.h"
#include "tests/support/log_lines.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_app.h"

namespace {

test::TestApp* g_nextApp = nullptr;

AppBase* MakeTestApp(const AppContext& context) {
  test::TestApp* app = g_nextApp;
  g_nextApp = nullptr;
  if (app) app->SetContext(context);
  return app;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// A pixel of the frame drawn but not yet presented, origin bottom-left.
Rgb BackPixel(int x, int y) {
  unsigned char p[4] = {};
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return Rgb{p[0], p[1], p[2]};
}

void ExpectNear(const Rgb& got, const Rgb& want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 3) << what;
  EXPECT_NEAR(got.g, want.g, 3) << what;
  EXPECT_NEAR(got.b, want.b, 3) << what;
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : headless_(dir_.path()) {
    Paths::SetWindowSize(800, 600);
    app_ = new test::TestApp();
    g_nextApp = app_;
    core().createApp = &MakeTestApp;
  }
  ~ShellTest() override {
    // Not taken by a start-up: still the test's.
    delete g_nextApp;
    g_nextApp = nullptr;
  }
  Core& core() { return headless_.core(); }

  test::TempDir dir_;
  test::HeadlessCore headless_;
  test::TestApp* app_ = nullptr;
};

}  // namespace

TEST_F(ShellTest, TheLoadingScreenShowsTheBarWhereItBelongs) {
  app_->postInitResult = false;
  ASSERT_TRUE(core().Init());
  ASSERT_TRUE(core().IsLoading()) << "a false PostInit keeps the loading screen";
  core().EndLoading();
  core().loadingFrameHook = [this] { DrawLoadingScreen(core(), false); };
  core().SetLoadingStatus("Halfway", 0.5);  // loading was off: shows 50% at once, drawn at once
  EXPECT_STREQ(SDL_GetWindowTitle(core().sdl->window), "Ostrel - Halfway 50%");

  // 800x600: the bar is 324 x 13.2 pixels, centred, its top edge 192 pixels
  // above the bottom; the fill covers its left half.
  const LoadingLayout layout = ComputeLoadingLayout(800, 600);
  EXPECT_DOUBLE_EQ(layout.barWidthPx, 324.0);
  EXPECT_NEAR(layout.barHeightPx, 13.2, 1e-9);
  ExpectNear(BackPixel(250, 184), Rgb{45, 192, 247}, "the fill");
  ExpectNear(BackPixel(395, 184), Rgb{45, 192, 247}, "the fill's right end");
  ExpectNear(BackPixel(500, 184), Rgb{24, 29, 44}, "the unfilled bar");
  ExpectNear(BackPixel(700, 184), Rgb{5, 8, 13}, "the background");
  ExpectNear(BackPixel(400, 300), Rgb{10, 15, 25}, "the disc in the centre");
  // "Ostrel" in light text left of centre, 18 pixels high around y = 354.
  int lit = 0;
  for (int y = 344; y <= 364; ++y)
    for (int x = 160; x < 260; x += 2) lit += BackPixel(x, y).r > 150;
  EXPECT_GT(lit, 20);
  core().Destroy();
}

// A wake-up (a job's result, a server line) that arrives while the loading
// screen reads the events is taken there; the next one is queued again, or
// the main loop would sleep through it.
TEST_F(ShellTest, AWakeUpTakenByTheLoadingScreenLeavesTheNextOneQueued) {
  app_->postInitResult = false;
  ASSERT_TRUE(core().Init());
  auto wakeUps = [] {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT);
  };
  CoreSDL::Wake();
  ASSERT_EQ(wakeUps(), 1);
  DrawLoadingScreen(core(), false);
  EXPECT_EQ(wakeUps(), 0) << "the loading screen read the queue";
  CoreSDL::Wake();
  EXPECT_EQ(wakeUps(), 1);
  core().sdl->PumpEvents();
  core().Destroy();
}

TEST_F(ShellTest, LoadingRingAndBarScaleWithTheWindowAndKeepAMinimum) {
  const LoadingLayout big = ComputeLoadingLayout(1600, 900);
  EXPECT_NEAR(big.ringRadiusPx, 162.0, 1e-9);
  EXPECT_NEAR(big.barWidthPx, 486.0, 1e-9);
  EXPECT_NEAR(big.barHeightPx, 19.8, 1e-9);
  const LoadingLayout small = ComputeLoadingLayout(640, 480);
  EXPECT_NEAR(small.ringRadiusPx, 86.4, 1e-9);
  EXPECT_NEAR(small.barWidthPx, 259.2, 1e-9);
  EXPECT_NEAR(small.barHeightPx, 10.56, 1e-9);
  const LoadingLayout empty = ComputeLoadingLayout(0, 0);
  EXPECT_NEAR(empty.ringRadiusPx, 48.0, 1e-9);
  EXPECT_NEAR(empty.ringRadius, 96.0, 1e-9) << "48 pixels scaled by 2 / 1";
}

TEST_F(ShellTest, AQuitEventEndsTheLoopAndShutdownRunsInOrder) {
  std::vector<std::string> calls;
  app_->callLog = &calls;
  ASSERT_TRUE(core().Init());
  EXPECT_FALSE(core().IsLoading());
  EXPECT_EQ(SDL_GetWindowTitle(core().sdl->window), std::string("Ostrel"));
  app_->onUpdate = [](int frame, double) {
    if (frame == 3) {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  };
  core().MainLoop();
  EXPECT_EQ(app_->frames, 3);
  // The first frame and the quit's frame are drawn; the one between is drawn
  // only when something (an expose, say) asked for it, and skipped otherwise.
  EXPECT_EQ(core().rend->frameCounter + static_cast<int>(core().rend->framesSkipped), 3)
      << "every frame was drawn or skipped";
  EXPECT_GE(core().rend->frameCounter, 2);
  test::LogLines log;
  core().Destroy();
  const std::vector<std::string> order = {"Core.Destroy()", "Rend.Destroy()", "CoreSDL.Destroy()",
                                          "Joystick.Destroy() [stubbed on Linux]", "Rend.~Rend()"};
  int last = -1;
  for (const std::string& step : order) {
    const int at = log.IndexOf(step);
    EXPECT_GT(at, last) << step;
    last = at;
  }
  const std::vector<std::string> expected = {"Init", "PostInit", "Shutdown", "SaveConfig"};
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(std::filesystem::exists(Paths::GetWindowStateFile()));
  EXPECT_FALSE(core().sdl);
  EXPECT_FALSE(core().rend);
}

TEST_F(ShellTest, TurnsThatDrawNothingTouchTheHeapsReserveASliceEach) {
  ASSERT_TRUE(core().Init());
  core().heapReserve = MakeOwned<platform::HeapReserve>(4u << 20, 1u << 20);
  app_->onUpdate = [&](int frame, double) {
    if (core().heapReserve->Rounds() > 0 || frame == 100) core().running = false;
  };
  core().MainLoop();
  EXPECT_EQ(core().heapReserve->Rounds(), 1u) << "an idle window makes the reserve whole";
  EXPECT_GE(app_->frames, 5) << "four slices, one a turn, after the first frame";
}

TEST_F(ShellTest, AQuitDuringStartUpStillCompletesItAndRunsNoFrame) {
  // The quit arrives while the loading screen pumps events.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  app_->onUpdate = nullptr;
  core().loadingFrameHook = nullptr;
  ASSERT_TRUE(core().Init());
  SDL_PushEvent(&quit);
  core().SetLoadingStatus("Late step", 0.9);
  EXPECT_FALSE(core().running);
  core().EndLoading();
  core().MainLoop();
  EXPECT_EQ(app_->frames, 0);
  core().Destroy();
}

TEST_F(ShellTest, AFailingApplicationStopsStartUp) {
  app_->initResult = false;
  test::LogLines log;
  EXPECT_FALSE(core().Init());
  const std::vector<std::string> calls = {"Init"};
  EXPECT_EQ(app_->calls, calls) << "PostInit does not run";
  EXPECT_TRUE(log.Has("Core.Init()"));
  core().sdl->Destroy();
}

TEST_F(ShellTest, AFailingWindowStopsStartUpBeforeTheApplicationRuns) {
  const char* old = std::getenv("SDL_VIDEODRIVER");
  const std::string saved = old ? old : "";
  ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  SDL_Quit();
  test::LogLines log;
  EXPECT_FALSE(core().Init());
  if (old)
    ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    ::unsetenv("SDL_VIDEODRIVER");
  EXPECT_TRUE(log.Has("<Error> SDL_Init failed"));
  EXPECT_TRUE(app_->calls.empty());
  SDL_Quit();
}
