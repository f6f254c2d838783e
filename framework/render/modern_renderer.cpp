/*
 * Draws indexed triangles and lines with GLSL programs through one vertex array and one pair of
 * buffers. Setup builds these on first need; DrawIndexed then draws at once inside a Begin/End
 * pass, while Submit replays a collected DrawList. Both go through ApplyRunState, which picks the
 * program and the blending and skips GL calls by comparing with activeProgram and blending_, so
 * those two must mirror the real GL state. DrawIntoPage renders glyph quads into a texture between
 * other drawing. Since all three fill the same buffers, buffersOverwritten_ tells Submit when its
 * list has to be uploaded again.
 */
#include "framework/render/modern_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>

#include "framework/core/core.h"
#include "framework/render/clip_box.h"
#include "framework/render/draw_list.h"
#include "framework/render/gl_loader.h"
#include "framework/render/rend.h"
#include "framework/render/text_line_pages.h"
#include "framework/render/ui_shader.h"

namespace {

// The projection of every program, set once: column-major; x and y pass
// through, z is flipped as an orthographic projection would.
const GLfloat kProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

}  // namespace

// Returns a linked program that the caller owns, or 0 after printing a warning. Neither shader
// outlives a failure: when only one compiles, that one is deleted before returning.
GLuint ModernRenderer::BuildProgram(const std::string& vertexSource, const std::string& fragmentSource) {
  const GLuint vs = Rend::CompileShader(GL_VERTEX_SHADER, vertexSource.c_str(), "modern_ui.vs");
  const GLuint fs = Rend::CompileShader(GL_FRAGMENT_SHADER, fragmentSource.c_str(), "modern_ui.fs");
  if (vs == 0 || fs == 0) {
    if (vs) GLLoader::DeleteShader(vs);
    if (fs) GLLoader::DeleteShader(fs);
    CorePrint("(WW) Rend modern renderer unavailable; legacy renderer remains active.\n");
    return 0;
  }
  GLuint prog = GLLoader::CreateProgram();
  if (prog != 0) {
    GLLoader::AttachShader(prog, vs);
    GLLoader::AttachShader(prog, fs);
    GLLoader::LinkProgram(prog);
    // Starts as GL_FALSE so that a GetProgramiv that writes nothing, as the loader's no-op does,
    // counts as a failed link.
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
  // The shaders go on success and on failure alike. While a program has them attached, OpenGL only
  // marks them for deletion and frees them together with the program.
  GLLoader::DeleteShader(vs);
  GLLoader::DeleteShader(fs);
  return prog;
}

// Makes one attempt and remembers the outcome: tried is set before any work, so after a failure
// later calls return false at once instead of compiling and warning every frame. A failure after
// the first program exists goes through Release, which frees whatever was built so far and copes
// with ids that are still 0.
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
    CorePrint(
        "<Error> Rend modern renderer unavailable: OpenGL context version '%s' is older than 3.3; "
        "nothing can be drawn.\n",
        versionText ? versionText : "?");
    return false;
  }

  const std::string vertexSource = UiShader::VertexSource(version);
  program = BuildProgram(vertexSource, UiShader::TexturedFragmentSource(version));
  if (program == 0) return false;
  solidProgram = BuildProgram(vertexSource, UiShader::SolidFragmentSource(version));
  if (solidProgram == 0) {
    Release();
    return false;
  }

  locProjection = GLLoader::GetUniformLocation(program, "uProjection");
  locTex = GLLoader::GetUniformLocation(program, "uTex");
  solidLocProjection = GLLoader::GetUniformLocation(solidProgram, "uProjection");
  // OpenGL reports -1 for a uniform the linked program does not have. The solid program is asked
  // for its projection only, because it samples no texture.
  if (locProjection < 0 || solidLocProjection < 0 || locTex < 0) {
    CorePrint("(WW) Rend modern renderer shader uniforms missing (projection=%d tex=%d)\n",
              locProjection < 0 ? locProjection : solidLocProjection, locTex);
    Release();
    return false;
  }
  // Uniform calls act on the program in use, so each program is bound before its values are set.
  // The values stay with the program object, which is why no draw sets the projection or the
  // sampler again. Sampler value 0 means texture unit 0, the unit the draw methods select with
  // GL_TEXTURE0.
  GLLoader::UseProgram(program);
  GLLoader::UniformMatrix4fv(locProjection, 1, GL_FALSE, kProjection);
  GLLoader::Uniform1i(locTex, 0);
  GLLoader::UseProgram(solidProgram);
  GLLoader::UniformMatrix4fv(solidLocProjection, 1, GL_FALSE, kProjection);
  GLLoader::UseProgram(0);

  GLLoader::GenVertexArrays(1, &vertexArray);
  GLLoader::GenBuffers(1, &vertexBuffer);
  GLLoader::GenBuffers(1, &elementBuffer);
  if (vertexArray == 0 || vertexBuffer == 0 || elementBuffer == 0) {
    CorePrint("(WW) Rend modern renderer failed to allocate VAO/VBO/EBO.\n");
    Release();
    return false;
  }

  // Order matters here: the vertex array must be bound to record the layout, and each
  // VertexAttribPointer call captures the buffer bound to GL_ARRAY_BUFFER at that moment.
  // Locations 0, 1 and 2 read two, two and four floats, starting at x, u and r. Later uploads
  // refill the same buffer ids, so the layout stays valid and is not described again.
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
  // The blur program waits for the first draw that blurs: most frames, the
  // first one too, never need it, and each program costs a compile and link.
  blurTried = false;
  CorePrint(
      "Rend modern renderer initialized: OpenGL %d.%d context, GLSL %d core shader, VAO/VBO/EBO, "
      "glDrawElements path.\n",
      major, minor, version);
  return true;
}

