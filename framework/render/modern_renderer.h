#pragma once
// The one path by which the interface reaches the screen: one shader program,
// one vertex array with a vertex and an element buffer, one indexed draw per
// primitive. When set-up fails the state stays unavailable and every draw
// refuses; there is no second drawing path.

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <vector>

// The vertex buffer's layout: position (NDC), texture coordinate, straight RGBA.
struct UIVertex {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};
static_assert(sizeof(UIVertex) == 32, "the shader's attribute layout assumes 32-byte vertices");

class ModernRenderer {
 public:
  // Builds the program and buffers once; later calls return the first result.
  bool Setup();
  // Deletes the GL objects. The state cannot be set up again afterwards; the
  // renderer replaces it with a fresh one to reload the shaders.
  void Release();
  // Opens a pass (program, vertex array, viewport, blending) or nests into the
  // open one; false when the pipeline is unavailable.
  bool Begin(int width, int height);
  // Closes one nesting level; the outermost unbinds texture, vertex array and program.
  void End();
  bool DrawIndexed(GLenum mode, const UIVertex* vertices, int vertexCount, const uint32_t* indices,
                   int indexCount, GLuint texture, float lineWidth, float blurSigma, bool additive);

  bool tried = false;
  bool available = false;
  bool passOpen = false;
  int depth = 0;
  int viewportWidth = 1;
  int viewportHeight = 1;
  GLuint program = 0;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint elementBuffer = 0;
  int locProjection = -1;
  int locUseTexture = -1;
  int locTex = -1;
  int locBlurSigma = -1;
  // CPU seconds spent in DrawIndexed since the frame last zeroed it.
  double submitSeconds = 0.0;
  // The GLSL version the program was built with (0 before a successful set-up).
  int glslVersion = 0;
  // Reused by batched primitives (glyph quads) so that a long text allocates once.
  std::vector<UIVertex> scratchVertices;
  std::vector<uint32_t> scratchIndices;
};
