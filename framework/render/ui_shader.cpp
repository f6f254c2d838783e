/*
 * Supplies the GLSL text of the interface's programs for the OpenGL context at hand.
 * ParseGLVersion turns a driver's version text into two numbers, VersionFor maps those to a GLSL
 * version, and the source functions put the matching #version line in front of a fixed body. A 0
 * from VersionFor has to be caught before a source is asked for, since the source functions write
 * whatever number they are given.
 */
#include "framework/render/ui_shader.h"

#include <cctype>
#include <cstdlib>

namespace UiShader {
namespace {

const char* const kVertexBody = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUV;
out vec4 vColor;
void main() {
  vUV = aUV;
  vColor = aColor;
  gl_Position = uProjection * vec4(aPos, 0.0, 1.0);
}
)";

// The blur takes 25 texels and divides by the sum of their weights, so brightness holds whatever
// the sigma. Sigma counts in texels: at 1.0 the centre weighs 1, a direct neighbour about 0.61 and
// a corner about 0.02.
const char* const kFragmentBody = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
uniform int uUseTexture;
uniform float uBlurSigma;
out vec4 fragColor;
void main() {
  if (uUseTexture == 0) {
    fragColor = vColor;
    return;
  }
  if (uBlurSigma <= 0.0001) {
    fragColor = texture(uTex, vUV) * vColor;
    return;
  }
  vec2 texel = 1.0 / max(vec2(textureSize(uTex, 0)), vec2(1.0));
  float sigma = max(uBlurSigma, 0.0001);
  vec4 sum = vec4(0.0);
  float weights = 0.0;
  for (int y = -2; y <= 2; ++y) {
    for (int x = -2; x <= 2; ++x) {
      float w = exp(-float(x * x + y * y) / (2.0 * sigma * sigma));
      sum += texture(uTex, vUV + vec2(float(x), float(y)) * texel) * w;
      weights += w;
    }
  }
  fragColor = (sum / max(weights, 0.000001)) * vColor;
}
)";

// The two cases that do not blur, each a program of its own: a software
// rasteriser runs every path of a shader for every pixel, so neither carries
// a branch or the blur loop.
const char* const kTexturedFragmentBody = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  fragColor = texture(uTex, vUV) * vColor;
}
)";

const char* const kSolidFragmentBody = R"(
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;
void main() {
  fragColor = vColor;
}
)";

// GLSL allows only blanks and comments before #version, so the header goes first and the bodies
// carry none.
std::string WithVersion(int glslVersion, const char* body) {
  return "#version " + std::to_string(glslVersion) + " core\n" + body;
}

}  // namespace

bool ParseGLVersion(const char* text, int& major, int& minor) {
  if (!text) return false;
  const char* p = text;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (!*p) return false;
  char* end = nullptr;
  const long maj = std::strtol(p, &end, 10);
  // A digit must follow the dot, so "4" and "4." are rejected, while "4.5 (Compat" gives 4 and 5.
  if (*end != '.' || !std::isdigit(static_cast<unsigned char>(end[1]))) return false;
  const long min = std::strtol(end + 1, nullptr, 10);
  // strtol saturates on overflow, so this range check also catches huge numbers and keeps the
  // casts below exact. The outputs are written only on success.
  if (maj <= 0 || maj > 99 || min < 0 || min > 99) return false;
  major = static_cast<int>(maj);
  minor = static_cast<int>(min);
  return true;
}

int VersionFor(int major, int minor) {
  if (major > 4) return 460;
  // Minor 5 gives 400 + 50 = 450; a negative minor counts as 0.
  if (major == 4) return minor >= 6 ? 460 : 400 + 10 * (minor < 0 ? 0 : minor);
  if (major == 3 && minor >= 3) return 330;
  return 0;
}

std::string VertexSource(int glslVersion) { return WithVersion(glslVersion, kVertexBody); }
std::string FragmentSource(int glslVersion) { return WithVersion(glslVersion, kFragmentBody); }
std::string TexturedFragmentSource(int glslVersion) { return WithVersion(glslVersion, kTexturedFragmentBody); }
std::string SolidFragmentSource(int glslVersion) { return WithVersion(glslVersion, kSolidFragmentBody); }

}  // namespace UiShader