// Gives true once the blur program exists. It is tried once after a successful Setup; a failed
// build or a missing uniform is remembered through blurTried, and later blurred draws are then
// refused without compiling again. The new program is stored in blurProgram only after its
// uniforms are found and set, so a nonzero id means ready to use.
bool ModernRenderer::EnsureBlurProgram() {
  if (blurProgram) return true;
  if (blurTried || !available) return false;
  blurTried = true;
  const GLuint built = BuildProgram(UiShader::VertexSource(glslVersion), UiShader::FragmentSource(glslVersion));
  if (built == 0) return false;
  blurLocProjection = GLLoader::GetUniformLocation(built, "uProjection");
  blurLocUseTexture = GLLoader::GetUniformLocation(built, "uUseTexture");
  blurLocTex = GLLoader::GetUniformLocation(built, "uTex");
  locBlurSigma = GLLoader::GetUniformLocation(built, "uBlurSigma");
  locUseTexture = blurLocUseTexture;
  if (blurLocProjection < 0 || blurLocUseTexture < 0 || blurLocTex < 0 || locBlurSigma < 0) {
    CorePrint("(WW) Rend modern renderer shader uniforms missing (projection=%d useTex=%d tex=%d blur=%d)\n",
              blurLocProjection, blurLocUseTexture, blurLocTex, locBlurSigma);
    GLLoader::DeleteProgram(built);
    return false;
  }
  // Serves textured draws only. Its uniforms are set with it bound; the
  // program in use is put back.
  GLLoader::UseProgram(built);
  GLLoader::UniformMatrix4fv(blurLocProjection, 1, GL_FALSE, kProjection);
  GLLoader::Uniform1i(blurLocTex, 0);
  GLLoader::Uniform1i(blurLocUseTexture, 1);
  // Goes back to the program that activeProgram names; otherwise ApplyRunState could skip a switch
  // it needs and draw with the blur program.
  GLLoader::UseProgram(activeProgram);
  blurProgram = built;
  return true;
}

