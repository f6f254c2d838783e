// The frame readback ring in a real window: frames collected two frames
// after they were drawn, pixel for pixel, also across a window resize.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "framework/render/frame_readback.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/test_time.h"

namespace {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // top row first
};

void DrawableSize(SDL_Window* window, int& w, int& h) { SDL_GL_GetDrawableSize(window, &w, &h); }

// Frame `n`: a colour of its own, and a white block in the lower-left corner
// and a blue one in the upper-right, so that a flipped or shifted image shows.
Frame DrawFrame(SDL_Window* window, int n) {
  Frame frame;
  DrawableSize(window, frame.width, frame.height);
  glViewport(0, 0, frame.width, frame.height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(static_cast<float>(n * 40 % 256) / 255.0f, static_cast<float>(n * 90 % 256) / 255.0f, 0.5f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(n, 2, 10, 5);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(frame.width - 12, frame.height - 7 - n, 12, 7);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  // What is in the back buffer now, for comparison.
  std::vector<uint8_t> bottomUp(static_cast<size_t>(frame.width) * frame.height * 4);
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  frame.pixels.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y)
    std::copy_n(bottomUp.data() + row * (frame.height - 1 - y), row, frame.pixels.data() + row * y);
  return frame;
}

// Resizes the window and waits until its drawable has the new size.
bool ResizeTo(SDL_Window* window, int w, int h) {
  SDL_SetWindowSize(window, w, h);
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(5));
  while (std::chrono::steady_clock::now() < deadline) {
    SDL_PumpEvents();
    int dw = 0, dh = 0;
    DrawableSize(window, dw, dh);
    if (dw == w && dh == h) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class FrameReadbackTest : public ::testing::Test {
 protected:
  test::GLTestWindow window_{200, 150};
  FrameReadbackRing ring_{3};
};

// Eight frames through the ring of three, each read back two frames later;
// the window shrinks after frame 3 (whose read is already under way) and
// frame 4 is still requested at the old size.
TEST_F(FrameReadbackTest, DeliversTheFrameDrawnTwoFramesEarlierAlsoAcrossAResize) {
  std::map<int, Frame> drawn;
  int delivered = 0;
  for (int n = 0; n < 8; ++n) {
    if (n == 4) {
      if (!ResizeTo(window_.window(), 120, 90)) GTEST_SKIP() << "the display did not resize the window";
    }
    drawn[n] = DrawFrame(window_.window(), n);
    if (n >= 2) {
      FrameReadbackImage image;
      const size_t slot = static_cast<size_t>((n - 2) % 3);
      ASSERT_EQ(ring_.Finish(slot, static_cast<uint32_t>(n), false, image), FrameReadbackRing::Delivered) << n;
      const Frame& expected = drawn[n - 2];
      EXPECT_EQ(image.frame, static_cast<uint32_t>(n - 2));
      EXPECT_EQ(image.tag, 1000u + static_cast<uint64_t>(n - 2));
      EXPECT_EQ(image.slot, slot);
      ASSERT_EQ(image.width, expected.width) << "frame " << n - 2;
      ASSERT_EQ(image.height, expected.height) << "frame " << n - 2;
      EXPECT_TRUE(image.pixels == expected.pixels) << "frame " << n - 2 << " read back differs";
      ++delivered;
    }
    // The caller still asks for the size it knew at the start.
    ASSERT_TRUE(ring_.Begin(static_cast<size_t>(n % 3), static_cast<uint32_t>(n), 1000u + static_cast<uint64_t>(n), 200,
                            150, true))
        << n;
    SDL_GL_SwapWindow(window_.window());
  }
  EXPECT_EQ(delivered, 6);
  EXPECT_EQ(drawn[3].width, 200);
  EXPECT_EQ(drawn[4].width, 120);
}

TEST_F(FrameReadbackTest, SlotRules) {
  DrawFrame(window_.window(), 1);
  EXPECT_EQ(ring_.FindFreeSlot(), 0u);
  ASSERT_TRUE(ring_.Begin(0, 10, 7, 0, -3, true));
  EXPECT_EQ(ring_.slots[0].width, 1) << "width 0 reads one pixel";
  EXPECT_EQ(ring_.slots[0].height, 1);
  EXPECT_FALSE(ring_.Begin(0, 11, 8, 4, 4, true)) << "pending slot";
  EXPECT_EQ(ring_.slots[0].frame, 10u) << "left unchanged";
  EXPECT_EQ(ring_.slots[0].tag, 7u);
  EXPECT_FALSE(ring_.Begin(3, 11, 8, 4, 4, true)) << "out of range";
  EXPECT_EQ(ring_.FindFreeSlot(), 1u);

  FrameReadbackImage image;
  EXPECT_EQ(ring_.Finish(0, 10, false, image), FrameReadbackRing::NothingDue) << "not due in its own frame";
  EXPECT_EQ(ring_.Finish(1, 99, false, image), FrameReadbackRing::NothingDue) << "not pending";
  EXPECT_EQ(ring_.Finish(5, 99, false, image), FrameReadbackRing::NothingDue) << "out of range";
  EXPECT_EQ(ring_.Finish(0, 10, true, image), FrameReadbackRing::Delivered) << "forced";
  EXPECT_EQ(image.pixels.size(), 4u);
  EXPECT_EQ(ring_.slots[0].tag, 0u);
  EXPECT_FALSE(ring_.slots[0].pending);

  ASSERT_TRUE(ring_.Begin(0, 20, 1, 8, 8, true));
  EXPECT_EQ(ring_.Finish(0, 21, false, image), FrameReadbackRing::Delivered);

  for (size_t i = 0; i < 3; ++i) ASSERT_TRUE(ring_.Begin(i, 30, 0, 8, 8, false));
  EXPECT_EQ(ring_.FindFreeSlot(), FrameReadbackRing::kNoSlot);
  EXPECT_EQ(static_cast<int>(ring_.FindFreeSlot()), -1);
  ring_.Reset();
  EXPECT_EQ(ring_.slots.size(), 3u);
  EXPECT_EQ(ring_.FindFreeSlot(), 0u);
  EXPECT_EQ(ring_.slots[2].buffer, 0u);
  EXPECT_EQ(ring_.Finish(1, 99, true, image), FrameReadbackRing::NothingDue) << "a reset slot has nothing";
  ring_.Release();
  EXPECT_TRUE(ring_.slots.empty());
  EXPECT_EQ(ring_.FindFreeSlot(), FrameReadbackRing::kNoSlot);
}

TEST_F(FrameReadbackTest, ReadsNoMoreThanTheWindowHas) {
  const Frame frame = DrawFrame(window_.window(), 2);
  ASSERT_TRUE(ring_.Begin(0, 1, 0, 5000, 4000, true));
  FrameReadbackImage image;
  ASSERT_EQ(ring_.Finish(0, 2, false, image), FrameReadbackRing::Delivered);
  EXPECT_EQ(image.width, 200);
  EXPECT_EQ(image.height, 150);
  EXPECT_TRUE(image.pixels == frame.pixels);
}

}  // namespace
