// Drawing the queued entries: lines through the fixed-function pipeline in one
// batch per width, labels with the renderer's font at their projected points.
#include <SDL2/SDL_opengl.h>
#include <SDL2/SDL_video.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/core/core.h"
#include "framework/render/debug_draw.h"
#include "framework/render/debug_draw_state.h"
#include "framework/render/gl_loader.h"
#include "framework/render/gl_profile.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"

namespace DebugDraw {
namespace {

using detail::GetState;
using detail::Passes;

// Line widths closer than this share a batch.
constexpr float kWidthTolerance = 0.01f;
// Seven floats per vertex: x, y, z, then r, g, b, a.
constexpr GLsizei kVertexStride = 7 * sizeof(float);

// A column-major 4x4 matrix times the point (x, y, z, w).
void Transform(const GLdouble m[16], const double in[4], double out[4]) {
  // Row 0 reads m[0], m[4], m[8] and m[12], the last being the translation when w is 1. The output
  // must be a different array from the input, which is still read after out[0] is written.
  for (int row = 0; row < 4; ++row)
    out[row] = m[row] * in[0] + m[4 + row] * in[1] + m[8 + row] * in[2] + m[12 + row] * in[3];
}

// The line buffer of the current context; made on first use.
GLuint LineBuffer(detail::State& s) {
  void* context = SDL_GL_GetCurrentContext();
  // A buffer name from another context means nothing here.
  if (s.lineBufferContext != context) {
    // The old name is dropped, not deleted: deleting it now would act on the current context,
    // where the number may belong to another buffer.
    s.lineBuffer = 0;
    s.lineBufferContext = context;
  }
  if (s.lineBuffer == 0) GLLoader::GenBuffers(1, &s.lineBuffer);
  return s.lineBuffer;
}

void RenderLines(bool depthTested) {
  detail::State& s = GetState();
  // The filters run again at draw time, so a category or group switched off after an entry was
  // queued hides it without removing it.
  auto takesPart = [&s, depthTested](const DebugDrawLine& line) {
    return line.depthTested == depthTested && Passes(s, line.category, line.group);
  };
  // Distinct widths in order of first appearance: one batch each.
  std::vector<float>& widths = s.batchWidths;
  // The list lives in the module state, so clearing it keeps its memory for the next frame.
  widths.clear();
  for (const DebugDrawLine& line : s.lines) {
    if (!takesPart(line)) continue;
    // Lines of widths 1.8, 3 and 1.8 need two batches, since glLineWidth cannot change within one
    // draw call.
    const bool known = std::any_of(widths.begin(), widths.end(),
                                   [&line](float w) { return std::fabs(w - line.width) <= kWidthTolerance; });
    if (!known) widths.push_back(line.width);
  }
  if (widths.empty()) return;
  const GLuint buffer = LineBuffer(s);
  if (buffer == 0) return;

  GLint savedBuffer = 0;
  // The array buffer binding and the two client array switches are noted before they change and
  // put back at the end.
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &savedBuffer);
  const GLboolean vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
  const GLboolean colorArray = glIsEnabled(GL_COLOR_ARRAY);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, buffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // With a buffer bound, the pointers are byte offsets into it, so the bind above must come first:
  // positions start at 0, colours after three floats.
  glVertexPointer(3, GL_FLOAT, kVertexStride, nullptr);
  glColorPointer(4, GL_FLOAT, kVertexStride, reinterpret_cast<const void*>(3 * sizeof(float)));

  auto batch = [&](float width) {
    std::vector<float>& scratch = s.vertexScratch;
    scratch.clear();
    for (const DebugDrawLine& line : s.lines) {
      if (!takesPart(line) || std::fabs(line.width - width) > kWidthTolerance) continue;
      const GLColor& c = line.color;
      scratch.insert(scratch.end(), {static_cast<float>(line.from.x), static_cast<float>(line.from.y),
                                     static_cast<float>(line.from.z), c.r, c.g, c.b, c.a});
      scratch.insert(scratch.end(), {static_cast<float>(line.to.x), static_cast<float>(line.to.y),
                                     static_cast<float>(line.to.z), c.r, c.g, c.b, c.a});
    }
    if (scratch.empty()) return;
    glLineWidth(width);
    // Each batch replaces the buffer's whole contents, so it must be drawn before the next one is
    // uploaded.
    GLLoader::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch.size() * sizeof(float)), scratch.data(),
                         GL_DYNAMIC_DRAW);
    // Two segments make 28 floats, hence 4 vertices.
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(scratch.size() / 7));
  };
  for (float width : widths) batch(width);

  if (!vertexArray) glDisableClientState(GL_VERTEX_ARRAY);
  if (!colorArray) glDisableClientState(GL_COLOR_ARRAY);
  GLLoader::BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(savedBuffer));
}

