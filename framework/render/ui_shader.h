#pragma once
// The sources of the interface's shader programs ("modern_ui" and its blur
// variant). Their #version line follows the OpenGL version of the context
// actually created: a driver that offers 4.5 where 4.6 was asked for (Mesa's
// llvmpipe) must still get a shader it can compile. The body uses nothing beyond GLSL 3.30.

#include <string>

namespace UiShader {

// Major and minor from a GL_VERSION text ("4.5 (Compatibility Profile) Mesa
// 22.3.6", "OpenGL ES 3.2 ..."); false when it holds no version.
bool ParseGLVersion(const char* text, int& major, int& minor);

// The GLSL version for a context: 4.x -> 4x0 (460 at most), 3.3 -> 330,
// anything older -> 0 (no supported shader).
int VersionFor(int major, int minor);

std::string VertexSource(int glslVersion);
// The whole fragment stage, with the 5x5 blur: only draws that blur use it.
std::string FragmentSource(int glslVersion);
// Its two other cases as programs of their own (same pixels): the texel
// times the vertex colour, and the vertex colour alone.
std::string TexturedFragmentSource(int glslVersion);
std::string SolidFragmentSource(int glslVersion);

}  // namespace UiShader
