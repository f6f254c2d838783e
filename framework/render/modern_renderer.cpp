#include "framework/render/modern_renderer.h"

#include <chrono>
#include <cstddef>
#include <string>

#include "framework/core/core.h"
#include "framework/render/gl_loader.h"
#include "framework/render/rend.h"
#include "framework/render/ui_shader.h"

bool ModernRenderer::Setup() {
  if (tried) return available;
  tried = true;
  available = false;

  // The shader follows the context we really got: drivers may hand out an
  // older version than was asked for, and a newer #version line would not compile.
  const char* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  int minor = 0;
  const int version = UiShader::ParseGLVersion(versionText, major, minor) ? UiShader::VersionFor(major, minor) : 0;
  if (version == 0) {
    CorePrint("<Error> Rend modern renderer unavailable: OpenGL context version '%s' is older than 3.3; "
                "nothing can be drawn.\n",
                versionText ? versionText : "?");
    return false;
  }

  const std::string vertexSource = UiShader::VertexSource(version);
  const std::string fragmentSource = UiShader::FragmentSource(version);
  const GLuint vs = Rend::CompileShader(GL_VERTEX_SHADER, vertexSource.c_str(), "modern_ui.vs");
  const GLuint fs = Rend::CompileShader(GL_FRAGMENT_SHADER, fragmentSource.c_str(), "modern_ui.fs");
  if (vs == 0 || fs == 0) {
    if (vs) GLLoader::DeleteShader(vs);
    if (fs) GLLoader::DeleteShader(fs);
    CorePrint("(WW) Rend modern renderer unavailable; legacy renderer remains active.\n");
    return false;
  }

  GLuint prog = GLLoader::CreateProgram();
  if (prog != 0) {
    GLLoader::AttachShader(prog, vs);
    GLLoader::AttachShader(prog, fs);
    GLLoader::LinkProgram(prog);
    GLint linked = GL_FALSE;
    GLLoader::GetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      char log[1024] = {};
      GLLoader::GetProgramInfoLog(prog, sizeof(log), nullptr, log);
      CorePrint("(WW) Rend shader link failed (%s): %s\n", "modern_ui", log);
      GLLoader::DeleteProgram(prog);
      prog = 0;
    }
  }
  program = prog;
  GLLoader::DeleteShader(vs);
  GLLoader::DeleteShader(fs);
  if (program == 0) return false;

  locProjection = GLLoader::GetUniformLocation(program, "uProjection");
  locUseTexture = GLLoader::GetUniformLocation(program, "uUseTexture");
  locTex = GLLoader::GetUniformLocation(program, "uTex");
  locBlurSigma = GLLoader::GetUniformLocation(program, "uBlurSigma");
  if (locProjection < 0 || locUseTexture < 0 || locTex < 0 || locBlurSigma < 0) {
    CorePrint("(WW) Rend modern renderer shader uniforms missing (projection=%d useTex=%d tex=%d blur=%d)\n",
                locProjection, locUseTexture, locTex, locBlurSigma);
    Release();
    return false;
  }

  GLLoader::GenVertexArrays(1, &vertexArray);
  GLLoader::GenBuffers(1, &vertexBuffer);
  GLLoader::GenBuffers(1, &elementBuffer);
  if (vertexArray == 0 || vertexBuffer == 0 || elementBuffer == 0) {
    CorePrint("(WW) Rend modern renderer failed to allocate VAO/VBO/EBO.\n");
    Release();
    return false;
  }

  GLLoader::BindVertexArray(vertexArray);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
  for (GLuint attribute = 0; attribute < 3; ++attribute) GLLoader::EnableVertexAttribArray(attribute);
  constexpr GLsizei stride = sizeof(UIVertex);
  GLLoader::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, x)));
  GLLoader::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, u)));
  GLLoader::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(UIVertex, r)));
  // The vertex array keeps the element buffer binding; unbind it first.
  GLLoader::BindVertexArray(0);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, 0);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

  glslVersion = version;
  available = true;
  CorePrint("Rend modern renderer initialized: OpenGL %d.%d context, GLSL %d core shader, VAO/VBO/EBO, "
              "glDrawElements path.\n",
              major, minor, version);
  return true;
}

void ModernRenderer::Release() {
  if (elementBuffer) GLLoader::DeleteBuffers(1, &elementBuffer);
  if (vertexBuffer) GLLoader::DeleteBuffers(1, &vertexBuffer);
  if (vertexArray) GLLoader::DeleteVertexArrays(1, &vertexArray);
  if (program) GLLoader::DeleteProgram(program);
  elementBuffer = vertexBuffer = vertexArray = program = 0;
  available = false;
  passOpen = false;
  depth = 0;
}

bool ModernRenderer::Begin(int width, int height) {
  if (passOpen) {
    ++depth;
    return true;
  }
  if (!Setup()) return false;
  viewportWidth = width < 1 ? 1 : width;
  viewportHeight = height < 1 ? 1 : height;
  glViewport(0, 0, viewportWidth, viewportHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLLoader::UseProgram(program);
  GLLoader::BindVertexArray(vertexArray);
  // Column-major; x and y pass through, z is flipped as an orthographic projection would.
  static const GLfloat kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  GLLoader::UniformMatrix4fv(locProjection, 1, GL_FALSE, kProjection);
  GLLoader::Uniform1i(locTex, 0);
  passOpen = true;
  depth = 1;
  return true;
}

void ModernRenderer::End() {
  if (!passOpen) return;
  if (depth < 2) {
    glBindTexture(GL_TEXTURE_2D, 0);
    GLLoader::BindVertexArray(0);
    GLLoader::UseProgram(0);
    passOpen = false;
    depth = 0;
  } else {
    --depth;
  }
}

bool ModernRenderer::DrawIndexed(GLenum mode, const UIVertex* vertices, int vertexCount, const uint32_t* indices,
                                 int indexCount, GLuint texture, float lineWidth, float blurSigma, bool additive) {
  if (!passOpen || !available || vertexCount <= 0 || indexCount <= 0 || !vertices || !indices) return false;
  const auto start = std::chrono::steady_clock::now();

  GLLoader::BindVertexArray(vertexArray);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * GLsizeiptr{sizeof(UIVertex)},
                       vertices, GL_DYNAMIC_DRAW);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
  GLLoader::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * GLsizeiptr{sizeof(uint32_t)},
                       indices, GL_DYNAMIC_DRAW);

  GLLoader::ActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  GLLoader::Uniform1i(locUseTexture, texture != 0 ? 1 : 0);
  GLLoader::Uniform1f(locBlurSigma, blurSigma);

  const bool addBlend = additive && texture != 0;
  glBlendFunc(GL_SRC_ALPHA, addBlend ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  if (mode == GL_LINES) glLineWidth(lineWidth);

  glDrawElements(mode, indexCount, GL_UNSIGNED_INT, nullptr);

  if (addBlend) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  submitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}
