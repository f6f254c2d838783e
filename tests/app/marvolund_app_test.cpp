// The application object without a window: marvolund.ini, the global keys,
// the per-user folders.
#include "app/marvolund_app.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/lobby_window/palvestrine_window.h"
#include "framework/core/core_sdl.h"
#include "tests/support/headless_core.h"
#include "tests/support/lobby_home.h"
#include "tests/support/log_lines.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;

// Runs the ini parser, the ini formatter and MarvolundApp without a window, and checks them by
// their results: settings, the file on disk, the log and the core's state. The AppTest cases share
// a fixture that builds a headless core and an app over a temporary home, but leaves Init to each
// test, so a test can plant an ini or a broken folder first. The rate is the value followed
// furthest: from the ini into the core, through the key steps, and back into the saved file.
TEST(AppIni, EachLineSetsItsKeyWithinItsLimitsAndOtherLinesAreSkipped) {
  const struct {
    const char* text;
    AppIniSettings want;
  } cases[] = {
      {"rate=0\n", {1600, 900, 1.0f}},
      {"  rate = 5000  \n", {1600, 900, 1000.0f}},
      {"rate=90.5fps\n", {1600, 900, 90.5f}},
      {"rate=fast\n", {1600, 900, 120.0f}},
      {"rate=1e99\n", {1600, 900, 120.0f}},
      {"Rate=60\n", {1600, 900, 120.0f}},
      {"  ;rate=60\n# rate=60\n[rate=60]\n", {1600, 900, 120.0f}},
      {"window_width=100\nwindow_height=240\n", {320, 240, 120.0f}},
      {"window_width=abc\nwindow_height=99999999999\n", {1600, 900, 120.0f}},
      {"window_width=1024px\r\nwindow_height=700\r\n", {1024, 700, 120.0f}},
      {"[Marvolund]\n", {1600, 900, 120.0f}},
      {"rate=30\nrate=45\nno equals sign\n=5\n", {1600, 900, 45.0f}},
  };
  // Every case parses into fresh settings, so a skipped line shows up as the default 1600, 900 or
  // 120. Numbers outside the limits are pulled to the nearest one (rate 5000 gives 1000, width 100
  // gives 320), while 1e99 and 99999999999, too large for a float and a 32-bit int, leave the
  // default in place.
  for (const auto& c : cases) {
    AppIniSettings got;
    ParseAppIni(c.text, got);
    EXPECT_EQ(got.windowWidth, c.want.windowWidth) << c.text;
    EXPECT_EQ(got.windowHeight, c.want.windowHeight) << c.text;
    EXPECT_FLOAT_EQ(got.rate, c.want.rate) << c.text;
  }
}

TEST(AppIni, WrittenWithPlainNumbers) {
  EXPECT_EQ(FormatAppIni(1600, 900, 120.0f), "[Marvolund]\nwindow_width=1600\nwindow_height=900\nrate=120\n");
  EXPECT_EQ(FormatAppIni(320, 240, 75.5f), "[Marvolund]\nwindow_width=320\nwindow_height=240\nrate=75.5\n");
}

namespace {

class AppTest : public ::testing::Test {
 protected:
  // The core must exist before the app, because the context carries plain pointers into headless_.
  AppTest() {
    headless_ = std::make_unique<test::HeadlessCore>(dir_.path());
    AppContext context;
    context.core = &headless_->core();
    context.ostrel = &headless_->ostrel();
    app_ = std::make_unique<MarvolundApp>(context, false);
  }
  Core& core() { return headless_->core(); }
  fs::path IniPath() const { return dir_.path() / "config" / "Marvolund" / "marvolund.ini"; }

  // The lobby window that Init creates reads and writes its settings here.
  test::LobbyHome home_;
  test::TempDir& dir_ = home_.dir;
  test::ScopedEnv& env_ = home_.env;
  std::unique_ptr<test::HeadlessCore> headless_;
  // Declared last so that it is destroyed first, while the core its context points to still
  // exists.
  std::unique_ptr<MarvolundApp> app_;
};

}  // namespace

TEST_F(AppTest, FoldersFollowTheXdgRules) {
  EXPECT_EQ(MarvolundApp::ConfigFilePath(), IniPath());
  EXPECT_EQ(MarvolundApp::LocalDataDir(), dir_.path() / "data" / "Marvolund");
  // USERNAME is removed so that a value from the machine running the test cannot take the place of
  // USER in the expected path.
  env_.Set("HOME", "/home/someone").Set("USER", "someone").Unset("USERNAME");
  EXPECT_EQ(MarvolundApp::WineUserDir(), fs::path("/home/someone/.wine/drive_c/users/someone"));
}

