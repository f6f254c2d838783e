/*
 * Turns rectangles, lines, triangles and glyph quads into indexed vertices, then either records
 * them in `frame_` or draws them at once through `modern`, as `recording_` decides. The shape
 * methods first call EnsurePass, which opens a pass if none is open, and hand its `opened` flag to
 * Submit, which closes the pass again only in that case. A method that gives up between those two
 * calls must close the pass itself. Scissor, stencil and custom draws follow the same split:
 * recorded in order with the shapes, or applied immediately with `clip_` brought up to date.
 */
#include <cstdint>
#include <limits>
#include <utility>

#include "framework/render/clip_box.h"
#include "framework/render/rend.h"

namespace {

const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A null colour leaves the vertex with the default colour of UIVertex.
UIVertex MakeVertex(float x, float y, float u, float v, const GLColor* c) {
  UIVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.u = u;
  vertex.v = v;
  if (c) {
    vertex.r = c->r;
    vertex.g = c->g;
    vertex.b = c->b;
    vertex.a = c->a;
  }
  return vertex;
}

// Lines are at least one pixel wide; NaN counts as too thin.
float LineWidth(float width) { return width >= 1.0f ? width : 1.0f; }

// Two triangles sharing the diagonal from corner 0 to corner 2. This works only if the four
// corners are listed in order around the outline, as the quad builders below do.
constexpr uint32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// One vertex per point, indexed in order.
void PointList(const std::vector<Point2f>& points, const GLColor* color, std::vector<UIVertex>& vertices,
               std::vector<uint32_t>& indices) {
  vertices.reserve(points.size());
  indices.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    vertices.push_back(MakeVertex(points[i].x, points[i].y, 0, 0, color));
    indices.push_back(static_cast<uint32_t>(i));
  }
}

}  // namespace

bool Rend::BeginPass() { return modern && modern->Begin(viewportWidth, viewportHeight); }

void Rend::EndPass() {
  if (modern) modern->End();
}

// `opened` becomes true only when this call began the pass. A shape drawn inside a caller's pass
// therefore leaves that pass open for the caller's next shape.
bool Rend::EnsurePass(bool& opened) {
  opened = false;
  if (!modern) return false;
  if (modern->passOpen) return true;
  if (!modern->Begin(viewportWidth, viewportHeight)) return false;
  opened = true;
  return true;
}

// Needs a prior successful EnsurePass, since `modern` is used here without a null test. While
// recording, the result only says that there was something to record; in immediate mode it is the
// result of the draw itself.
bool Rend::Submit(GLenum mode, const UIVertex* vertices, int vertexCount, const uint32_t* indices, int indexCount,
                  GLuint texture, float lineWidth, float blurSigma, bool additive, bool opened) {
  if (recording_) {
    DrawState state = DrawState::Effective(mode, texture, lineWidth, blurSigma, additive);
    // In wireframe the triangles are drawn as smoothed lines, which blend.
    state.opaque = !wireframe && vertices && state.CanSkipBlending(vertices, vertexCount);
    frame_.Add(state, vertices, vertexCount, indices, indexCount);
    if (opened) EndPass();
    return vertexCount > 0 && indexCount > 0;
  }
  // Drawn at once, over whatever the last frame left: it must be drawn again.
  invalid_ = true;
  const bool drawn =
      modern->DrawIndexed(mode, vertices, vertexCount, indices, indexCount, texture, lineWidth, blurSigma, additive);
  if (opened) EndPass();
  return drawn;
}

bool Rend::FillRect(float x0, float y0, float x1, float y1, const GLColor* color) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  // The texture coordinates span 0 to 1 over the rectangle even though no texture is bound, so a
  // corner's u and v tell where it lies.
  const UIVertex vertices[4] = {MakeVertex(x0, y0, 0, 0, color), MakeVertex(x1, y0, 1, 0, color),
                                MakeVertex(x1, y1, 1, 1, color), MakeVertex(x0, y1, 0, 1, color)};
  return Submit(GL_TRIANGLES, vertices, 4, kQuadIndices, 6, 0, 1.0f, 0.0f, false, opened);
}

bool Rend::DrawLine(float x0, float y0, float x1, float y1, const GLColor* color, float width) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  const UIVertex vertices[2] = {MakeVertex(x0, y0, 0, 0, color), MakeVertex(x1, y1, 0, 0, color)};
  const uint32_t indices[2] = {0, 1};
  return Submit(GL_LINES, vertices, 2, indices, 2, 0, LineWidth(width), 0.0f, false, opened);
}