void RenderTexts(bool depthTested) {
  detail::State& s = GetState();
  Rend* rend = s.renderer;
  if (!rend || !rend->Font) return;
  GLdouble modelview[16];
  GLdouble projection[16];
  GLint viewport[4];
  // The labels are placed by the caller's matrices, so these must still be current when Render is
  // called.
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[2] < 1 || viewport[3] < 1) return;

  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean texture = glIsEnabled(GL_TEXTURE_2D);
  if (depthTested)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);

  // Sizes under 2 become 1, which keeps the divisions below away from zero.
  const double windowW = rend->WindowWidth() < 2 ? 1.0 : rend->WindowWidth();
  const double windowH = rend->WindowHeight() < 2 ? 1.0 : rend->WindowHeight();
  const int size = std::max(Rend::TextSizeSmall, 8);
  for (const DebugDrawText& label : s.texts) {
    if (label.depthTested != depthTested || !Passes(s, label.category, label.group)) continue;
    GLColor color = label.color;
    const double point[4] = {label.position.x, label.position.y, label.position.z, 1.0};
    const float fade = label.options.fadeDistance;
    if (fade > 0.0f) {
      double eye[4];
      Transform(modelview, point, eye);
      const double dist = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
      if (dist > fade) continue;
      // Full strength up to three quarters of the fade distance, then a linear drop. With a
      // distance of 100, a label 90 units from the eye keeps 1 - 15 / 25 = 0.4 of its alpha; past
      // 100 it is skipped.
      if (dist > 0.75 * fade)
        color.a *= static_cast<float>(std::clamp(1.0 - (dist - 0.75 * fade) / std::max(0.25 * fade, 0.001), 0.0, 1.0));
    }
    double eye[4];
    double clip[4];
    Transform(modelview, point, eye);
    Transform(projection, eye, clip);
    // A point in the plane of the eye has w near 0 and no projection.
    if (std::fabs(clip[3]) < 1e-12) continue;
    const double depthValue = (clip[2] / clip[3] + 1.0) / 2.0;
    // Drops points outside the near and far planes; under an ordinary perspective projection those
    // behind the eye fall out here too, as their depth comes out above 1.
    if (depthValue < 0.0 || depthValue > 1.0) continue;
    // Window pixels first, counted from the viewport's corner, which need not be the window's.
    const double px = viewport[0] + viewport[2] * (clip[0] / clip[3] + 1.0) / 2.0;
    const double py = viewport[1] + viewport[3] * (clip[1] / clip[3] + 1.0) / 2.0;
    // Back to -1..1 over the whole window, as the font expects. In a window 800 pixels wide, px =
    // 400 with an offset of 40 gives 0 + 0.1.
    const auto x = static_cast<float>(px / windowW * 2.0 - 1.0 + 2.0 * label.options.offsetX / windowW);
    const auto y = static_cast<float>(py / windowH * 2.0 - 1.0 + 2.0 * label.options.offsetY / windowH);
    const char* text = label.text.c_str();
    if (label.options.alignment == 2)
      rend->Font->DrawTextRight(text, x, y, 0.04f, size, &color);
    else if (label.options.alignment == 1)
      rend->Font->DrawTextCentered(text, x, y, 0.04f, size, &color);
    else
      rend->Font->DrawText(text, x, y, 0.04f, size, &color);
  }

  if (depth)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  if (texture)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

}  // namespace

void Render() {
  detail::State& s = GetState();
  if (!s.enabled || (s.lines.empty() && s.texts.empty())) return;
  if (!GLHasFixedFunction()) {
    if (!s.coreProfileReported) {
      s.coreProfileReported = true;
      CorePrint(
          "(WW) DebugDraw: the OpenGL context has a core profile; debug drawing needs a compatibility "
          "context and draws nothing\n");
    }
    return;
  }

  // A caller inside an open pass of the interface pipeline has its program
  // and vertex array bound; the fixed-function draws need neither.
  GLint program = 0;
  GLint vertexArrayBinding = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArrayBinding);
  GLLoader::UseProgram(0);
  GLLoader::BindVertexArray(0);

  // These are read before anything below changes them, so that the end of the function can put
  // them back.
  const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
  const GLboolean blend = glIsEnabled(GL_BLEND);
  const GLboolean lighting = glIsEnabled(GL_LIGHTING);
  const GLboolean texture = glIsEnabled(GL_TEXTURE_2D);
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  GLfloat lineWidth = 1.0f;
  glGetFloatv(GL_LINE_WIDTH, &lineWidth);

  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Lines are tested against the scene's depth but do not write their own, so they cannot hide one
  // another or what is drawn later.
  glDepthMask(GL_FALSE);
  glLineWidth(s.defaultLineWidth);

  glEnable(GL_DEPTH_TEST);
  RenderLines(true);
  // Entries without depth test come second and so lie over the tested ones.
  glDisable(GL_DEPTH_TEST);
  RenderLines(false);
  // The labels go through the interface pipeline: inside an open pass it
  // draws with the program and vertex array bound again; outside it opens its own.
  GLLoader::BindVertexArray(static_cast<GLuint>(vertexArrayBinding));
  GLLoader::UseProgram(static_cast<GLuint>(program));
  RenderTexts(true);
  RenderTexts(false);

  // Each batch set its own width, so the caller's is restored only after the last one.
  glLineWidth(lineWidth);
  glDepthMask(depthMask);
  auto restore = [](GLenum cap, GLboolean on) {
    if (on)
      glEnable(cap);
    else
      glDisable(cap);
  };
  restore(GL_DEPTH_TEST, depth);
  restore(GL_BLEND, blend);
  restore(GL_LIGHTING, lighting);
  restore(GL_TEXTURE_2D, texture);
}

}  // namespace DebugDraw