// Frees the GL objects, so their context must be current, and zeroes the ids, which makes a second
// call harmless. It leaves tried as it is: after a Release, Setup returns false instead of
// building again. Clearing passOpen turns a pending End into a no-op.
void ModernRenderer::Release() {
  if (elementBuffer) GLLoader::DeleteBuffers(1, &elementBuffer);
  if (vertexBuffer) GLLoader::DeleteBuffers(1, &vertexBuffer);
  if (vertexArray) GLLoader::DeleteVertexArrays(1, &vertexArray);
  if (program) GLLoader::DeleteProgram(program);
  if (blurProgram) GLLoader::DeleteProgram(blurProgram);
  if (solidProgram) GLLoader::DeleteProgram(solidProgram);
  if (pageFramebuffer_) GLLoader::DeleteFramebuffers(1, &pageFramebuffer_);
  pageFramebuffer_ = 0;
  elementBuffer = vertexBuffer = vertexArray = program = blurProgram = solidProgram = activeProgram = 0;
  available = false;
  blurTried = true;
  passOpen = false;
  depth = 0;
}

// Passes nest by counting: Begin, Begin, End, End takes depth through 1, 2, 1 and 0, and only the
// outermost pair touches the GL. A nested call ignores its width and height and keeps the outer
// viewport. When Setup fails no pass is opened, so the matching End does nothing.
bool ModernRenderer::Begin(int width, int height) {
  if (passOpen) {
    ++depth;
    return true;
  }
  if (!Setup()) return false;
  viewportWidth = width < 1 ? 1 : width;
  viewportHeight = height < 1 ? 1 : height;
  // While a frame is collected a pass only counts: its primitives reach the
  // GL when the frame is submitted.
  if (!recording) BindPassState();
  passOpen = true;
  depth = 1;
  return true;
}

void ModernRenderer::End() {
  if (!passOpen) return;
  if (depth < 2) {
    if (!recording) UnbindPassState();
    passOpen = false;
    depth = 0;
  } else {
    --depth;
  }
}