bool Rend::DrawLines(const std::vector<Point2f>& points, const GLColor* color, float width) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  const size_t n = points.size();
  // Points are taken in pairs, 0 with 1 and 2 with 3, so an odd count such as 5 is refused as a
  // whole rather than drawn without its last point. The upper limit keeps the casts to int below
  // from overflowing.
  if (n < 2 || n % 2 != 0 || n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    if (opened) EndPass();
    return false;
  }
  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
  PointList(points, color, vertices, indices);
  return Submit(GL_LINES, vertices.data(), static_cast<int>(n), indices.data(), static_cast<int>(n), 0,
                LineWidth(width), 0.0f, false, opened);
}

bool Rend::FillTriangles(const std::vector<Point2f>& points, const GLColor* color) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  const size_t n = points.size();
  if (n < 3 || n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    if (opened) EndPass();
    return false;
  }
  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
  PointList(points, color, vertices, indices);
  // GL ignores a trailing partial triangle.
  return Submit(GL_TRIANGLES, vertices.data(), static_cast<int>(n), indices.data(), static_cast<int>(n), 0, 1.0f, 0.0f,
                false, opened);
}

bool Rend::DrawPolyline(const std::vector<Point2f>& points, const GLColor* color, float width, bool closed) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  const size_t n = points.size();
  // Index pairs must fit the draw's int count: 2n + 2 <= INT32_MAX.
  if (n < 2 || n > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2 - 1)) {
    if (opened) EndPass();
    return false;
  }
  std::vector<UIVertex> vertices;
  std::vector<uint32_t> indices;
  vertices.reserve(n);
  indices.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) vertices.push_back(MakeVertex(points[i].x, points[i].y, 0, 0, color));
  // Each inner point is indexed twice, as the end of one segment and the start of the next: three
  // points give 0,1,1,2, and closing the line adds 2,0. The vertices themselves are not repeated.
  for (size_t i = 1; i < n; ++i) {
    indices.push_back(static_cast<uint32_t>(i - 1));
    indices.push_back(static_cast<uint32_t>(i));
  }
  if (closed) {
    indices.push_back(static_cast<uint32_t>(n - 1));
    indices.push_back(0);
  }
  return Submit(GL_LINES, vertices.data(), static_cast<int>(n), indices.data(), static_cast<int>(indices.size()), 0,
                LineWidth(width), 0.0f, false, opened);
}

bool Rend::DrawTexturedQuad(GLuint texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                            float v1, const GLColor* tint, float blurSigma, bool additive) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  // The pass may already have been opened for this call, so refusing a zero texture has to close
  // it before returning.
  if (texture == 0) {
    if (opened) EndPass();
    return false;
  }
  const UIVertex vertices[4] = {MakeVertex(x0, y0, u0, v0, tint), MakeVertex(x1, y0, u1, v0, tint),
                                MakeVertex(x1, y1, u1, v1, tint), MakeVertex(x0, y1, u0, v1, tint)};
  return Submit(GL_TRIANGLES, vertices, 4, kQuadIndices, 6, texture, 1.0f, blurSigma, additive, opened);
}

