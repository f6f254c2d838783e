#pragma once
// The lobby view drawn in a real 1600x900 window with the program's renderer
// and font, and pixels read back at window coordinates.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "platform/system_font.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/scoped_env.h"

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

struct Pixel {
  int r = 0, g = 0, b = 0;
};

class ViewScreenTest : public LobbyWindowTest {
 protected:
  void SetUp() override {
    env.Set("OSTREL_FONT_FILE", platform::SystemFontFile());
    Paths::SetWindowSize(kWidth, kHeight);
    core.core().sdl = MakeOwned<CoreSDL>();
    ASSERT_TRUE(core.core().sdl->Init());
    core.core().rend = MakeOwned<Rend>();
    core.AttachServices();
    ASSERT_TRUE(core.core().rend->Init());
    ASSERT_NE(core.core().rend->Font, nullptr);
    view = AttachLobbyView(window);
    window.view = view;
  }
  void TearDown() override {
    window.Deinit();
    core.core().rend->Destroy();
    core.core().sdl->Destroy();
  }
  void DrawFrame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  }
  // One frame collected and drawn as the program does, with the renderer's
  // flags as the test set them; its pixels.
  std::vector<uint8_t> DrawCollectedFrame() {
    Rend& rend = *core.core().rend;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rend.StartCollecting();
    view->hitRegions.clear();
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    rend.StopCollecting();
    rend.SubmitCollected();
    return test::ReadBackBuffer(kWidth, kHeight);
  }
  // The pixel at a point in window coordinates.
  static Pixel At(double x, double y) {
    unsigned char p[4] = {};
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<int>(std::floor((x + 1.0) / 2.0 * kWidth)),
                 static_cast<int>(std::floor((y + 1.0) / 2.0 * kHeight)), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  static void ExpectColour(const Pixel& p, float r, float g, float b, const char* what) {
    EXPECT_NEAR(p.r, std::lround(r * 255), 3) << what;
    EXPECT_NEAR(p.g, std::lround(g * 255), 3) << what;
    EXPECT_NEAR(p.b, std::lround(b * 255), 3) << what;
  }
  const palvestrine::ViewHitRegion& Region(std::string_view action, int arg = 0) {
    for (const auto& r : view->hitRegions)
      if (r.action == action && r.arg == arg) return r;
    ADD_FAILURE() << "no region " << std::string(action) << " " << arg;
    static const palvestrine::ViewHitRegion none;
    return none;
  }
  // A point in the right end of a region, clear of its left-aligned label.
  static std::pair<double, double> RightEnd(const palvestrine::ViewHitRegion& r) {
    return {r.x2 - 6.0 * 2.0 / kWidth, (r.y1 + r.y2) / 2.0};
  }

  test::ScopedEnv env;
  PalvestrineView* view = nullptr;
};
