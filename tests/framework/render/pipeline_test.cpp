// The shader pipeline's set-up, passes and refusals in a real context.

#include <gtest/gtest.h>

#include <string>

#include "framework/render/gl_loader.h"
#include "framework/render/rend.h"
#include "framework/render/ui_shader.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/log_lines.h"

namespace {

const GLColor kRed(1, 0, 0, 1);

// Needs a current context. It goes through the same parsing and version choice as UiShader, so the
// tests follow whatever the driver offers instead of fixing a number.
int ContextGlsl() {
  int major = 0, minor = 0;
  EXPECT_TRUE(UiShader::ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor));
  return UiShader::VersionFor(major, minor);
}

class PipelineTest : public ::testing::TestWithParam<test::GLTestWindow::Profile> {
 protected:
  // Built before each test body and destroyed after it, so a context is current for the whole body
  // and for any renderer declared in it.
  test::GLTestWindow window{64, 32, GetParam()};
};

TEST_P(PipelineTest, ShaderVersionFollowsTheContext) {
  test::LogLines log;
  ModernRenderer m;
  ASSERT_TRUE(m.Setup());
  EXPECT_EQ(m.glslVersion, ContextGlsl());
  // The OpenGL version in the message is worked back from the GLSL number: 450 gives 450 / 100 = 4
  // and 450 / 10 % 10 = 5, thus "OpenGL 4.5 context, GLSL 450 core shader".
  EXPECT_TRUE(log.Has("Rend modern renderer initialized: OpenGL " + std::to_string(ContextGlsl() / 100) + "." +
                      std::to_string(ContextGlsl() / 10 % 10) + " context, GLSL " + std::to_string(ContextGlsl()) +
                      " core shader"));
  EXPECT_NE(m.program, 0u);
  EXPECT_NE(m.vertexArray, 0u);
  EXPECT_NE(m.vertexBuffer, 0u);
  EXPECT_NE(m.elementBuffer, 0u);
  EXPECT_TRUE(m.Setup()) << "a second set-up returns the first result";
  // Release is final for this object: it clears the program and `available`, and both Setup and
  // Begin refuse afterwards. Starting again takes a new ModernRenderer, as ReloadShaders provides.
  m.Release();
  EXPECT_EQ(m.program, 0u);
  EXPECT_FALSE(m.available);
  EXPECT_FALSE(m.Setup()) << "a released state is not set up again";
  EXPECT_FALSE(m.Begin(64, 32));
}

// The fixed "#version 460 core" shader fails wherever the driver offers less
// than 4.6 (Mesa's llvmpipe gives 4.5); the shader built for the context works.
TEST_P(PipelineTest, A460ShaderCompilesOnlyOnA46Context) {
  test::LogLines log;
  const bool has46 = ContextGlsl() >= 460;
  const GLuint fixed = Rend::CompileShader(GL_VERTEX_SHADER, UiShader::VertexSource(460).c_str(), "modern_ui.vs");
  EXPECT_EQ(fixed != 0, has46);
  if (fixed) GLLoader::DeleteShader(fixed);
  const GLuint matching =
      Rend::CompileShader(GL_FRAGMENT_SHADER, UiShader::FragmentSource(ContextGlsl()).c_str(), "modern_ui.fs");
  EXPECT_NE(matching, 0u);
  GLLoader::DeleteShader(matching);
  // Broken on any driver, so at least one failure is logged. With a null name the message shows
  // "?" in its place.
  EXPECT_EQ(Rend::CompileShader(GL_VERTEX_SHADER, "#version 330 core\nthis is not glsl", nullptr), 0u);
  EXPECT_TRUE(log.Has("(WW) Rend shader compile failed (?): "));
  // Only the fixed shader was compiled under the name modern_ui.vs, so this line is in the log
  // exactly when that one failed.
  EXPECT_EQ(log.Has("(WW) Rend shader compile failed (modern_ui.vs): "), !has46);
}

TEST_P(PipelineTest, PassesNestAndOnlyTheOutermostSetsTheViewport) {
  ModernRenderer m;
  // Begin does the set-up itself when none came before. A size of 0 by -5 is raised to 1 by 1
  // instead of being refused.
  ASSERT_TRUE(m.Begin(0, -5));
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 1);
  EXPECT_EQ(vp[3], 1);
  EXPECT_EQ(m.viewportWidth, 1);
  // Asks for 64 by 32 inside the open pass. Only the depth goes up, to 2, and the viewport keeps
  // the outer size of 1.
  ASSERT_TRUE(m.Begin(64, 32));
  EXPECT_EQ(m.depth, 2);
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 1) << "a nested pass leaves the viewport alone";
  m.End();
  EXPECT_TRUE(m.passOpen);
  EXPECT_EQ(m.depth, 1);
  m.End();
  EXPECT_FALSE(m.passOpen);
  // Starts at -1 so that the 0 checked below must have come from the GL.
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0) << "the outermost end unbinds the program";
  m.Release();
}