bool Rend::DrawGlyphQuads(GLuint texture, const std::vector<GlyphQuad>& quads, const GLColor* color) {
  bool opened = false;
  if (!EnsurePass(opened)) return false;
  const size_t n = quads.size();
  // 6 indices per quad must fit the draw's int count.
  if (texture == 0 || n == 0 || n > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 6)) {
    if (opened) EndPass();
    return false;
  }
  if (recording_) {
    // Straight into the frame's stream.
    UIVertex* v = frame_.AddQuads(DrawState::Effective(GL_TRIANGLES, texture, 1.0f, 0.0f, false), n);
    // The vertices are written in place, four per quad, which spares a copy through the scratch
    // vectors. No indices are built on this path. `v` steps to the next quad along with `k`, so
    // every vertex of the block gets its value.
    for (size_t k = 0; k < n; ++k, v += 4) {
      const GlyphQuad& q = quads[k];
      v[0] = MakeVertex(q.x0, q.y0, q.u0, q.v0, color);
      v[1] = MakeVertex(q.x1, q.y0, q.u1, q.v0, color);
      v[2] = MakeVertex(q.x1, q.y1, q.u1, q.v1, color);
      v[3] = MakeVertex(q.x0, q.y1, q.u0, q.v1, color);
    }
    if (opened) EndPass();
    return true;
  }
  // The scratch vectors belong to `modern` and keep their capacity between calls, so repeated text
  // draws rarely allocate. Their old contents don't matter because the loop overwrites every
  // element, and the next immediate glyph draw reuses them.
  std::vector<UIVertex>& vertices = modern->scratchVertices;
  std::vector<uint32_t>& indices = modern->scratchIndices;
  vertices.resize(4 * n);
  indices.resize(6 * n);
  for (size_t k = 0; k < n; ++k) {
    const GlyphQuad& q = quads[k];
    UIVertex* v = &vertices[4 * k];
    v[0] = MakeVertex(q.x0, q.y0, q.u0, q.v0, color);
    v[1] = MakeVertex(q.x1, q.y0, q.u1, q.v0, color);
    v[2] = MakeVertex(q.x1, q.y1, q.u1, q.v1, color);
    v[3] = MakeVertex(q.x0, q.y1, q.u0, q.v1, color);
    // Indices count from the start of the whole vertex array, so each quad shifts the shared
    // pattern by four: the second quad gets 4,5,6,4,6,7.
    const auto base = static_cast<uint32_t>(4 * k);
    uint32_t* i = &indices[6 * k];
    for (int j = 0; j < 6; ++j) i[j] = base + kQuadIndices[j];
  }
  return Submit(GL_TRIANGLES, vertices.data(), static_cast<int>(4 * n), indices.data(), static_cast<int>(6 * n),
                texture, 1.0f, 0.0f, false, opened);
}

bool Rend::DrawFullscreenTexture(GLuint texture) {
  if (texture == 0) return false;
  // Opening the pass here makes the EnsurePass inside DrawTexturedQuad find it open and leave it
  // so; the EndPass below then closes it, whether or not the quad was drawn. The corners from -1
  // to 1 cover the whole viewport.
  if (!BeginPass()) return false;
  const bool drawn = DrawTexturedQuad(texture, -1.0f, -1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, &kWhite, 0.0f, false);
  EndPass();
  return drawn;
}

void Rend::SetStencilTest(bool on) {
  // A recorded change must take its place in the stream among the draws it affects. Applying it
  // now would act on the GL before those draws are submitted.
  if (recording_) {
    frame_.AddStencilTest(on);
    return;
  }
  clip_.SetStencilTest(on);
  clip_.Apply();
}

void Rend::SetScissor(bool on, const int box[4]) {
  // The box is read only when the test is switched on, so switching it off works with a null
  // `box`. The last box is kept and passed along in that case.
  scissorOn_ = on;
  if (on)
    for (int i = 0; i < 4; ++i) scissorBox_[i] = box[i];
  if (recording_) {
    frame_.AddScissor(on, scissorBox_);
    return;
  }
  clip_.SetScissor(on, scissorBox_);
  clip_.Apply();
}

// A recorded callback is stored and outlives this call, so whatever it captures must still be
// valid when the frame is submitted. An empty function is dropped first, since calling one would
// throw.
void Rend::DrawCustom(uint64_t key, std::function<void()> draw) {
  if (!draw) return;
  if (recording_) {
    frame_.AddCustom(key, std::move(draw));
    return;
  }
  invalid_ = true;
  draw();
  // Whatever the drawing did to the scissor, the clip holds again.
  clip_.Apply();
}

void Rend::SetStencilClip(float x0, float y0, float x1, float y1) {
  if (!modern || !modern->Setup()) return;
  if (recording_) {
    frame_.AddStencilClip(x0, y0, x1, y1);
    return;
  }
  // Inside an open pass the clip is converted with the size that pass was begun with, which may
  // differ from the renderer's current viewport. Otherwise the NDC corners would map to the wrong
  // pixels.
  const int width = modern->passOpen ? modern->viewportWidth : viewportWidth;
  const int height = modern->passOpen ? modern->viewportHeight : viewportHeight;
  int pixels[4] = {0, 0, 0, 0};
  ClipRectPixels(x0, y0, x1, y1, width, height, pixels);
  // The pixel box is handed over first and takes effect with Apply, as with the scissor and the
  // stencil test above.
  clip_.SetClip(pixels);
  clip_.Apply();
}
