// The clip rectangle kept to with the scissor box lets through exactly the
// pixels the same rectangle marks in a real stencil buffer (drawn in a
// framebuffer object that has one), over pixel-aligned and fractional
// rectangles, in the direct and the collected path; a custom drawing finds
// the clip as the GL scissor box.

#include <gtest/gtest.h>

#include <SDL2/SDL_opengl.h>
#include <SDL2/SDL_opengl_glext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/render/clip_box.h"
#include "framework/render/gl_loader.h"
#include "framework/render/rend.h"
#include "tests/support/gl_test_window.h"

namespace {

// Odd sizes: the viewport's half is fractional.
constexpr int kW = 97;
constexpr int kH = 61;

const GLColor kWhite(1, 1, 1, 1);
const GLColor kRed(1, 0, 0, 1);

// A colour and a depth-stencil texture of the window's size.
class StencilTarget {
 public:
  StencilTarget() {
    glGenTextures(2, textures_);
    glBindTexture(GL_TEXTURE_2D, textures_[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, textures_[1]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, kW, kH, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLLoader::GenFramebuffers(1, &fbo_);
    GLLoader::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    GLLoader::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[0], 0);
    GLLoader::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, textures_[1], 0);
    complete_ = GLLoader::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~StencilTarget() {
    GLLoader::BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLLoader::DeleteFramebuffers(1, &fbo_);
    glDeleteTextures(2, textures_);
  }
  StencilTarget(const StencilTarget&) = delete;
  StencilTarget& operator=(const StencilTarget&) = delete;
  bool complete() const { return complete_; }

  void Clear() {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0, 0, 0, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  // Pixel i (row-major from the bottom) is 1 where the reading holds.
  std::vector<uint8_t> StencilMarks() const {
    std::vector<uint8_t> marks(static_cast<size_t>(kW) * kH);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, marks.data());
    return marks;
  }
  std::vector<uint8_t> RedPixels() const {
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> red(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[4 * i] == 255 ? 1 : 0;
    return red;
  }

 private:
  GLuint fbo_ = 0;
  GLuint textures_[2] = {0, 0};
  bool complete_ = false;
};

struct Rect {
  std::string what;
  float x0, y0, x1, y1;  // NDC
};

// Window pixels to NDC.
float X(double px) { return static_cast<float>(2.0 * px / kW - 1.0); }
float Y(double px) { return static_cast<float>(2.0 * px / kH - 1.0); }

std::vector<Rect> Rects() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Rect> rects = {
      {"pixel-aligned, top-left first", X(10), Y(30), X(40), Y(5)},
      {"pixel-aligned, bottom-right first", X(40), Y(5), X(10), Y(30)},
      {"edges on pixel centres (UI scale 1.25)", X(12.5), Y(22.5), X(37.5), Y(7.5)},
      {"quarter pixels", X(10.25), Y(40.25), X(50.75), Y(3.75)},
      {"a 1/512 pixel either side of centres", X(20.5 - 1.0 / 512), Y(30.5 + 1.0 / 512), X(60.5 + 1.0 / 512),
       Y(10.5 - 1.0 / 512)},
      {"one centre inside", X(30.4), Y(30.6), X(30.6), Y(30.4)},
      {"no centre inside", X(30.6), Y(31.4), X(31.4), Y(30.6)},
      {"zero width", X(20), Y(40), X(20), Y(10)},
      {"over the bottom-left corner", X(-10), Y(20), X(30), Y(-5)},
      {"over the top-right corner", X(80), Y(80), X(120), Y(50)},
      {"beyond the whole window", -1.5f, 1.5f, 1.5f, -1.5f},
      {"the whole window", -1.0f, 1.0f, 1.0f, -1.0f},
      {"a NaN corner", nan, Y(30), X(40), Y(5)},
  };
  // Fractional rectangles as scaled layouts give them, and on the rasteriser's grid.
  std::mt19937 random(34);
  std::uniform_real_distribution<double> across(-3.0, kW + 3.0);
  std::uniform_real_distribution<double> up(-3.0, kH + 3.0);
  for (int i = 0; i < 40; ++i) {
    double px[4] = {across(random), up(random), across(random), up(random)};
    if (i % 2)
      for (double& p : px) p = std::round(p * 256.0) / 256.0;
    rects.push_back({"random " + std::to_string(i), X(px[0]), Y(px[1]), X(px[2]), Y(px[3])});
  }
  return rects;
}

class ClipBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rend.viewportWidth = kW;
    rend.viewportHeight = kH;
    ASSERT_TRUE(rend.modern->Setup());
  }
  void TearDown() override { rend.modern->Release(); }

