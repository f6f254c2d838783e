// Debug drawing in the renderer's real frame: lines drawn under the identity
// matrices (world = normalised device coordinates) and read back at known
// pixels before the swap, their lifetimes across frames, the draw-time
// filters, labels, and the core profile that cannot draw them.
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/bezier_curve.h"
#include "framework/render/debug_draw.h"
#include "framework/render/rend.h"
#include "framework/render/text_grid.h"
#include "platform/system_font.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/headless_core.h"
#include "tests/support/log_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// The smallest window the configured size allows.
constexpr int kSize = 320;

// The NDC of the centre of pixel p.
double C(int pixel) { return (pixel + 0.5) / (kSize / 2.0) - 1.0; }

const GLColor kRed(1, 0, 0, 1);
const GLColor kGreen(0, 1, 0, 1);
const GLColor kWhite(1, 1, 1, 1);

class DebugDrawFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugDraw::Reset();
    env_.Set("OSTREL_FONT_FILE", platform::SystemFontFile());
    headless_ = std::make_unique<test::HeadlessCore>(dir_.path());
    Paths::SetWindowSize(kSize, kSize);
    core().sdl = MakeOwned<CoreSDL>();
    ASSERT_TRUE(core().sdl->Init());
    core().rend = MakeOwned<Rend>();
    headless_->AttachServices();
    ASSERT_TRUE(core().rend->Init());
    // The renderer collects a frame before it draws it: the lines and the
    // read of the back buffer (just before the swap) take their places in it.
    core().rend->hooks.afterLayers = [this] {
      Rend& r = *core().rend;
      r.DrawCustom(static_cast<uint64_t>(r.frameCounter), [] { DebugDraw::Render(); });
    };
    core().rend->hooks.drawOverlays = [this] {
      Rend& r = *core().rend;
      r.DrawCustom(static_cast<uint64_t>(r.frameCounter), [this] { frame_ = Capture(); });
    };
  }
  void TearDown() override {
    if (core().rend) core().rend->Destroy();
    if (core().sdl) core().sdl->Destroy();
    headless_.reset();
    DebugDraw::Reset();
  }
  Core& core() { return headless_->core(); }
  Rend& rend() { return *core().rend; }

  static std::vector<uint8_t> Capture() { return test::ReadBackBuffer(kSize, kSize); }
  // GL pixel (origin bottom-left) of the last frame.
  test::Rgba At(int x, int y) const {
    const uint8_t* p = &frame_[(static_cast<size_t>(y) * kSize + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // How many pixels of the rectangle have some light.
  int Lit(int x0, int y0, int x1, int y1) const {
    int count = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const test::Rgba p = At(x, y);
        count += (p.r + p.g + p.b) > 150;
      }
    return count;
  }
  bool Red(int x, int y) const { return At(x, y).r > 200 && At(x, y).g < 60 && At(x, y).b < 60; }
  bool Green(int x, int y) const { return At(x, y).g > 200 && At(x, y).r < 60 && At(x, y).b < 60; }
  bool Black(int x, int y) const { return At(x, y).r < 20 && At(x, y).g < 20 && At(x, y).b < 20; }

  test::TempDir dir_;
  test::ScopedEnv env_;
  std::unique_ptr<test::HeadlessCore> headless_;
  std::vector<uint8_t> frame_;
};

TEST_F(DebugDrawFrameTest, LinesShowForTheirLifetimeAtTheirPixels) {
  // A one-frame red line along row 160, a timed green one along column 100.
  DebugDraw::Line({C(30), C(160), 0}, {C(290), C(160), 0}, &kRed, 3.0f, 0.0f, false);
  DebugDraw::Line({C(100), C(30), 0}, {C(100), C(290), 0}, &kGreen, 3.0f, 30.0f, true);
  rend().RenderFrame();
  EXPECT_TRUE(Red(160, 160));
  EXPECT_TRUE(Red(50, 160));
  EXPECT_TRUE(Green(100, 60));
  EXPECT_TRUE(Green(100, 260));
  EXPECT_TRUE(Black(160, 175));
  EXPECT_TRUE(Black(15, 160)) << "the line ends at pixel 30";
  EXPECT_TRUE(Black(160, 60));
  EXPECT_EQ(DebugDraw::Lines().size(), 1u) << "the frame's end dropped the one-frame line";

  rend().RenderFrame();
  EXPECT_TRUE(Black(160, 160)) << "one-frame line gone";
  EXPECT_TRUE(Green(100, 60)) << "timed line still there";
}

TEST_F(DebugDrawFrameTest, SwitchesApplyAtDrawTime) {
  DebugDraw::Line({C(100), C(30), 0}, {C(100), C(290), 0}, &kGreen, 3.0f, 30.0f, false, 4);
  {
    DebugDraw::ScopedGroup group("paths");
    DebugDraw::Line({C(30), C(160), 0}, {C(290), C(160), 0}, &kRed, 3.0f, 30.0f, false, 1);
  }
  struct Step {
    std::string name;
    int categoryOff;
    bool pathsOn;
    bool green, red;
  };
  const std::vector<Step> steps = {
      {"both shown", 0, true, true, true},
      {"category 4 off hides the green line", 4, true, false, true},
      {"group paths off hides the red line", 0, false, true, false},
      {"both on again, both back while they live", 0, true, true, true},
  };
  for (const Step& step : steps) {
    DebugDraw::SetCategoryEnabled(-1, true);
    if (step.categoryOff) DebugDraw::SetCategoryEnabled(step.categoryOff, false);
    DebugDraw::SetGroupEnabled("paths", step.pathsOn);
    rend().RenderFrame();
    EXPECT_EQ(Green(100, 60), step.green) << step.name;
    EXPECT_EQ(Red(240, 160), step.red) << step.name;
  }
}

TEST_F(DebugDrawFrameTest, EachWidthIsDrawnAtItsOwnThickness) {
  DebugDraw::Line({C(30), C(100), 0}, {C(290), C(100), 0}, &kWhite, 1.0f, 0.0f, false);
  DebugDraw::Line({C(30), C(220), 0}, {C(290), C(220), 0}, &kWhite, 9.0f, 0.0f, false);
  DebugDraw::Line({C(30), C(160), 0}, {C(290), C(160), 0}, &kWhite, 1.005f, 0.0f, false);
  rend().RenderFrame();
  EXPECT_EQ(Lit(160, 95, 160, 105), 1) << "one pixel thick";
  EXPECT_EQ(Lit(160, 155, 160, 165), 1) << "drawn in the batch of width 1";
  EXPECT_GE(Lit(160, 210, 160, 230), 8) << "nine pixels thick";
}

TEST_F(DebugDrawFrameTest, LabelsDrawAtTheirPointAndFadeOutBeyondTheirDistance) {
  struct LabelCase {
    std::string name;
    float fade;
    bool shown;
  };
  // The point lies 0.5 from the eye (identity modelview).
  const std::vector<LabelCase> cases = {
      {"no fading", 0.0f, true}, {"within the distance", 10.0f, true}, {"beyond the distance", 0.4f, false}};
  for (const LabelCase& c : cases) {
    DebugDrawTextOptions options;
    options.alignment = 1;
    options.fadeDistance = c.fade;
    DebugDraw::Text({0.0, 0.5, 0.0}, "MMMM", &kWhite, options, 0.0f, false);
    rend().RenderFrame();
    EXPECT_EQ(Lit(100, 215, 220, 265) > 20, c.shown) << c.name;
    EXPECT_EQ(Lit(0, 0, kSize - 1, 160), 0) << c.name << ": nothing elsewhere";
  }
}

TEST_F(DebugDrawFrameTest, DemoSceneDrawsInAFrame) {
  DebugDraw::DrawDemo({0, 0, 0}, 0.4, 5.0f);
  rend().RenderFrame();
  // The green axis runs from the origin up to 0.4 (pixel row 224), clear of
  // the other shapes above the arrow's tip.
  EXPECT_GT(At(159, 212).g, 200);
  EXPECT_LT(At(159, 212).r, 60);
  EXPECT_GT(Lit(0, 0, kSize - 1, kSize - 1), 500);
}

TEST_F(DebugDrawFrameTest, IdleFrameDrawsNothing) {
  rend().RenderFrame();
  EXPECT_EQ(Lit(0, 0, kSize - 1, kSize - 1), 0);
}

// The renderer's own curve, drawn at frame angle 0 (counter 0): from (0, 1)
// through the inner points back to (0, 1); B(0.5) = (0, 0.25).
TEST_F(DebugDrawFrameTest, BezierCurveDrawsThroughItsPoints) {
  Rend& r = rend();
  r.frameSin = 0.0f;
  r.frameCos = 1.0f;
  glClear(GL_COLOR_BUFFER_BIT);
  r.bezierCurve->Draw();
  frame_ = Capture();
  EXPECT_EQ(r.bezierCurve->P0.x, 0.0);
  EXPECT_EQ(r.bezierCurve->P0.y, 1.0);
  EXPECT_GT(Lit(159, 199, 160, 200), 0) << "B(0.5) at (0, 0.25)";
  EXPECT_EQ(Lit(290, 290, kSize - 1, kSize - 1), 0);
  EXPECT_EQ(Lit(158, 157, 161, 161), 0) << "the curve misses the centre";
  // With the markers on, a white square sits on P1 (-1, 1): the top-left pixel.
  r.bezierCurve->showControlPoints = true;
  glClear(GL_COLOR_BUFFER_BIT);
  r.bezierCurve->Draw();
  frame_ = Capture();
  EXPECT_GT(Lit(0, kSize - 2, 1, kSize - 1), 0);
}

// The text pad's flat draw in pixel units puts glyph cells at the top-left
// corner (axes 0): its first rows hold the projects listing, or the 128 bytes.
TEST_F(DebugDrawFrameTest, TextGridDrawsCellsFromTheTopLeft) {
  TextGrid& pad = *rend().textGrid;
  pad.text = "MMMMMMMM\nMMMMMMMM";
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kSize, 0, kSize, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  pad.Draw();
  frame_ = Capture();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  EXPECT_EQ(pad.grid.columns, 16);
  EXPECT_DOUBLE_EQ(pad.originY, kSize);
  // Two rows of 32-pixel cells, eight glyphs wide (16 px each).
  EXPECT_GT(Lit(0, kSize - 64, 127, kSize - 1), 200);
  EXPECT_EQ(Lit(140, 0, kSize - 1, kSize - 70), 0);
}

// A core-profile context has no fixed-function pipeline: the draw says so
// once and leaves the frame alone.
TEST(DebugDrawCoreProfileTest, SaysOnceThatItCannotDrawAndDrawsNothing) {
  DebugDraw::Reset();
  test::GLTestWindow window(kSize, kSize, test::GLTestWindow::Profile::Core, 3, 3);
  test::LogLines log;
  DebugDraw::Line({-1, 0, 0}, {1, 0, 0}, &kRed, 3.0f, 0.0f, false);
  DebugDraw::Render();
  DebugDraw::Render();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const test::Rgba p = window.Pixel(kSize / 2, kSize / 2);
  EXPECT_EQ(p.r, 0);
  int said = 0;
  for (const std::string& m : log.Messages()) said += m.find("DebugDraw") != std::string::npos;
  EXPECT_EQ(said, 1);
  DebugDraw::Reset();
}

}  // namespace
