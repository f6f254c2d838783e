// The box a present copies never leaves the drawable: a window resized
// since the frame was laid out gets only the part inside its present size.
#include "platform/gl_present.h"

#include <gtest/gtest.h>

#include <climits>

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

TEST(GlPresent, NothingIsPresentedWithoutAWindowSystem) {
  EXPECT_FALSE(platform::CanPresentBackBufferBox(nullptr));
  EXPECT_FALSE(platform::PresentBackBufferBox(nullptr, 0, 0, 10, 10));
  // A lookup that finds nothing: no GL window system in this process.
  const platform::GlProcLookup none = [](const char*) -> void* { return nullptr; };
  EXPECT_FALSE(platform::PresentBackBufferBox(none, 0, 0, 10, 10));
}

}  // namespace