  // What the real stencil clip marks.
  std::vector<uint8_t> Marks(StencilTarget& target, const Rect& r) {
    target.Clear();
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NEVER, 1, 0xFF);
    glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    glStencilMask(0xFF);
    rend.FillRect(r.x0, r.y0, r.x1, r.y1, &kWhite);
    glDisable(GL_STENCIL_TEST);
    return target.StencilMarks();
  }

  // The window filled under the clip (and the scissor box when given).
  void DrawClipped(const Rect& r, const int* scissor) {
    if (scissor) rend.SetScissor(true, scissor);
    rend.SetStencilTest(true);
    rend.SetStencilClip(r.x0, r.y0, r.x1, r.y1);
    rend.DrawCustom(1, [this] {
      customScissorOn = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
      glGetIntegerv(GL_SCISSOR_BOX, customBox);
    });
    rend.FillRect(-1, 1, 1, -1, &kRed);
    rend.SetStencilTest(false);
    if (scissor) rend.SetScissor(false, scissor);
  }

  test::GLTestWindow window{kW, kH};
  Rend rend;
  bool customScissorOn = false;
  GLint customBox[4] = {0, 0, 0, 0};
};

TEST_F(ClipBoxTest, TheScissorClipLetsThroughExactlyWhatTheStencilClipMarks) {
  StencilTarget target;
  ASSERT_TRUE(target.complete());
  const int scissor[4] = {20, 10, 45, 30};
  int row = 0;
  for (const Rect& r : Rects()) {
    // Every third rectangle under a scissor of the caller's own.
    const bool withScissor = row++ % 3 == 2;
    std::vector<uint8_t> want = Marks(target, r);
    // The marks form a box (or nothing); the custom drawing sees that box.
    int left = kW, bottom = kH, right = 0, top = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t& mark = want[static_cast<size_t>(y) * kW + x];
        if (withScissor &&
            (x < scissor[0] || x >= scissor[0] + scissor[2] || y < scissor[1] || y >= scissor[1] + scissor[3]))
          mark = 0;
        if (!mark) continue;
        left = std::min(left, x), right = std::max(right, x + 1);
        bottom = std::min(bottom, y), top = std::max(top, y + 1);
      }
    const int marked = static_cast<int>(std::count(want.begin(), want.end(), 1));
    ASSERT_TRUE(marked == 0 || marked == (right - left) * (top - bottom)) << r.what;

    target.Clear();
    DrawClipped(r, withScissor ? scissor : nullptr);
    EXPECT_EQ(target.RedPixels(), want) << r.what << " (drawn at once)";

    target.Clear();
    rend.StartCollecting();
    DrawClipped(r, withScissor ? scissor : nullptr);
    rend.StopCollecting();
    rend.SubmitCollected();
    EXPECT_EQ(target.RedPixels(), want) << r.what << " (collected)";
    EXPECT_TRUE(customScissorOn) << r.what;
    if (marked > 0) {
      EXPECT_EQ(customBox[0], left) << r.what;
      EXPECT_EQ(customBox[1], bottom) << r.what;
      EXPECT_EQ(customBox[2], right - left) << r.what;
      EXPECT_EQ(customBox[3], top - bottom) << r.what;
    } else {
      EXPECT_TRUE(customBox[2] == 0 || customBox[3] == 0) << r.what;
    }
  }
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor is off again after the clip";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The window itself has neither buffer: nothing of the interface needs them.
TEST_F(ClipBoxTest, TheWindowHasNoDepthOrStencilBuffer) {
  GLint depth = -1;
  GLint stencil = -1;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(stencil, 0);
}

}  // namespace
