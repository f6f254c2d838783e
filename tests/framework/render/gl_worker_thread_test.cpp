// The GL worker thread: tasks run there in the order posted, with a context
// current that shares the window's objects (what a task makes is seen here
// after its fence), while the window's context stays current here; the
// tasks still posted when it is destroyed run before its thread ends. On
// each kind of context SDL gives.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/render/gl_loader.h"
#include "framework/render/gl_worker_thread.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/gl_window_systems.h"
#include "tests/support/test_time.h"

namespace {

class GLWorkerThreadOn : public ::testing::TestWithParam<test::GlWindowSystemCase> {
 protected:
  const test::ScopedGlWindowSystem system_{GetParam()};
};

TEST_P(GLWorkerThreadOn, RunsTasksInOrderWithASharedContextAndHandsOverWithAFence) {
  test::GLTestWindow window(32, 32);
  ASSERT_EQ(platform::CurrentGlWindowSystem(), GetParam().want);
  SDL_GLContext own = SDL_GL_GetCurrentContext();
  std::string error;
  std::unique_ptr<GLWorkerThread> worker = GLWorkerThread::Start(&error);
  ASSERT_NE(worker, nullptr) << error;
  EXPECT_EQ(SDL_GL_GetCurrentContext(), own);

  constexpr int kWidth = 16, kHeight = 8;
  std::vector<uint8_t> pixels(kWidth * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 5 + 1);
  // Written by the tasks, read here only after `done` (acquire).
  std::vector<int> order;
  std::vector<bool> current;
  bool otherContext = false;
  GLuint texture = 0;
  GLsync fence = nullptr;
  std::atomic<bool> done{false};
  for (int i = 0; i < 3; ++i)
    worker->Post([&, i](bool isCurrent) {
      order.push_back(i);
      current.push_back(isCurrent);
    });
  worker->Post([&](bool isCurrent) {
    if (isCurrent) {
      otherContext = SDL_GL_GetCurrentContext() != own && SDL_GL_GetCurrentContext() != nullptr;
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      fence = GLLoader::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
      glFlush();
    }
    done.store(true, std::memory_order_release);
  });
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(30));
  while (!done.load(std::memory_order_acquire)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tasks never ran";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(current, (std::vector<bool>{true, true, true}));
  EXPECT_TRUE(otherContext) << "the thread draws in a context of its own";
  EXPECT_EQ(SDL_GL_GetCurrentContext(), own);
  ASSERT_NE(texture, 0u);
  ASSERT_NE(fence, nullptr);
  const auto guard = std::chrono::duration_cast<std::chrono::nanoseconds>(test_time::Scaled(std::chrono::seconds(20)));
  const GLenum waited =
      GLLoader::ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, static_cast<GLuint64>(guard.count()));
  EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << waited;
  GLLoader::DeleteSync(fence);
  std::vector<uint8_t> seen(pixels.size());
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, seen.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_TRUE(seen == pixels);
  glDeleteTextures(1, &texture);

  // Destroyed with tasks still posted: each runs (and is told the context
  // is current) before the thread ends.
  std::vector<int> late;
  for (int i = 0; i < 4; ++i)
    worker->Post([&late, i](bool isCurrent) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (isCurrent) late.push_back(i);
    });
  worker.reset();
  EXPECT_EQ(late, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), own);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Contexts, GLWorkerThreadOn, test::GlWindowSystemsWithThreadContexts(),
                         test::GlWindowSystemName);

// Where no context of another thread can be current (SDL's offscreen
// driver takes a window-less one as a release and says nothing), the tasks
// are told so, and still run in order.
TEST(GLWorkerThread, TellsItsTasksWhenItsContextCannotBeCurrent) {
  const test::ScopedGlWindowSystem system(test::kOffscreen);
  test::GLTestWindow window(32, 32);
  ASSERT_EQ(platform::CurrentGlWindowSystem(), test::kOffscreen.want);
  std::string error;
  std::unique_ptr<GLWorkerThread> worker = GLWorkerThread::Start(&error);
  ASSERT_NE(worker, nullptr) << error;
  std::vector<int> order;
  std::vector<bool> current;
  for (int i = 0; i < 3; ++i)
    worker->Post([&, i](bool isCurrent) {
      order.push_back(i);
      current.push_back(isCurrent);
    });
  worker.reset();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(current, (std::vector<bool>{false, false, false}));
  EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
  EXPECT_NE(glGetString(GL_VERSION), nullptr) << "the window's context stays current here";
}

TEST(GLWorkerThread, NoneWithoutACurrentContext) {
  test::GLTestWindow window(32, 32);
  SDL_GLContext own = SDL_GL_GetCurrentContext();
  SDL_GL_MakeCurrent(window.window(), nullptr);
  std::string error;
  EXPECT_EQ(GLWorkerThread::Start(&error), nullptr);
  EXPECT_FALSE(error.empty());
  SDL_GL_MakeCurrent(window.window(), own);
}

}  // namespace