// Uploads the caller's arrays and draws them at once, so they need to live only until the call
// returns. Returns false with nothing drawn outside a pass, for empty or null input, or when a
// blur is wanted and its program cannot be built.
bool ModernRenderer::DrawIndexed(GLenum mode, const UIVertex* vertices, int vertexCount, const uint32_t* indices,
                                 int indexCount, GLuint texture, float lineWidth, float blurSigma, bool additive) {
  if (!passOpen || !available || vertexCount <= 0 || indexCount <= 0 || !vertices || !indices) return false;
  const auto start = std::chrono::steady_clock::now();

  GLLoader::BindVertexArray(vertexArray);
  buffersOverwritten_ = true;
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
  GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount) * GLsizeiptr{sizeof(UIVertex)}, vertices,
                       GL_DYNAMIC_DRAW);
  GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
  GLLoader::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * GLsizeiptr{sizeof(uint32_t)},
                       indices, GL_DYNAMIC_DRAW);

  GLLoader::ActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  const DrawState state = DrawState::Effective(mode, texture, lineWidth, blurSigma, additive);
  if (!ApplyRunState(state)) return false;
  glDrawElements(mode, indexCount, GL_UNSIGNED_INT, nullptr);
  ++drawCalls;
  // UnbindPassState does not reset the blend function, so an additive draw puts it back itself;
  // code drawing after the pass would otherwise inherit GL_ONE.
  if (state.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  submitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

// Sets everything without comparing first, because code outside a pass may have changed any of it.
// This is also where blending_ and activeProgram are brought back in line with the GL.
void ModernRenderer::BindPassState() {
  glViewport(0, 0, viewportWidth, viewportHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  blending_ = true;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLLoader::UseProgram(program);
  activeProgram = program;
  GLLoader::BindVertexArray(vertexArray);
}

void ModernRenderer::UnbindPassState() {
  // Whoever draws next finds blending on, as a pass leaves it.
  if (!blending_) {
    glEnable(GL_BLEND);
    blending_ = true;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  GLLoader::BindVertexArray(0);
  GLLoader::UseProgram(0);
  // Records that no program is in use, so that a later comparison in ApplyRunState sees a
  // difference and binds one.
  activeProgram = 0;
}

// Brings the GL from the previous draw's state to this one's. Returns false, before changing
// anything, when the draw must be skipped. It expects blending_ and activeProgram to be accurate,
// so a pass has to be bound first.
bool ModernRenderer::ApplyRunState(const DrawState& state) {
  // Only the draws that blur pay for the blur loop, and only textured draws
  // sample.
  const bool blur = state.blurSigma != 0.0f;
  // A blur that cannot be built is not drawn at all rather than drawn sharp.
  if (blur && !EnsureBlurProgram()) return false;
  // Blur is decided first, then texture: sigma 2 with texture 5 takes blurProgram, sigma 0 with
  // texture 5 takes program, and sigma 0 with texture 0 takes solidProgram.
  const GLuint wanted = blur ? blurProgram : state.texture != 0 ? program : solidProgram;
  if (activeProgram != wanted) {
    GLLoader::UseProgram(wanted);
    activeProgram = wanted;
  }
  if (blur) GLLoader::Uniform1f(locBlurSigma, state.blurSigma);
  // Equal values mean a mismatch, since opaque draws need blending off: opaque true with blending_
  // true disables it, and false with false enables it. The other two pairs already agree and cost
  // no GL call.
  if (state.opaque == blending_) {
    if (state.opaque)
      glDisable(GL_BLEND);
    else
      glEnable(GL_BLEND);
    blending_ = !state.opaque;
  }
  glBlendFunc(GL_SRC_ALPHA, state.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
  if (state.mode == GL_LINES) glLineWidth(state.lineWidth);
  return true;
}

// Replays the list in command order and returns the number of draw calls it issued itself; those
// made inside custom draws are not in the result. A null only means the whole viewport, otherwise
// it is the box that drawing is limited to. An empty list returns 0 before Setup is even tried.
int ModernRenderer::Submit(const DrawList& list, int width, int height, const int* only) {
  if (list.commands.empty() || !Setup()) return 0;
  const auto start = std::chrono::steady_clock::now();
  const bool wasRecording = recording;
  // Turned off during the replay so that a pass opened by a custom draw really binds its GL state
  // instead of just counting. The old value returns at the end.
  recording = false;
  viewportWidth = width < 1 ? 1 : width;
  viewportHeight = height < 1 ? 1 : height;
  BindPassState();
  // The list starts with no scissor of its own, no clip and the stencil test
  // off; what keeps drawing to a box is the scissor box alone.
  ClipState clip;
  clip.Reset(only);
  clip.Apply();
  // Drawn in a box only: the runs that cannot reach it are left out (the
  // rasteriser would set up and bin every one of their primitives to clip
  // it away); those that can are drawn whole, as a whole frame draws them.
  const bool culled = only && list.CullTo(only, viewportWidth, viewportHeight, culled_);
  const std::vector<uint32_t>& indices = culled ? culled_.indices : list.indices;
  // Needs the vertex array bound, because the element buffer binding is stored in it. The vertices
  // go up whole even when culled; only the index array differs, so culled indices still refer to
  // the list's own vertex numbers.
  auto upload = [this, &list, &indices] {
    GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(UIVertex)),
                         list.vertices.data(), GL_DYNAMIC_DRAW);
    GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    GLLoader::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
                         indices.data(), GL_DYNAMIC_DRAW);
    buffersOverwritten_ = false;
  };
  if (!list.vertices.empty()) upload();
  GLLoader::ActiveTexture(GL_TEXTURE0);
  // ~0: not known (nothing bound yet, or a custom draw bound its own).
  GLuint boundTexture = ~0u;
  int calls = 0;
  auto draw = [&calls](GLenum mode, uint32_t first, uint32_t count) {
    // With a buffer bound, the pointer argument is a byte offset: a run starting at index 30
    // begins at byte 120.
    glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
    ++calls;
  };
  for (size_t c = 0; c < list.commands.size(); ++c) {
    const DrawCommand& command = list.commands[c];
    // The culled ranges run parallel to the commands, one entry per command at the same position
    // c. A run that was culled away has count 0 and is skipped before it touches any state.
    const uint32_t first = culled ? culled_.first[c] : command.firstIndex;
    const uint32_t count = culled ? culled_.count[c] : command.indexCount;
    switch (command.kind) {
      case DrawCommand::Kind::Run:
        if (count == 0) break;
        if (boundTexture != command.state.texture) {
          glBindTexture(GL_TEXTURE_2D, command.state.texture);
          boundTexture = command.state.texture;
        }
        if (!ApplyRunState(command.state)) break;
        draw(command.state.mode, first, count);
        if (command.state.additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
      case DrawCommand::Kind::StencilOn:
      case DrawCommand::Kind::StencilOff:
        clip.SetStencilTest(command.kind == DrawCommand::Kind::StencilOn);
        clip.Apply();
        break;
      case DrawCommand::Kind::StencilClip: {
        int pixels[4] = {0, 0, 0, 0};
        ClipRectPixels(command.rect[0], command.rect[1], command.rect[2], command.rect[3], viewportWidth,
                       viewportHeight, pixels);
        clip.SetClip(pixels);
        clip.Apply();
        break;
      }
      case DrawCommand::Kind::ScissorOn:
      case DrawCommand::Kind::ScissorOff:
        clip.SetScissor(command.kind == DrawCommand::Kind::ScissorOn, command.box);
        clip.Apply();
        break;
      case DrawCommand::Kind::Custom: {
        // Runs with the clip in force as the GL scissor box.
        UnbindPassState();
        const CustomDraw& custom = list.customs[command.custom];
        if (custom.draw) custom.draw();
        BindPassState();
        // What it drew through the interface replaced the list's vertices
        // and indices; the runs after it index into them.
        if (buffersOverwritten_ && !list.vertices.empty()) upload();
        clip.Apply();
        GLLoader::ActiveTexture(GL_TEXTURE0);
        boundTexture = ~0u;
        break;
      }
    }
  }
  UnbindPassState();
  glDisable(GL_SCISSOR_TEST);
  recording = wasRecording;
  drawCalls += calls;
  submitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return calls;
}

// Draws glyph quads into the texture target, optionally clearing it first. The fills are sorted in
// place, so the caller's vector comes back in another order. Returns false when the arguments or
// Setup fail, or when the framebuffer is not complete; in the last case nothing is drawn, but the
// restoring below still runs.
bool ModernRenderer::DrawIntoPage(GLuint target, int width, int height, bool clear, std::vector<TextLineFill>& fills) {
  if (target == 0 || width < 1 || height < 1 || !Setup()) return false;
  // What the caller had bound is put back: this comes between the passes of
  // a collected frame, or in the middle of a caller's own drawing.
  GLint drawFramebuffer = 0, readFramebuffer = 0, viewport[4] = {0, 0, 1, 1}, program0 = 0, array = 0, arrayBuffer = 0,
        texture0 = 0, active = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program0);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &array);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  // The active unit is saved first, since the texture binding query answers for whichever unit is
  // active.
  GLLoader::ActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture0);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  GLfloat clearColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);

  if (pageFramebuffer_ == 0) GLLoader::GenFramebuffers(1, &pageFramebuffer_);
  GLLoader::BindFramebuffer(GL_FRAMEBUFFER, pageFramebuffer_);
  GLLoader::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  const bool complete =
      pageFramebuffer_ != 0 && GLLoader::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glViewport(0, 0, width, height);
    // The scissor box limits glClear as well as draws; a clip left over from other drawing would
    // cut the page.
    glDisable(GL_SCISSOR_TEST);
    if (clear) {
      // Pixels no glyph covers end up white with alpha 0, so ordinary alpha blending of the page
      // leaves what is behind them unchanged.
      glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!fills.empty()) {
      // Slots do not overlap and cells abut: each pixel is written once,
      // with what the glyph's sampling gives, in any order.
      std::sort(fills.begin(), fills.end(),
                [](const TextLineFill& a, const TextLineFill& b) { return a.glyphTexture < b.glyphTexture; });
      scratchVertices.resize(4 * fills.size());
      scratchIndices.resize(6 * fills.size());
      for (size_t k = 0; k < fills.size(); ++k) {
        const TextLineFill& f = fills[k];
        UIVertex* v = &scratchVertices[4 * k];
        v[0] = {f.x0, f.y0, f.u0, f.v0, 1.0f, 1.0f, 1.0f, 1.0f};
        v[1] = {f.x1, f.y0, f.u1, f.v0, 1.0f, 1.0f, 1.0f, 1.0f};
        v[2] = {f.x1, f.y1, f.u1, f.v1, 1.0f, 1.0f, 1.0f, 1.0f};
        v[3] = {f.x0, f.y1, f.u0, f.v1, 1.0f, 1.0f, 1.0f, 1.0f};
        static constexpr uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
        // Shifts the quad's corners to the vertices of fill k: for k = 2 the indices are 8, 9, 10
        // and 8, 10, 11.
        for (int j = 0; j < 6; ++j) scratchIndices[6 * k + j] = static_cast<uint32_t>(4 * k) + kQuad[j];
      }
      // The samples must replace the page's pixels, alpha included. With the usual blend function
      // an alpha of 0.5 over a cleared pixel would be stored as 0.5 * 0.5 = 0.25.
      glDisable(GL_BLEND);
      GLLoader::UseProgram(program);
      GLLoader::BindVertexArray(vertexArray);
      GLLoader::BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
      GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchVertices.size() * sizeof(UIVertex)),
                           scratchVertices.data(), GL_DYNAMIC_DRAW);
      GLLoader::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
      GLLoader::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratchIndices.size() * sizeof(uint32_t)),
                           scratchIndices.data(), GL_DYNAMIC_DRAW);
      buffersOverwritten_ = true;
      // One draw call for each stretch of equal textures, which the sort made contiguous. With
      // textures 7, 7, 9 the first call draws 12 indices from byte 0, the second 6 indices from
      // byte 48.
      for (size_t first = 0; first < fills.size();) {
        size_t end = first;
        while (end < fills.size() && fills[end].glyphTexture == fills[first].glyphTexture) ++end;
        glBindTexture(GL_TEXTURE_2D, fills[first].glyphTexture);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * (end - first)), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(6 * first * sizeof(uint32_t)));
        first = end;
      }
    }
  }
  // Done while the page framebuffer is still bound. A texture deleted while attached to an unbound
  // framebuffer stays attached, and its memory with it.
  GLLoader::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  // Binding GL_FRAMEBUFFER above replaced both the draw and the read binding, and the caller may
  // have had two different ones.
  GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  if (blend) glEnable(GL_BLEND);
  // Put back while unit 0 is still active, the unit it was read from; the caller's own unit is
  // selected only afterwards.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture0));
  GLLoader::ActiveTexture(static_cast<GLenum>(active));
  // This also brings back the caller's element buffer, which belongs to the vertex array. The
  // array buffer binding does not, so it is restored separately.
  GLLoader::BindVertexArray(static_cast<GLuint>(array));
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  GLLoader::UseProgram(static_cast<GLuint>(program0));
  return complete;
}
