// A context sharing the window's objects, current on another thread: what
// it makes there is seen here once its fence has passed, and the window's
// context stays current here throughout; on each kind of context SDL gives
// (an EGL window's surface is current in one thread only).
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/render/gl_loader.h"
#include "framework/render/gl_shared_context.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/gl_window_systems.h"
#include "tests/support/test_time.h"

namespace {

// The window system is chosen by a member, so it is in place before the test body opens its
// window. It is destroyed only after that window, a local of the body, is gone.
class GLSharedContextOn : public ::testing::TestWithParam<test::GlWindowSystemCase> {
 protected:
  const test::ScopedGlWindowSystem system_{GetParam()};
};

TEST_P(GLSharedContextOn, ATextureFilledOnAnotherThreadIsSeenHereAfterItsFence) {
  test::GLTestWindow window(32, 32);
  // Stops the case if SDL ended up on another window system than the one asked for, since the rest
  // would then pass or fail for the wrong kind of context.
  ASSERT_EQ(platform::CurrentGlWindowSystem(), GetParam().want);
  SDL_GLContext own = SDL_GL_GetCurrentContext();
  std::string error;
  std::unique_ptr<GLSharedContext> shared = GLSharedContext::CreateForCurrent(&error);
  ASSERT_NE(shared, nullptr) << error;
  EXPECT_EQ(SDL_GL_GetCurrentContext(), own);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), window.window());

  constexpr int kWidth = 64, kHeight = 16;
  std::vector<uint8_t> pixels(kWidth * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  ASSERT_NE(texture, 0u);
  glBindTexture(GL_TEXTURE_2D, texture);
  // glGenTextures only reserves the name; the first bind makes the texture object. The flush sends
  // that off before the other context uses the name.
  glBindTexture(GL_TEXTURE_2D, 0);
  glFlush();

  bool current = false;
  GLenum threadError = GL_NO_ERROR;
  GLsync fence = nullptr;
  std::string why;
  // The locals are captured by reference without a lock: this thread touches none of them until
  // join() returns, which also makes the thread's writes visible here.
  std::thread worker([&] {
    current = shared->MakeCurrent(&why);
    if (!current) return;
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    threadError = glGetError();
    // The fence comes after the upload, so its signal covers it. The flush must follow: the flush
    // bit given to the wait below acts on the waiting context only, and an unflushed fence might
    // never signal.
    fence = GLLoader::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    shared->Release();
  });
  worker.join();
  ASSERT_TRUE(current) << why;
  EXPECT_EQ(threadError, static_cast<GLenum>(GL_NO_ERROR));
  ASSERT_NE(fence, nullptr);
  const auto guard = std::chrono::duration_cast<std::chrono::nanoseconds>(test_time::Scaled(std::chrono::seconds(20)));
  const GLenum waited =
      GLLoader::ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, static_cast<GLuint64>(guard.count()));
  EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << waited;
  GLLoader::DeleteSync(fence);

  EXPECT_EQ(SDL_GL_GetCurrentContext(), own);
  // The bind comes after the wait because changes made in another context are only sure to be seen
  // once the object is bound again here.
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, kWidth);
  std::vector<uint8_t> seen(pixels.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, seen.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_TRUE(seen == pixels);
  glDeleteTextures(1, &texture);
  shared.reset();
  EXPECT_EQ(SDL_GL_GetCurrentContext(), own);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Contexts, GLSharedContextOn, test::GlWindowSystemsWithThreadContexts(),
                         test::GlWindowSystemName);

TEST(GLSharedContext, NoneWithoutACurrentContext) {
  test::GLTestWindow window(32, 32);
  SDL_GLContext own = SDL_GL_GetCurrentContext();
  // The window stays open with no context current, which is the state the call has to refuse with
  // a message.
  SDL_GL_MakeCurrent(window.window(), nullptr);
  std::string error;
  EXPECT_EQ(GLSharedContext::CreateForCurrent(&error), nullptr);
  EXPECT_FALSE(error.empty());
  SDL_GL_MakeCurrent(window.window(), own);
}

}  // namespace
