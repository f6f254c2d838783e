// OpenGL objects handed between two contexts sharing them, on two threads:
// what one context wrote is what the other reads once it took the fence, and
// the fence is gone after. The contexts Mesa makes have sync objects.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/render/gl_hand_over.h"
#include "framework/render/gl_profile.h"
#include "framework/render/gl_shared_context.h"
#include "tests/support/gl_test_window.h"

namespace {

TEST(GLHandOver, WhatOneContextWroteIsReadByTheOtherAfterTakingItsFence) {
  test::GLTestWindow window(32, 32);
  EXPECT_TRUE(GLHasSync()) << glGetString(GL_VERSION);
  std::string error;
  std::unique_ptr<GLSharedContext> shared = GLSharedContext::CreateForCurrent(&error);
  ASSERT_NE(shared, nullptr) << error;

  // Rows written here, the last use before the hand-over.
  constexpr int kSide = 64;
  std::vector<uint8_t> pixels(kSide * kSide * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + 5);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  for (int row = 0; row < kSide; ++row)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, kSide, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixels[row * kSide * 4]);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLsync given = GLHandOver::Give();
  ASSERT_NE(given, nullptr) << "a context with sync objects gives a fence";

  // Taken and read there; then handed back the same way, deleted here.
  bool current = false;
  bool taken = false;
  std::vector<uint8_t> seen(pixels.size());
  GLsync back = nullptr;
  std::thread thread([&] {
    current = shared->MakeCurrent();
    if (!current) return;
    taken = GLHandOver::Take(given, true) && given == nullptr;
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, seen.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    back = GLHandOver::Give();
    GLHandOver::Complete(back);
    shared->Release();
  });
  thread.join();
  ASSERT_TRUE(current);
  EXPECT_TRUE(taken);
  EXPECT_TRUE(seen == pixels);
  EXPECT_TRUE(GLHandOver::Take(back, false)) << "completed there before the thread ended";
  EXPECT_EQ(back, nullptr);
  GLsync none = nullptr;
  EXPECT_TRUE(GLHandOver::Take(none, false)) << "nothing to wait for";
  glDeleteTextures(1, &texture);
  shared.reset();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