TEST_F(AppTest, InitReadsTheIniTurnsTheShellOffAndEndsLoading) {
  test::WriteFile(IniPath(), "[Marvolund]\nrate=30\nwindow_width=1024\n");
  // A window and a loading status are left over on purpose: without them, the later checks for one
  // window with id 1 and for no loading would not show that Init cleared anything.
  headless_->ostrel().CreateWindow<GLWindow>(7, 7);
  headless_->ostrel().zOrder = {7};
  core().SetLoadingStatus("before", 0.1);
  EXPECT_TRUE(app_->Init());
  EXPECT_EQ(core().Name(), "Marvolund");
  EXPECT_FLOAT_EQ(core().Rate, 30.0f);
  EXPECT_EQ(app_->settings().windowWidth, 1024);
  EXPECT_FALSE(core().IsLoading());
  Ostrel& ostrel = headless_->ostrel();
  EXPECT_FALSE(ostrel.TopPanel().shown || ostrel.TopPanel().inputOn || ostrel.StatusBar().shown ||
               ostrel.StatusBar().inputOn);
  // The lobby window alone, as window 1, on top, focused and covering the client area.
  ASSERT_EQ(ostrel.windows.size(), 1u);
  EXPECT_EQ(ostrel.zOrder, std::vector<int>{1});
  PalvestrineWindow* lobby = app_->lobbyWindow();
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(ostrel.FindWindow(1), lobby);
  EXPECT_EQ(lobby->id, 1);
  EXPECT_EQ(lobby->name, "Marvolund");
  EXPECT_TRUE(lobby->focused && lobby->fullWindow && lobby->opaque);
  EXPECT_FALSE(lobby->titleBar || lobby->movable || lobby->transformable || lobby->footerOn) << "no chrome";
  EXPECT_TRUE(app_->PostInit());

  // Whatever moves it, Update puts it back over the whole client area.
  lobby->x1 = -0.3;
  // Two edges are moved and all four are compared: left and top are -1 and 1, right and bottom 1
  // and -1, as y grows upwards.
  lobby->y2 = 0.2;
  app_->Update(1.0);
  EXPECT_EQ(std::vector<double>({lobby->x1, lobby->y1, lobby->x2, lobby->y2}),
            std::vector<double>({-1.0, 1.0, 1.0, -1.0}));
  app_->Shutdown();
  EXPECT_EQ(app_->lobbyWindow(), nullptr);
  ostrel.CloseAllWindows();
}

TEST_F(AppTest, ConfigSavedFromTheWindowedSizeAndTheCoreRate) {
  // No SDL host is in the context yet, so the size comes from the untouched default settings,
  // while the rate is taken from the core.
  core().Rate = 75.5f;
  EXPECT_TRUE(app_->SaveConfig());
  EXPECT_EQ(test::ReadFile(IniPath()), "[Marvolund]\nwindow_width=1600\nwindow_height=900\nrate=75.5\n");

  // With an SDL host: its last windowed size (a full-screen run keeps it), at least 320 x 240.
  core().sdl = MakeOwned<CoreSDL>();
  core().sdl->windowedWidth = 1280;
  core().sdl->windowedHeight = 100;
  // The current size differs from the windowed one, so the saved file tells which was used: 1280
  // is kept, the height of 100 is raised to 240, and 2560 x 1440 must not appear.
  core().sdl->width = 2560;
  core().sdl->height = 1440;
  core().sdl->fullscreen = true;
  AppContext context = app_->GetContext();
  context.sdl = core().sdl.get();
  app_->SetContext(context);
  EXPECT_TRUE(app_->SaveConfig());
  EXPECT_EQ(test::ReadFile(IniPath()), "[Marvolund]\nwindow_width=1280\nwindow_height=240\nrate=75.5\n");
  EXPECT_EQ(app_->GetContext().app, app_.get());

  // Read back by the next start.
  MarvolundApp next(app_->GetContext(), false);
  EXPECT_TRUE(next.LoadConfig());
  EXPECT_EQ(next.settings().windowWidth, 1280);
  EXPECT_FLOAT_EQ(next.settings().rate, 75.5f);
}

TEST_F(AppTest, AnUnwritableConfigFolderFailsTheSaveAndKeepsNothingHalfWritten) {
  // A regular file in the folder's place means the ini can be neither created nor opened beneath
  // it.
  test::WriteFile(IniPath().parent_path(), "a file where the folder should be");
  EXPECT_FALSE(app_->SaveConfig());
  EXPECT_FALSE(app_->LoadConfig());
}

TEST_F(AppTest, AStaleTemporaryFileNeverStopsTheSave) {
  test::WriteFile(IniPath().string() + ".tmp", "left by a crash");
  core().Rate = 60.0f;
  EXPECT_TRUE(app_->SaveConfig());
  EXPECT_EQ(test::ReadFile(IniPath()), "[Marvolund]\nwindow_width=1600\nwindow_height=900\nrate=60\n");
  EXPECT_TRUE(app_->SaveConfig());
}

