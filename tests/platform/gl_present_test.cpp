// The box a present copies never leaves the drawable: a window resized
// since the frame was laid out gets only the part inside its present size.
// Only a GLX context presents a box; on an EGL context (X11 forced to EGL,
// SDL's offscreen driver) the caller is told to swap, and nothing GLX is
// called there.
#include "platform/gl_present.h"

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "tests/support/gl_window_systems.h"

namespace {

TEST(GlPresent, TheCopiedBoxIsClampedToTheDrawable) {
  const struct {
    const char* name;
    int x, y, width, height, drawableWidth, drawableHeight;
    platform::PixelBox want;
  } cases[] = {
      {"inside", 10, 20, 30, 40, 100, 100, {10, 20, 30, 40}},
      {"the whole drawable", 0, 0, 1600, 900, 1600, 900, {0, 0, 1600, 900}},
      {"a frame laid out before the window shrank", 0, 0, 1700, 950, 1600, 900, {0, 0, 1600, 900}},
      {"a box over the right and top edges", 1500, 850, 200, 100, 1600, 900, {1500, 850, 100, 50}},
      {"a box wholly beyond the drawable", 1650, 10, 40, 40, 1600, 900, {}},
      {"a box starting left of and below the origin", -5, -8, 20, 30, 100, 100, {0, 0, 15, 22}},
      {"an empty box", 5, 5, 0, 10, 100, 100, {}},
      {"a negative size", 5, 5, -10, 10, 100, 100, {}},
      {"a drawable of no size", 0, 0, 10, 10, 0, 0, {}},
      {"an end beyond the int range", INT_MAX - 5, 0, INT_MAX, 10, INT_MAX, 100, {INT_MAX - 5, 0, 5, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::PixelBox got =
        platform::ClampPresentBox(c.x, c.y, c.width, c.height, c.drawableWidth, c.drawableHeight);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.width, c.want.width);
    EXPECT_EQ(got.height, c.want.height);
    // Whatever is copied lies inside the drawable.
    EXPECT_LE(static_cast<long long>(got.x) + got.width, c.drawableWidth);
    EXPECT_LE(static_cast<long long>(got.y) + got.height, c.drawableHeight);
  }
}

TEST(GlPresent, NothingIsPresentedWithoutACurrentContext) {
  EXPECT_EQ(platform::CurrentGlWindowSystem(), platform::GlWindowSystem::None);
  EXPECT_FALSE(platform::CanPresentBackBufferBox());
  EXPECT_FALSE(platform::PresentBackBufferBox(0, 0, 10, 10));
}

class GlPresentOn : public ::testing::TestWithParam<test::GlWindowSystemCase> {};

// A real window and context of each kind SDL gives on this display. The box
// is presented on GLX (Xvfb's Mesa offers GLX_MESA_copy_sub_buffer) and
// refused elsewhere, and a context no longer current presents nothing.
TEST_P(GlPresentOn, TheWindowSystemOfTheCurrentContextDecides) {
  const test::GlWindowSystemCase& c = GetParam();
  const test::ScopedGlWindowSystem system(c);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window =
      SDL_CreateWindow("gl-present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 64, 48, SDL_WINDOW_OPENGL);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(window, context), 0) << SDL_GetError();

  EXPECT_EQ(platform::CurrentGlWindowSystem(), c.want);
  const bool glx = c.want == platform::GlWindowSystem::Glx;
  // Asked again (the answer is kept per context), and for boxes inside,
  // across and beyond the window.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(platform::CanPresentBackBufferBox(), glx);
    EXPECT_EQ(platform::PresentBackBufferBox(0, 0, 64, 48), glx);
    EXPECT_EQ(platform::PresentBackBufferBox(40, 30, 100, 100), glx);
    EXPECT_EQ(platform::PresentBackBufferBox(500, 500, 10, 10), glx);
  }
  SDL_GL_SwapWindow(window);

  SDL_GL_MakeCurrent(window, nullptr);
  EXPECT_EQ(platform::CurrentGlWindowSystem(), platform::GlWindowSystem::None);
  EXPECT_FALSE(platform::CanPresentBackBufferBox());
  EXPECT_FALSE(platform::PresentBackBufferBox(0, 0, 64, 48));
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

INSTANTIATE_TEST_SUITE_P(Contexts, GlPresentOn, test::AllGlWindowSystems(), test::GlWindowSystemName);

}  // namespace