TEST_P(PipelineTest, DrawRefusesOutsideAPassAndCountsSubmitTime) {
  ModernRenderer m;
  ASSERT_TRUE(m.Setup());
  // All three vertices are the same zero point, so the accepted draw covers no pixels; only the
  // return value and the time count here.
  const UIVertex v[3] = {};
  const uint32_t idx[3] = {0, 1, 2};
  EXPECT_FALSE(m.DrawIndexed(GL_TRIANGLES, v, 3, idx, 3, 0, 1.0f, 0.0f, false));
  ASSERT_TRUE(m.Begin(64, 32));
  EXPECT_FALSE(m.DrawIndexed(GL_TRIANGLES, v, 0, idx, 3, 0, 1.0f, 0.0f, false));
  EXPECT_FALSE(m.DrawIndexed(GL_TRIANGLES, v, 3, nullptr, 3, 0, 1.0f, 0.0f, false));
  // None of the refusals above, whether for lack of a pass, vertices or indices, may add to the
  // submit time.
  EXPECT_EQ(m.submitSeconds, 0.0);
  EXPECT_TRUE(m.DrawIndexed(GL_TRIANGLES, v, 3, idx, 3, 0, 1.0f, 0.0f, false));
  EXPECT_GT(m.submitSeconds, 0.0);
  m.End();
  m.Release();
}

TEST_P(PipelineTest, PrimitiveInsideAPassLeavesItOpen) {
  Rend rend;
  rend.viewportWidth = 64;
  rend.viewportHeight = 32;
  ASSERT_TRUE(rend.BeginPass());
  // The primitive nests its own pass in the open one, taking the depth to 2 and back to 1. Ending
  // the outer pass by mistake would break the draws that follow in it.
  EXPECT_TRUE(rend.FillRect(-1, 1, 1, -1, &kRed));
  EXPECT_TRUE(rend.modern->passOpen);
  EXPECT_EQ(rend.modern->depth, 1);
  rend.EndPass();
  EXPECT_FALSE(rend.modern->passOpen);
  EXPECT_EQ(window.Pixel(10, 10).r, 255);
}

TEST_P(PipelineTest, ReloadShadersBuildsAFreshPipeline) {
  Rend rend;
  ASSERT_TRUE(rend.modern->Setup());
  // Kept only to compare addresses; it must not be dereferenced after the reload, which replaces
  // the object it points to.
  const ModernRenderer* before = rend.modern.get();
  EXPECT_TRUE(rend.ReloadShaders());
  EXPECT_NE(rend.modern.get(), before);
  EXPECT_TRUE(rend.IsModernRendererAvailable());
  rend.modern->Release();
  EXPECT_FALSE(rend.IsModernRendererAvailable());
  EXPECT_FALSE(rend.FillRect(-1, 1, 1, -1, &kRed)) << "no pipeline, no drawing";
  EXPECT_TRUE(rend.ReloadShaders()) << "a reload after a failure tries again on a fresh state";
  rend.modern->Release();
}

TEST_P(PipelineTest, StateSwitchesKeepTheirFlags) {
  Rend rend;
  rend.SetWireframe(true);
  // A compatibility context answers this query with two values, for front and back faces, so the
  // array needs room for both.
  GLint mode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  if (GetParam() == test::GLTestWindow::Profile::Compatibility) {
    EXPECT_EQ(mode[0], GL_LINE);
  }
  EXPECT_TRUE(rend.wireframe);
  rend.SetWireframe(false);
  // Each switch is checked twice, in the flag that Rend keeps and in the GL itself, as the two
  // must not drift apart.
  rend.SetBlend(false);
  EXPECT_FALSE(rend.blend);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  rend.SetDepthTest(false);
  EXPECT_FALSE(rend.depthTest);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  rend.Resize(40, 20);
  GLint vp[4] = {};
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 40);
  EXPECT_EQ(vp[3], 20);
  EXPECT_EQ(rend.viewportWidth, 40);
}

INSTANTIATE_TEST_SUITE_P(Profiles, PipelineTest,
                         ::testing::Values(test::GLTestWindow::Profile::Compatibility,
                                           test::GLTestWindow::Profile::Core),
                         [](const auto& row) {
                           // The text becomes part of the test name, where GoogleTest accepts only
                           // letters, digits and underscores and wants each name once.
                           return row.param == test::GLTestWindow::Profile::Core ? "Core" : "Compat";
                         });

}  // namespace