TEST_F(AppTest, AFailedSaveIsLogged) {
  test::WriteFile(dir_.path() / "config" / "Marvolund", "a file where the folder should be");
  test::LogLines log;
  EXPECT_FALSE(app_->SaveConfig());
  EXPECT_TRUE(log.Has("MarvolundApp::SaveConfig() '" + IniPath().string() + "' not saved: cannot create folder"));
}

// A folder or a FIFO (a plain open of one would hang start-up) at the ini's
// name: reported, the defaults used, and never saved over in this run.
TEST_F(AppTest, AnIniThatCannotBeReadIsReportedAndNeverSavedOver) {
  for (const bool fifo : {false, true}) {
    // Clears what the round before left, as mkfifo fails on a name that already exists.
    fs::remove_all(dir_.path() / "config");
    fs::create_directories(IniPath().parent_path());
    if (fifo)
      ASSERT_EQ(::mkfifo(IniPath().c_str(), 0600), 0);
    else
      fs::create_directories(IniPath() / "inside");
    // A new app for each round, since a failed load is remembered by the app and makes its
    // SaveConfig refuse.
    MarvolundApp app(app_->GetContext(), false);
    test::LogLines log;
    EXPECT_FALSE(app.LoadConfig());
    EXPECT_TRUE(log.Has("MarvolundApp::LoadConfig() '" + IniPath().string() + "' is not a regular file"));
    EXPECT_EQ(app.settings().windowWidth, 1600);
    EXPECT_FALSE(app.SaveConfig());
    EXPECT_TRUE(log.Has("not saved: it could not be read at start"));
    EXPECT_EQ(fs::status(IniPath()).type(), fifo ? fs::file_type::fifo : fs::file_type::directory);
  }
}

TEST_F(AppTest, GlobalKeys) {
  // Ctrl with + or - before the lobby window exists: handled, nothing changes.
  core().Rate = 120.0f;
  // The flags after the key are Shift, Ctrl, Alt and repeat, in that order.
  EXPECT_TRUE(app_->OnKey(SDLK_EQUALS, false, true, false, false));
  EXPECT_FLOAT_EQ(core().Rate, 120.0f);

  ASSERT_TRUE(app_->Init());
  core().Rate = 120.0f;
  test::LogLines log;
  EXPECT_TRUE(app_->OnKey(SDLK_EQUALS, false, true, false, false));
  EXPECT_FLOAT_EQ(core().Rate, 121.0f);
  EXPECT_TRUE(log.Has("[Marvolund] rate set to 121"));
  // The rate steps go through the lobby window, so its log page shows them.
  EXPECT_EQ(app_->lobbyWindow()->client.lobbyState.protocolLog.back().text, "rate set to 121");
  // From 121 the Shift+'+' step gives 122, and the two steps down lead back to 120.
  EXPECT_TRUE(app_->OnKey(SDLK_PLUS, true, true, false, false));
  EXPECT_TRUE(app_->OnKey(SDLK_MINUS, false, true, false, false));
  EXPECT_TRUE(app_->OnKey(SDLK_MINUS, false, true, false, false));
  EXPECT_FLOAT_EQ(core().Rate, 120.0f);
  EXPECT_FALSE(app_->OnKey(SDLK_EQUALS, false, true, false, true)) << "a held Ctrl+'+' changes the rate once";
  EXPECT_FALSE(app_->OnKey(SDLK_KP_PLUS, false, true, false, false));
  EXPECT_FALSE(app_->OnKey(SDLK_EQUALS, false, false, false, false)) << "without Ctrl";
  EXPECT_FLOAT_EQ(core().Rate, 120.0f);
  core().Rate = 1000.0f;
  // At the upper limit the key still counts as handled, though the rate stays at 1000.
  EXPECT_TRUE(app_->OnKey(SDLK_EQUALS, false, true, false, false));
  EXPECT_FLOAT_EQ(core().Rate, 1000.0f);

  // The refused combinations come first, because the accepted F10 clears running and would hide a
  // wrong quit.
  EXPECT_FALSE(app_->OnKey(SDLK_F10, false, true, false, false)) << "Ctrl+F10";
  EXPECT_FALSE(app_->OnKey(SDLK_F10, false, false, true, false)) << "Alt+F10";
  EXPECT_FALSE(app_->OnKey(SDLK_F10, false, false, false, true)) << "a repeat";
  EXPECT_TRUE(core().running);
  EXPECT_TRUE(app_->OnKey(SDLK_F10, true, false, false, false)) << "Shift does not matter";
  EXPECT_FALSE(core().running);
  headless_->ostrel().CloseAllWindows();
}

TEST_F(AppTest, NoProjectFiles) {
  // The old text shows that LoadProject replaces the message, and the later Autosave check that
  // success empties it.
  std::string error = "old";
  EXPECT_FALSE(app_->LoadProject("x", &error));
  EXPECT_EQ(error, "Marvolund standalone does not use project files");
  EXPECT_FALSE(app_->SaveProject("x", nullptr));
  EXPECT_TRUE(app_->Autosave(&error));
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(app_->ProjectPath().empty());
}
