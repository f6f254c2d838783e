// Entry points are resolved once, all together, and a missing one is a
// harmless no-op. The lookup is replaced before the first resolution, so this
// program runs with glCreateShader and glMapBuffer taken away.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/render/gl_loader.h"
#include "framework/render/rend.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/log_lines.h"

namespace {

std::vector<std::string> g_asked;

void* LookupWithGaps(const char* name) {
  g_asked.emplace_back(name);
  if (std::strcmp(name, "glCreateShader") == 0 || std::strcmp(name, "glMapBuffer") == 0) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

const bool g_installed = (GLLoader::SetProcLookup(LookupWithGaps), true);

TEST(GLLoaderTest, FirstCallResolvesAllNamesOnceAndGapsAreNoOps) {
  ASSERT_TRUE(g_installed);
  test::GLTestWindow window(32, 32);
  ASSERT_TRUE(g_asked.empty());
  GLuint buffer = 0;
  GLLoader::GenBuffers(1, &buffer);  // any wrapper resolves the whole table
  const std::vector<std::string> expected = {
      "glActiveTexture",       "glClientActiveTexture", "glCreateShader",       "glShaderSource",
      "glCompileShader",       "glGetShaderiv",         "glGetShaderInfoLog",   "glDeleteShader",
      "glCreateProgram",       "glAttachShader",        "glLinkProgram",        "glGetProgramiv",
      "glGetProgramInfoLog",   "glDeleteProgram",       "glGetUniformLocation", "glGenVertexArrays",
      "glBindVertexArray",     "glDeleteVertexArrays",  "glGenBuffers",         "glBindBuffer",
      "glBufferData",          "glBufferSubData",       "glDeleteBuffers",      "glEnableVertexAttribArray",
      "glVertexAttribPointer", "glUseProgram",          "glUniformMatrix4fv",   "glUniform1i",
      "glUniform1f",           "glGenerateMipmap",      "glMapBuffer",          "glUnmapBuffer",
      "glGetBufferParameteriv"};
  // And the framebuffer objects' (the map preview filters its mip levels with them).
  std::vector<std::string> all = expected;
  for (const char* name : {"glGenFramebuffers", "glBindFramebuffer", "glFramebufferTexture2D",
                           "glCheckFramebufferStatus", "glBlitFramebuffer", "glDeleteFramebuffers"})
    all.emplace_back(name);
  // And the fences' (a texture store made on another thread is handed over with one).
  for (const char* name : {"glFenceSync", "glClientWaitSync", "glDeleteSync"}) all.emplace_back(name);
  // And immutable texture storage's (the map preview's upload thread makes its store with it).
  all.emplace_back("glTexStorage2D");
  EXPECT_EQ(g_asked, all);
  EXPECT_NE(buffer, 0u) << "the entry points that exist work";

  GLLoader::BindBuffer(GL_ARRAY_BUFFER, buffer);
  GLLoader::BufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_DYNAMIC_DRAW);
  EXPECT_EQ(GLLoader::MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY), nullptr);
  EXPECT_EQ(GLLoader::CreateShader(GL_VERTEX_SHADER), 0u);
  EXPECT_NE(GLLoader::CreateProgram(), 0u);
  GLLoader::LoadEntryPoints();
  EXPECT_EQ(g_asked.size(), all.size()) << "resolution happens once per process";
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, 0);
  GLLoader::DeleteBuffers(1, &buffer);
}

TEST(GLLoaderTest, PipelineWithoutShadersDrawsNothingAndDoesNotCrash) {
  test::GLTestWindow window(32, 32);
  test::LogLines log;
  Rend rend;
  rend.viewportWidth = rend.viewportHeight = 32;
  const GLColor red(1, 0, 0, 1);
  EXPECT_FALSE(rend.BeginPass());
  EXPECT_FALSE(rend.IsModernRendererAvailable());
  EXPECT_FALSE(rend.FillRect(-1, 1, 1, -1, &red));
  EXPECT_FALSE(rend.DrawLine(-1, 0, 1, 0, &red, 1.0f));
  EXPECT_EQ(window.Pixel(16, 16).r, 0);
  EXPECT_TRUE(log.Has("(WW) Rend modern renderer unavailable; legacy renderer remains active."));
}

}  // namespace
