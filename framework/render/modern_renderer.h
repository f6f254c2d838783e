#pragma once
// The one path by which the interface reaches the screen: the UI shader (as
// three programs: textured, colour only, and with the blur loop for the draws
// that blur, built when the first of them comes),
// one vertex array with a vertex and an element buffer. A frame's primitives
// are collected into a draw list and submitted at once, one indexed draw per
// run of equal state; outside a frame each primitive is its own draw. When
// set-up fails the state stays unavailable and every draw refuses; there is
// no second drawing path.

#include <SDL2/SDL_opengl.h>

#include <cstdint>
#include <string>
#include <vector>

// The vertex buffer's layout: position (NDC), texture coordinate, straight RGBA.
struct UIVertex {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};
static_assert(sizeof(UIVertex) == 32, "the shader's attribute layout assumes 32-byte vertices");

// A list's index stream cut down to the runs that reach a box, with each
// command's first index and count in it (DrawList::CullTo).
struct CulledIndices {
  std::vector<uint32_t> indices;
  std::vector<uint32_t> first;
  std::vector<uint32_t> count;
};

class DrawList;
struct DrawState;
struct TextLineFill;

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
  bool DrawIndexed(GLenum mode, const UIVertex* vertices, int vertexCount, const uint32_t* indices, int indexCount,
                   GLuint texture, float lineWidth, float blurSigma, bool additive);
  // Draws a whole list on a `width` x `height` viewport: one upload, then its
  // commands in order. Returns the indexed draws issued. With `only` (a box
  // in window pixels: left, bottom, width, height) no pixel outside that box
  // is touched; the list's own scissor boxes are cut to it. Clips are kept
  // to with the scissor box (ClipState), custom drawing included.
  int Submit(const DrawList& list, int width, int height, const int* only = nullptr);
  // Draws `fills` (glyph cells, untinted) unblended into the texture
  // `target` of width x height pixels, cleared first to transparent white when
  // `clear`; at once, whatever is being collected, the GL state around it
  // put back. False when the texture cannot be drawn into.
  bool DrawIntoPage(GLuint target, int width, int height, bool clear, std::vector<TextLineFill>& fills);

  bool tried = false;
  bool available = false;
  bool passOpen = false;
  int depth = 0;
  int viewportWidth = 1;
  int viewportHeight = 1;
  // While set, passes only count (a frame is being collected).
  bool recording = false;
  GLuint program = 0;
  GLuint blurProgram = 0;
  GLuint solidProgram = 0;
  GLuint activeProgram = 0;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint elementBuffer = 0;
  int locProjection = -1;
  int locUseTexture = -1;
  int locTex = -1;
  int locBlurSigma = -1;
  int blurLocProjection = -1;
  int solidLocProjection = -1;
  int blurLocUseTexture = -1;
  int blurLocTex = -1;
  // CPU seconds spent in DrawIndexed since the frame last zeroed it.
  double submitSeconds = 0.0;
  // Indexed draws issued since the frame last zeroed it.
  int drawCalls = 0;
  // The GLSL version the program was built with (0 before a successful set-up).
  int glslVersion = 0;
  // Reused by batched primitives (glyph quads) so that a long text allocates once.
  std::vector<UIVertex> scratchVertices;
  std::vector<uint32_t> scratchIndices;

 private:
  GLuint BuildProgram(const std::string& vertexSource, const std::string& fragmentSource);
  void BindPassState();
  void UnbindPassState();
  // Program, uniforms, blending and line width of one draw.
  // False (nothing to draw) for a blur whose program cannot be had.
  bool ApplyRunState(const DrawState& state);
  // The blur program, built on first use; false when it cannot be built
  // (tried once).
  bool EnsureBlurProgram();
  bool blurTried = false;
  // Whether blending is on now within a pass (opaque runs turn it off).
  bool blending_ = true;
  // Kept between frames so that its buffers are reused.
  CulledIndices culled_;
  // Set by a draw outside a list: the shared buffers no longer hold the
  // list being submitted (a custom draw may draw through them).
  bool buffersOverwritten_ = false;
  // Made on the first draw into a page.
  GLuint pageFramebuffer_ = 0;
};
