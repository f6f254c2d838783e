// The console commands on a real renderer and SDL host (Xvfb with Mesa).

#include "framework/core/shell/console.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_opengl.h>

#include <string>

#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "framework/core/log.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "tests/support/log_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs console lines through the log's command entry point against a live window and renderer,
// then compares the last history message with the state the command left in the renderer or the
// driver. The fixture publishes its core through g_core and registers the shell view, so a command
// finds the same objects that the tests read and change directly.
class ShellConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"OSTREL_GL_CORE46", "OSTREL_VSYNC", "OSTREL_WINDOW_SIZE"}) env.Unset(name);
    Paths::SetCreateDirectories(false);
    Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
    const char* argv[] = {"marvolund", "--window-size", "320x240"};
    Paths::Init(3, argv);
    core = std::make_unique<Core>();
    g_core = core.get();
    core->sdl = MakeOwned<CoreSDL>();
    ASSERT_TRUE(core->sdl->Init());
    core->rend = MakeOwned<Rend>();
    SetConsoleShell(&view);
  }
  // Takes things down in the reverse of SetUp: the console loses its shell first, the renderer
  // goes while the window host still exists, and g_core stays set until the core is gone.
  // Resetting the renderer again is harmless for the test that has already dropped it.
  void TearDown() override {
    SetConsoleShell(nullptr);
    core->rend.reset();
    core->sdl->Destroy();
    core.reset();
    g_core = nullptr;
  }

  // The last message a console line wrote.
  static std::string Run(const std::string& line) {
    EXPECT_TRUE(Log::ExecuteCommand(line)) << line;
    return Log::GetHistory().back().message;
  }

  static GLint PolygonMode() {
    // OpenGL may answer with two values, for front and back faces, so a single integer would be
    // overrun.
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    return mode[0];
  }

  test::TempDir dir;
  test::ScopedEnv env;
  std::unique_ptr<Core> core;
  CoreConsoleShell view;
};

}  // namespace

TEST_F(ShellConsole, RendererWireframeAndShaderReload) {
  core->rend->uiSeconds = 0.002;
  EXPECT_EQ(Run("renderer"),
            "renderer_active=1 modern=0 wireframe=0 blend=1 depth=1 ui=0.002000 submit=0.000000 swap=0.000000");

  test::LogLines log;
  EXPECT_EQ(Run("wireframe on"), "wireframe=1");
  EXPECT_TRUE(log.Has("Rend.SetWireframe(1)"));
  EXPECT_EQ(PolygonMode(), GL_LINE);
  // Without an argument the command toggles, so the 1 set above becomes 0.
  EXPECT_EQ(Run("wireframe"), "wireframe=0");
  EXPECT_EQ(PolygonMode(), GL_FILL);

  EXPECT_EQ(Run("reload_shaders"), "Shaders reloaded");
  EXPECT_TRUE(log.Has("Rend.ReloadShaders()"));
  EXPECT_TRUE(core->rend->IsModernRendererAvailable());
  EXPECT_EQ(Run("renderer").substr(0, 27), "renderer_active=1 modern=1 ");

  EXPECT_EQ(Run("reload_textures"), "Renderer texture reload failed");
  EXPECT_EQ(Run("scene"), "No Ostrel shell available");
  EXPECT_EQ(Run("camera"), "No focused window");

  core->rend.reset();
  EXPECT_EQ(Run("wireframe on"), "No renderer available");
  EXPECT_EQ(Run("reload_shaders"), "No renderer available");
  EXPECT_EQ(Run("reload_textures"), "No renderer available");
}

TEST_F(ShellConsole, VSyncFollowsTheSwapIntervalTheDriverGives) {
  const std::string on = Run("vsync on");
  // The driver may refuse the interval, so the reply is held against the resulting state and not
  // against 1.
  EXPECT_EQ(on, std::string("vsync=") + (core->sdl->vsync ? "1" : "0"));
  EXPECT_EQ(core->sdl->vsync, SDL_GL_GetSwapInterval() > 0);
  EXPECT_EQ(Run("vsync off"), "vsync=0");
  EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}
