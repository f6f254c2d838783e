/*
 * Checks the choice and the text of the interface shaders without compiling them, so no GL context
 * is needed. The steps tested form a chain: a driver's version string is parsed into major and
 * minor, these select a GLSL version, and that number heads each generated source. The remaining
 * checks search the sources for exact text, so rewording or reformatting a shader can fail them
 * even when it draws the same.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/render/ui_shader.h"

namespace {

TEST(UiShaderTest, ParsesDriverVersionTexts) {
  struct Row {
    const char* text;
    bool ok;
    int major, minor;
  } rows[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5},
      {"4.6.0 NVIDIA 535.54.03", true, 4, 6},
      {"3.3 (Core Profile) Mesa 20.0.8", true, 3, 3},
      {"OpenGL ES 3.2 Mesa 22.3.6", true, 3, 2},
      {"", false, 0, 0},
      {"garbage", false, 0, 0},
      {"4.", false, 0, 0},
  };
  // Text before the first number is skipped and a patch number is ignored, so "4.6.0" gives 4 and
  // 6. "4." fails for lack of a minor number. After a failure the outputs are not checked, so
  // callers should not rely on them.
  for (const Row& r : rows) {
    int major = 0;
    int minor = 0;
    EXPECT_EQ(UiShader::ParseGLVersion(r.text, major, minor), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(major, r.major) << r.text;
      EXPECT_EQ(minor, r.minor) << r.text;
    }
  }
  int major = 0;
  int minor = 0;
  EXPECT_FALSE(UiShader::ParseGLVersion(nullptr, major, minor));
}

TEST(UiShaderTest, VersionLineFollowsTheContext) {
  struct Row {
    int major, minor, glsl;
  } rows[] = {{4, 6, 460}, {4, 5, 450}, {4, 0, 400}, {4, 3, 430}, {3, 3, 330},
              {3, 2, 0},   {3, 0, 0},   {2, 1, 0},   {5, 0, 460}};
  // From 3.3 to 4.6 the result is major * 100 + minor * 10. Older contexts give 0, meaning no
  // usable version, and newer ones are held at 460.
  for (const Row& r : rows) EXPECT_EQ(UiShader::VersionFor(r.major, r.minor), r.glsl) << r.major << "." << r.minor;
}

TEST(UiShaderTest, SourcesStartWithTheirVersionLine) {
  // Searching backwards from position 0 can match only at the very start, where GLSL wants the
  // version directive.
  EXPECT_EQ(UiShader::VertexSource(450).rfind("#version 450 core\n", 0), 0u);
  EXPECT_EQ(UiShader::FragmentSource(330).rfind("#version 330 core\n", 0), 0u);
  EXPECT_EQ(UiShader::TexturedFragmentSource(450).rfind("#version 450 core\n", 0), 0u);
  EXPECT_EQ(UiShader::SolidFragmentSource(330).rfind("#version 330 core\n", 0), 0u);
}

// A software rasteriser pays for every path of a shader on every pixel: the
// blur loop lives only in the program the blurring draws use, and the other
// two programs carry no branch at all.
TEST(UiShaderTest, OnlyTheBlurProgramCarriesTheBlurLoop) {
  EXPECT_NE(UiShader::FragmentSource(450).find("for ("), std::string::npos);
  EXPECT_NE(UiShader::FragmentSource(450).find("uBlurSigma"), std::string::npos);
  for (const std::string& source : {UiShader::TexturedFragmentSource(450), UiShader::SolidFragmentSource(450)}) {
    EXPECT_EQ(source.find("for ("), std::string::npos);
    EXPECT_EQ(source.find("if ("), std::string::npos);
    EXPECT_EQ(source.find("uBlurSigma"), std::string::npos);
  }
  EXPECT_NE(UiShader::TexturedFragmentSource(450).find("fragColor = texture(uTex, vUV) * vColor;"), std::string::npos);
  EXPECT_NE(UiShader::SolidFragmentSource(450).find("fragColor = vColor;"), std::string::npos);
}

}  // namespace
