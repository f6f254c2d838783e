#include "framework/render/draw_list.h"

#include "framework/render/changed_boxes.h"
#include "framework/render/pixel_spans.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

using pixel_spans::InnerSpan;
using pixel_spans::OuterSpan;
using pixel_spans::WindowCoordinate;

bool SameVertices(const std::vector<UIVertex>& a, const std::vector<UIVertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(UIVertex)) == 0);
}

// The newest primitives a cover may hide.
constexpr size_t kOpenLimit = 4096;

// Two triangles (corners 0 1 2 and 0 2 3) of a rectangle whose sides lie on
// the axes, as a filled rectangle is given.
bool IsAxisBox(const UIVertex* v, const uint32_t* indices) {
  static constexpr uint32_t kBox[6] = {0, 1, 2, 0, 2, 3};
  if (std::memcmp(indices, kBox, sizeof(kBox)) != 0) return false;
  return v[0].x == v[3].x && v[1].x == v[2].x && v[0].y == v[1].y && v[2].y == v[3].y;
}

// An axis box's pixels (left, bottom, right, top, exclusive) on a `width` x
// `height` viewport, each axis taken by `span` (InnerSpan or OuterSpan).
void AxisBoxSpans(const UIVertex* v, int width, int height, void (*span)(double, double, int, int&, int&), int box[4]) {
  const double x0 = WindowCoordinate(v[0].x, width);
  const double x1 = WindowCoordinate(v[1].x, width);
  const double y0 = WindowCoordinate(v[0].y, height);
  const double y1 = WindowCoordinate(v[2].y, height);
  span(std::min(x0, x1), std::max(x0, x1), width, box[0], box[2]);
  span(std::min(y0, y1), std::max(y0, y1), height, box[1], box[3]);
}

// The same colour at every vertex.
bool OneColour(const UIVertex* v, int count) {
  for (int i = 1; i < count; ++i)
    if (v[i].r != v[0].r || v[i].g != v[0].g || v[i].b != v[0].b || v[i].a != v[0].a) return false;
  return true;
}

// The blend's result: within one level of 8 bits of what a blend unit
// rounds it to, as the destination's weight is at most a tenth.
float Blend(float source, float alpha, float destination) {
  return std::clamp(source * alpha + destination * (1.0f - alpha), 0.0f, 1.0f);
}

// Near-opaque: a blended body at least this opaque may be flattened.
constexpr float kNearOpaque = 0.9f;

// A covered part smaller than this (pixels) is not worth the rim's vertices.
constexpr int64_t kLeastCut = 1024;

// Pixels of a box (left, bottom, right, top, exclusive).
int64_t Area(const int box[4]) { return static_cast<int64_t>(box[2] - box[0]) * static_cast<int64_t>(box[3] - box[1]); }

// Two boxes (as Area takes them) whose union is a box: `b` inside `a` (a
// mark on a row), or the same span on one axis, touching or overlapping on
// the other (the next row).
bool Continues(const int a[4], const int b[4]) {
  if (b[0] >= a[0] && b[1] >= a[1] && b[2] <= a[2] && b[3] <= a[3]) return true;
  if (a[0] == b[0] && a[2] == b[2]) return b[1] <= a[3] && b[3] >= a[1];
  if (a[1] == b[1] && a[3] == b[3]) return b[0] <= a[2] && b[2] >= a[0];
  return false;
}

// The rim of the axis box `v` (corners as IsAxisBox takes them) around
// `cut`, as up to four quads written to `out`; how many. Each strip is the
// box's own corners moved onto a pixel edge, so its outer edges and its
// winding stay the box's and no pixel centre lies on a new edge: the strips
// touch exactly the box's pixels outside the cut.
int RimQuads(const UIVertex* v, const int cut[4], const int reach[4], int width, int height, UIVertex* out) {
  const float left = std::min(v[0].x, v[1].x);
  const float right = std::max(v[0].x, v[1].x);
  const float bottom = std::min(v[0].y, v[2].y);
  const float top = std::max(v[0].y, v[2].y);
  auto ndc = [](int pixel, int size, float lo, float hi) {
    return std::clamp(static_cast<float>(2.0 * pixel / size - 1.0), lo, hi);
  };
  const float cutLeft = ndc(cut[0], width, left, right);
  const float cutRight = ndc(cut[2], width, left, right);
  const float cutBottom = ndc(cut[1], height, bottom, top);
  const float cutTop = ndc(cut[3], height, bottom, top);
  // A side with no strip is one whose pixels the cut holds all of.
  const bool below = cut[1] > reach[1];
  const bool above = cut[3] < reach[3];
  const float bandBottom = below ? cutBottom : bottom;
  const float bandTop = above ? cutTop : top;
  const struct {
    bool on;
    float x0, y0, x1, y1;
  } strips[4] = {{below, left, bottom, right, cutBottom},
                 {above, left, cutTop, right, top},
                 {cut[0] > reach[0], left, bandBottom, cutLeft, bandTop},
                 {cut[2] < reach[2], cutRight, bandBottom, right, bandTop}};
  int quads = 0;
  for (const auto& strip : strips) {
    if (!strip.on) continue;
    for (int k = 0; k < 4; ++k) {
      UIVertex& corner = out[4 * quads + k];
      corner = v[k];
      corner.x = std::clamp(v[k].x, strip.x0, strip.x1);
      corner.y = std::clamp(v[k].y, strip.y0, strip.y1);
    }
    ++quads;
  }
  return quads;
}

}  // namespace

DrawState DrawState::Effective(GLenum mode, GLuint texture, float lineWidth, float blurSigma, bool additive) {
  DrawState state;
  state.mode = mode;
  state.texture = texture;
  state.lineWidth = mode == GL_LINES ? lineWidth : 1.0f;
  // The same test as the shader's: at or below the threshold a texel is
  // sampled once (NaN blurs, as it does there).
  state.blurSigma = texture != 0 && !(blurSigma <= 0.0001f) ? blurSigma : 0.0f;
  state.additive = additive && texture != 0;
  return state;
}

bool DrawState::CanSkipBlending(const UIVertex* vertices, int vertexCount) const {
  if (mode != GL_TRIANGLES || texture != 0 || additive || blurSigma != 0.0f) return false;
  for (int i = 0; i < vertexCount; ++i)
    if (vertices[i].a != 1.0f) return false;
  return vertexCount > 0;
}

bool DrawState::operator==(const DrawState& other) const {
  return mode == other.mode && texture == other.texture && additive == other.additive && opaque == other.opaque &&
         std::memcmp(&lineWidth, &other.lineWidth, sizeof(float)) == 0 &&
         std::memcmp(&blurSigma, &other.blurSigma, sizeof(float)) == 0;
}

bool DrawCommand::operator==(const DrawCommand& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Run: return state == other.state && firstIndex == other.firstIndex && indexCount == other.indexCount;
    case Kind::StencilClip: return std::memcmp(rect, other.rect, sizeof(rect)) == 0;
    case Kind::ScissorOn: return std::memcmp(box, other.box, sizeof(box)) == 0;
    case Kind::Custom: return custom == other.custom;
    case Kind::StencilOn:
    case Kind::StencilOff:
    case Kind::ScissorOff: return true;
  }
  return false;
}

void DrawList::Add(const DrawState& given, const UIVertex* vertices_, int vertexCount, const uint32_t* indices_,
                   int indexCount) {
  if (!vertices_ || !indices_ || vertexCount <= 0 || indexCount <= 0) return;
  DrawState state = given;
  const bool plainBox = state.mode == GL_TRIANGLES && state.texture == 0 && !state.additive &&
                        state.blurSigma == 0.0f && vertexCount == 4 && indexCount == 6 &&
                        IsAxisBox(vertices_, indices_) && OneColour(vertices_, 4) && std::isfinite(vertices_[0].x) &&
                        std::isfinite(vertices_[0].y) && std::isfinite(vertices_[2].x) && std::isfinite(vertices_[2].y);
  // A near-opaque body over a known flat colour: the colour the blend gives,
  // drawn without blending (and then covering what lies under it).
  UIVertex flattened[4];
  if (flatten_ && plainBox && !state.opaque && vertices_[0].a >= kNearOpaque && vertices_[0].a < 1.0f) {
    int outer[4] = {0, 0, 0, 0};
    ClipPixels(outer);
    int span[4] = {0, 0, 0, 0};
    AxisBoxSpans(vertices_, hideWidth_, hideHeight_, OuterSpan, span);
    outer[0] = std::max(outer[0], span[0]);
    outer[1] = std::max(outer[1], span[1]);
    outer[2] = std::min(outer[2], span[2]);
    outer[3] = std::min(outer[3], span[3]);
    float under[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (outer[0] < outer[2] && outer[1] < outer[3] && FlatUnder(outer, under)) {
      const UIVertex& body = vertices_[0];
      for (int i = 0; i < 4; ++i) {
        flattened[i] = vertices_[i];
        flattened[i].r = Blend(body.r, body.a, under[0]);
        flattened[i].g = Blend(body.g, body.a, under[1]);
        flattened[i].b = Blend(body.b, body.a, under[2]);
        flattened[i].a = Blend(body.a, body.a, under[3]);
      }
      vertices_ = flattened;
      state.opaque = true;
      ++flattened_;
    }
  }
  const auto base = static_cast<uint32_t>(vertices.size());
  const auto first = static_cast<uint32_t>(indices.size());
  vertices.insert(vertices.end(), vertices_, vertices_ + vertexCount);
  indices.resize(indices.size() + static_cast<size_t>(indexCount));
  uint32_t* out = indices.data() + first;
  for (int i = 0; i < indexCount; ++i) {
    out[i] = base + indices_[i];
    if (indices_[i] >= static_cast<uint32_t>(vertexCount)) selfContained_ = false;
  }
  bool own = true;
  for (int i = 0; i < indexCount; ++i) own = own && indices_[i] < static_cast<uint32_t>(vertexCount);
  Extend(state, first, static_cast<uint32_t>(indexCount), 1);
  Record(base, static_cast<uint32_t>(vertexCount), first, static_cast<uint32_t>(indexCount));
  if (hiding_) {
    NoteRun(own);
    open_.back().plain = plainBox;
    const bool covers = state.opaque && state.mode == GL_TRIANGLES && state.texture == 0 && !state.additive &&
                        state.blurSigma == 0.0f && vertexCount == 4 && indexCount == 6 &&
                        IsAxisBox(vertices_, indices_);
    if (covers) {
      int cover[4] = {0, 0, 0, 0};
      AxisBoxSpans(vertices_, hideWidth_, hideHeight_, InnerSpan, cover);
      // It writes only where drawing is kept to.
      const Reach& self = open_.back();
      cover[0] = std::max(cover[0], self.box[0]);
      cover[1] = std::max(cover[1], self.box[1]);
      cover[2] = std::min(cover[2], self.box[2]);
      cover[3] = std::min(cover[3], self.box[3]);
      if (cover[0] < cover[2] && cover[1] < cover[3] && std::isfinite(vertices_[0].x) &&
          std::isfinite(vertices_[0].y) && std::isfinite(vertices_[2].x) && std::isfinite(vertices_[2].y)) {
        HideUnder(cover);
        if (plainBox) {
          Reach& flat = open_.back();
          flat.flat = true;
          std::copy(cover, cover + 4, flat.cover);
          flat.colour[0] = vertices_[0].r;
          flat.colour[1] = vertices_[0].g;
          flat.colour[2] = vertices_[0].b;
          flat.colour[3] = vertices_[0].a;
        }
      }
    }
  }
}

UIVertex* DrawList::AddQuads(const DrawState& state, size_t quads) {
  const size_t base = vertices.size();
  const auto first = static_cast<uint32_t>(indices.size());
  vertices.resize(base + 4 * quads);
  indices.resize(indices.size() + 6 * quads);
  uint32_t* out = indices.data() + first;
  for (size_t k = 0; k < quads; ++k) {
    const auto v = static_cast<uint32_t>(base + 4 * k);
    out[0] = v;
    out[1] = v + 1;
    out[2] = v + 2;
    out[3] = v;
    out[4] = v + 2;
    out[5] = v + 3;
    out += 6;
  }
  Extend(state, first, static_cast<uint32_t>(6 * quads), 1);
  Record(static_cast<uint32_t>(base), static_cast<uint32_t>(4 * quads), first, static_cast<uint32_t>(6 * quads));
  // Its vertices come after this call: measured when something may cover it.
  if (hiding_) NoteRun(quads > 0);
  return vertices.data() + base;
}

void DrawList::Extend(const DrawState& state, uint32_t first, uint32_t indexCount, uint32_t primitives) {
  if (!commands.empty()) {
    DrawCommand& last = commands.back();
    if (last.kind == DrawCommand::Kind::Run && last.state == state && last.firstIndex + last.indexCount == first) {
      last.indexCount += indexCount;
      last.primitives += primitives;
      return;
    }
  }
  DrawCommand run;
  run.kind = DrawCommand::Kind::Run;
  run.state = state;
  run.firstIndex = first;
  run.indexCount = indexCount;
  run.primitives = primitives;
  commands.push_back(run);
}

void DrawList::AddStencilClip(float x0, float y0, float x1, float y1) {
  const float rect[4] = {x0, y0, x1, y1};
  // The same rectangle again under the same scissor keeps drawing to the same pixels.
  if (lastClip_ >= 0 && std::memcmp(commands[static_cast<size_t>(lastClip_)].rect, rect, sizeof(rect)) == 0) return;
  DrawCommand clip;
  clip.kind = DrawCommand::Kind::StencilClip;
  std::memcpy(clip.rect, rect, sizeof(rect));
  lastClip_ = static_cast<int64_t>(commands.size());
  commands.push_back(clip);
  Record(0, 0, 0, 0);
  if (hiding_) {
    int pixels[4] = {0, 0, 0, 0};
    ClipRectPixels(x0, y0, x1, y1, hideWidth_, hideHeight_, pixels);
    hideClip_.SetClip(pixels);
  }
}

void DrawList::AddStencilTest(bool on) {
  if (stencilKnown_ && on == stencilOn_) return;
  stencilKnown_ = true;
  stencilOn_ = on;
  DrawCommand command;
  command.kind = on ? DrawCommand::Kind::StencilOn : DrawCommand::Kind::StencilOff;
  commands.push_back(command);
  Record(0, 0, 0, 0);
  hideClip_.SetStencilTest(on);
}

void DrawList::AddScissor(bool on, const int box[4]) {
  if (scissorKnown_ && on == scissorOn_ && (!on || std::memcmp(box, scissorBox_, sizeof(scissorBox_)) == 0)) return;
  scissorKnown_ = true;
  scissorOn_ = on;
  DrawCommand command;
  command.kind = on ? DrawCommand::Kind::ScissorOn : DrawCommand::Kind::ScissorOff;
  if (on) {
    std::memcpy(command.box, box, sizeof(command.box));
    std::memcpy(scissorBox_, box, sizeof(scissorBox_));
  }
  commands.push_back(command);
  Record(0, 0, 0, 0);
  // A clip set under another scissor is cut otherwise.
  lastClip_ = -1;
  hideClip_.SetScissor(on, scissorBox_);
}

void DrawList::AddCustom(uint64_t key, std::function<void()> draw) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::Custom;
  command.custom = static_cast<uint32_t>(customs.size());
  customs.push_back({key, std::move(draw)});
  commands.push_back(command);
  Record(0, 0, 0, 0);
  lastClip_ = -1;
  stencilKnown_ = scissorKnown_ = false;
  // It may read what was drawn before it.
  open_.clear();
}

void DrawList::Clear() {
  vertices.clear();
  indices.clear();
  commands.clear();
  customs.clear();
  items.clear();
  collected_.clear();
  selfContained_ = true;
  stencilKnown_ = scissorKnown_ = true;
  stencilOn_ = false;
  scissorOn_ = false;
  lastClip_ = -1;
  hiding_ = false;
  flatten_ = false;
  flattened_ = 0;
  splitRims_ = false;
  hideClip_.Reset(nullptr);
  open_.clear();
  hidden_.clear();
  hiddenCount_ = 0;
  cuts_.clear();
  rimmed_ = 0;
}

void DrawList::HideCovered(int width, int height, bool flattenBodies, bool splitRims) {
  // What was collected before cannot be told apart from what came before the list.
  if (!items.empty()) return;
  hiding_ = true;
  flatten_ = flattenBodies;
  splitRims_ = splitRims;
  flattened_ = 0;
  cuts_.clear();
  rimmed_ = 0;
  hideWidth_ = std::max(width, 1);
  hideHeight_ = std::max(height, 1);
  hideClip_.Reset(nullptr);
}

void DrawList::ClipPixels(int box[4]) const {
  int clip[4] = {0, 0, 0, 0};
  if (hideClip_.Effective(clip)) {
    box[0] = std::clamp(clip[0], 0, hideWidth_);
    box[1] = std::clamp(clip[1], 0, hideHeight_);
    box[2] = std::clamp(clip[0] + std::max(clip[2], 0), box[0], hideWidth_);
    box[3] = std::clamp(clip[1] + std::max(clip[3], 0), box[1], hideHeight_);
  } else {
    box[0] = box[1] = 0;
    box[2] = hideWidth_;
    box[3] = hideHeight_;
  }
}

bool DrawList::FlatUnder(const int outer[4], float colour[4]) {
  // The newest first, as far back as a cover looks.
  const size_t oldest = open_.size() > kOpenLimit ? open_.size() - kOpenLimit : 0;
  for (size_t i = open_.size(); i-- > oldest;) {
    Reach& reach = open_[i];
    if (reach.flat && reach.cover[0] <= outer[0] && reach.cover[1] <= outer[1] && reach.cover[2] >= outer[2] &&
        reach.cover[3] >= outer[3]) {
      std::copy(reach.colour, reach.colour + 4, colour);
      return true;
    }
    if (reach.known && !reach.measured) reach.known = Measure(reach);
    if (!reach.known) return false;
    const bool apart = reach.box[0] >= reach.box[2] || reach.box[1] >= reach.box[3] || reach.box[2] <= outer[0] ||
                       reach.box[0] >= outer[2] || reach.box[3] <= outer[1] || reach.box[1] >= outer[3];
    if (!apart) return false;
  }
  return false;
}

void DrawList::NoteRun(bool selfContained) {
  const auto item = static_cast<uint32_t>(items.size() - 1);
  Reach reach;
  reach.item = item;
  ClipPixels(reach.box);
  // Drawn through another primitive's vertices: its reach cannot be told.
  reach.known = selfContained;
  // Those no cover looks at any more are let go, a stretch at a time.
  if (open_.size() >= 2 * kOpenLimit) open_.erase(open_.begin(), open_.begin() + static_cast<ptrdiff_t>(kOpenLimit));
  open_.push_back(reach);
}

bool DrawList::Measure(Reach& reach) const {
  reach.measured = true;
  const DrawItem& item = items[reach.item];
  const DrawState& state = commands[item.command].state;
  double pad = 0.0;
  switch (state.mode) {
    case GL_TRIANGLES:
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN: break;
    case GL_LINES:
    case GL_LINE_STRIP:
    case GL_LINE_LOOP: pad = 2.0 + std::ceil(static_cast<double>(state.lineWidth)); break;
    default: return false;
  }
  if (item.vertexCount == 0) return false;
  float left = INFINITY;
  float right = -INFINITY;
  float bottom = INFINITY;
  float top = -INFINITY;
  if (!Extent(item, left, bottom, right, top)) return false;
  int box[4] = {0, 0, 0, 0};
  pixel_spans::OuterBox(left, bottom, right, top, pad, hideWidth_, hideHeight_, box);
  reach.box[0] = std::max(reach.box[0], box[0]);
  reach.box[1] = std::max(reach.box[1], box[1]);
  reach.box[2] = std::min(reach.box[2], box[2]);
  reach.box[3] = std::min(reach.box[3], box[3]);
  return true;
}

void DrawList::HideUnder(const int cover[4]) {
  // The last one open is the cover itself. Only the newest are looked at, so
  // that a frame of very many primitives costs no more per cover; the older
  // ones stay drawn.
  const size_t earlier = open_.size() - 1;
  size_t kept = earlier > kOpenLimit ? earlier - kOpenLimit : 0;
  for (size_t i = kept; i < earlier; ++i) {
    Reach& reach = open_[i];
    if (reach.known && !reach.measured) reach.known = Measure(reach);
    // A box with nothing left in it draws nothing, and is hidden as well.
    const bool inside = reach.known && (reach.box[0] >= reach.box[2] || reach.box[1] >= reach.box[3] ||
                                        (reach.box[0] >= cover[0] && reach.box[1] >= cover[1] &&
                                         reach.box[2] <= cover[2] && reach.box[3] <= cover[3]));
    if (inside) {
      hidden_[reach.item] = true;
      ++hiddenCount_;
    } else {
      const bool apart = reach.known && (reach.box[2] <= cover[0] || reach.box[0] >= cover[2] ||
                                         reach.box[3] <= cover[1] || reach.box[1] >= cover[3]);
      // The cover writes over whatever lies under it, drawn between or not.
      if (!apart && splitRims_) CutOut(reach, cover);
      open_[kept++] = reach;
    }
  }
  open_[kept++] = open_[earlier];
  open_.resize(kept);
}

void DrawList::CutOut(Reach& reach, const int cover[4]) {
  if (!reach.plain || !reach.known) return;
  Cut cut;
  cut.item = reach.item;
  std::copy(reach.box, reach.box + 4, cut.reach);
  cut.box[0] = std::max(cover[0], reach.box[0]);
  cut.box[1] = std::max(cover[1], reach.box[1]);
  cut.box[2] = std::min(cover[2], reach.box[2]);
  cut.box[3] = std::min(cover[3], reach.box[3]);
  if (cut.box[0] >= cut.box[2] || cut.box[1] >= cut.box[3]) return;
  std::copy(cut.box, cut.box + 4, cut.run);
  if (reach.cut < 0) {
    reach.cut = static_cast<int32_t>(cuts_.size());
    cuts_.push_back(cut);
    return;
  }
  // A cover that continues the last ones makes one box with them; the
  // largest box wins, and the rectangle is drawn whole under the others.
  Cut& known = cuts_[static_cast<size_t>(reach.cut)];
  if (Continues(known.run, cut.box)) {
    known.run[0] = std::min(known.run[0], cut.box[0]);
    known.run[1] = std::min(known.run[1], cut.box[1]);
    known.run[2] = std::max(known.run[2], cut.box[2]);
    known.run[3] = std::max(known.run[3], cut.box[3]);
  } else {
    std::copy(cut.box, cut.box + 4, known.run);
  }
  if (Area(known.box) < Area(known.run)) std::copy(known.run, known.run + 4, known.box);
}

size_t DrawList::DropHidden() {
  const size_t dropped = hiddenCount_;
  hiding_ = false;
  flatten_ = false;
  open_.clear();
  hiddenCount_ = 0;
  rimmed_ = 0;
  std::vector<bool> hidden;
  hidden.swap(hidden_);
  // Indices that reach another primitive's vertices cannot be moved apart.
  if ((dropped == 0 && cuts_.empty()) || !selfContained_) {
    cuts_.clear();
    return 0;
  }
  // In place: the items' streams follow one another in order, and what is
  // kept only moves towards the front. A rim is longer than its rectangle:
  // the streams are then read from a copy.
  const UIVertex* fromVertices = vertices.data();
  const uint32_t* fromIndices = indices.data();
  if (!cuts_.empty()) {
    std::sort(cuts_.begin(), cuts_.end(), [](const Cut& x, const Cut& y) { return x.item < y.item; });
    spareVertices_.assign(vertices.begin(), vertices.end());
    spareIndices_.assign(indices.begin(), indices.end());
    fromVertices = spareVertices_.data();
    fromIndices = spareIndices_.data();
    vertices.resize(vertices.size() + 12 * cuts_.size());
    indices.resize(indices.size() + 18 * cuts_.size());
  }
  const bool copied = fromVertices != vertices.data();
  size_t nextCut = 0;
  const std::vector<DrawCommand> oldCommands = commands;
  commands.clear();
  uint32_t vertexEnd = 0;
  uint32_t indexEnd = 0;
  size_t itemEnd = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    DrawItem item = items[i];
    const DrawCommand& command = oldCommands[item.command];
    if (command.kind == DrawCommand::Kind::Run) {
      if (hidden[i]) continue;
      while (nextCut < cuts_.size() && cuts_[nextCut].item < i) ++nextCut;
      if (nextCut < cuts_.size() && cuts_[nextCut].item == i && Area(cuts_[nextCut].box) >= kLeastCut) {
        const Cut& cut = cuts_[nextCut];
        const int quads = RimQuads(&fromVertices[item.firstVertex], cut.box, cut.reach, hideWidth_, hideHeight_,
                                   &vertices[vertexEnd]);
        static constexpr uint32_t kBox[6] = {0, 1, 2, 0, 2, 3};
        for (int q = 0; q < quads; ++q)
          for (int k = 0; k < 6; ++k) indices[indexEnd + 6 * q + k] = vertexEnd + 4 * q + kBox[k];
        item.vertexCount = 4 * static_cast<uint32_t>(quads);
        item.indexCount = 6 * static_cast<uint32_t>(quads);
        ++rimmed_;
      } else {
        if (copied || item.firstVertex != vertexEnd)
          std::memmove(&vertices[vertexEnd], &fromVertices[item.firstVertex], item.vertexCount * sizeof(UIVertex));
        if (copied || item.firstVertex != vertexEnd || item.firstIndex != indexEnd)
          for (uint32_t k = 0; k < item.indexCount; ++k)
            indices[indexEnd + k] = fromIndices[item.firstIndex + k] - item.firstVertex + vertexEnd;
      }
      item.firstVertex = vertexEnd;
      item.firstIndex = indexEnd;
      vertexEnd += item.vertexCount;
      indexEnd += item.indexCount;
      Extend(command.state, item.firstIndex, item.indexCount, 1);
    } else {
      commands.push_back(command);
    }
    item.command = static_cast<uint32_t>(commands.size() - 1);
    items[itemEnd++] = item;
  }
  vertices.resize(vertexEnd);
  indices.resize(indexEnd);
  items.resize(itemEnd);
  cuts_.clear();
  return dropped;
}

bool DrawList::operator==(const DrawList& other) const {
  if (commands != other.commands || indices != other.indices || !SameVertices(vertices, other.vertices)) return false;
  if (customs.size() != other.customs.size()) return false;
  for (size_t i = 0; i < customs.size(); ++i)
    if (customs[i].key != other.customs[i].key) return false;
  return true;
}

int DrawList::DrawCalls() const {
  int calls = 0;
  for (const DrawCommand& command : commands)
    if (command.kind == DrawCommand::Kind::Run) ++calls;
  return calls;
}

void DrawList::Record(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex, uint32_t indexCount) {
  DrawItem item;
  item.command = static_cast<uint32_t>(commands.size() - 1);
  item.firstVertex = firstVertex;
  item.vertexCount = vertexCount;
  item.firstIndex = firstIndex;
  item.indexCount = indexCount;
  items.push_back(item);
  if (hiding_) hidden_.push_back(false);
}

bool DrawList::SameItem(const DrawItem& mine, const DrawList& other, const DrawItem& theirs) const {
  const DrawCommand& a = commands[mine.command];
  const DrawCommand& b = other.commands[theirs.command];
  if (a.kind != b.kind || mine.vertexCount != theirs.vertexCount || mine.indexCount != theirs.indexCount) return false;
  switch (a.kind) {
    case DrawCommand::Kind::Run:
      if (a.state != b.state) return false;
      break;
    case DrawCommand::Kind::ScissorOn:
      if (std::memcmp(a.box, b.box, sizeof(a.box)) != 0) return false;
      break;
    case DrawCommand::Kind::Custom:
      if (customs[a.custom].key != other.customs[b.custom].key) return false;
      break;
    case DrawCommand::Kind::StencilClip:
      if (std::memcmp(a.rect, b.rect, sizeof(a.rect)) != 0) return false;
      break;
    case DrawCommand::Kind::StencilOn:
    case DrawCommand::Kind::StencilOff:
    case DrawCommand::Kind::ScissorOff: break;
  }
  if (mine.vertexCount > 0 && std::memcmp(&vertices[mine.firstVertex], &other.vertices[theirs.firstVertex],
                                          mine.vertexCount * sizeof(UIVertex)) != 0)
    return false;
  for (uint32_t k = 0; k < mine.indexCount; ++k)
    if (indices[mine.firstIndex + k] - mine.firstVertex != other.indices[theirs.firstIndex + k] - theirs.firstVertex)
      return false;
  return true;
}

bool DrawList::Extent(const DrawItem& item, float& left, float& bottom, float& right, float& top) const {
  for (uint32_t v = 0; v < item.vertexCount; ++v) {
    const UIVertex& vertex = vertices[item.firstVertex + v];
    if (!std::isfinite(vertex.x) || !std::isfinite(vertex.y)) return false;
    left = std::min(left, vertex.x);
    right = std::max(right, vertex.x);
    bottom = std::min(bottom, vertex.y);
    top = std::max(top, vertex.y);
  }
  return true;
}

bool DrawList::CullTo(const int box[4], int width, int height, CulledIndices& out) const {
  if (!selfContained_) return false;
  out.indices.clear();
  out.first.assign(commands.size(), 0);
  out.count.assign(commands.size(), 0);
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The box in NDC.
  const double boxLeft = 2.0 * box[0] / width - 1.0;
  const double boxRight = 2.0 * (box[0] + box[2]) / width - 1.0;
  const double boxBottom = 2.0 * box[1] / height - 1.0;
  const double boxTop = 2.0 * (box[1] + box[3]) / height - 1.0;
  // A run that may reach the box is kept whole, not cut down to the
  // primitives that reach it: a software rasteriser (llvmpipe) chooses how
  // it shades a draw (rectangles on an 8-bit path, or in floating point) by
  // all of the draw's triangles, so a draw cut down would blend the box's
  // pixels up to a level apart from a whole frame's.
  std::vector<bool> reaches(commands.size(), false);
  for (const DrawItem& item : items) {
    if (item.indexCount == 0 || reaches[item.command]) continue;
    const DrawCommand& command = commands[item.command];
    if (command.kind != DrawCommand::Kind::Run) continue;
    float left = INFINITY;
    float right = -INFINITY;
    float bottom = INFINITY;
    float top = -INFINITY;
    const bool finite = Extent(item, left, bottom, right, top);
    // The same reach as the changed box's: a wide line's width and two
    // pixels more, in NDC.
    const bool lines =
        command.state.mode == GL_LINES || command.state.mode == GL_LINE_STRIP || command.state.mode == GL_LINE_LOOP;
    const double pad = 2.0 + (lines ? std::ceil(static_cast<double>(command.state.lineWidth)) : 0.0);
    const double padX = 2.0 * pad / width;
    const double padY = 2.0 * pad / height;
    const bool outside = finite && (right + padX < boxLeft || left - padX > boxRight || top + padY < boxBottom ||
                                    bottom - padY > boxTop);
    if (!outside) reaches[item.command] = true;
  }
  for (size_t c = 0; c < commands.size(); ++c) {
    if (!reaches[c]) continue;
    const DrawCommand& command = commands[c];
    out.first[c] = static_cast<uint32_t>(out.indices.size());
    out.indices.insert(out.indices.end(), indices.begin() + command.firstIndex,
                       indices.begin() + command.firstIndex + command.indexCount);
    out.count[c] = command.indexCount;
  }
  return true;
}

bool DrawList::CoverItems(size_t from, size_t to, StretchReach& reach) const {
  for (size_t i = from; i < to; ++i) {
    const DrawItem& item = Collected(i);
    const DrawCommand& command = commands[item.command];
    if (command.kind != DrawCommand::Kind::Run) return false;
    if (command.state.mode == GL_LINES || command.state.mode == GL_LINE_STRIP || command.state.mode == GL_LINE_LOOP)
      reach.margin = std::max(reach.margin, command.state.lineWidth);
    if (!Extent(item, reach.left, reach.bottom, reach.right, reach.top)) return false;
  }
  return true;
}

bool DrawList::StretchBox(const DrawList& previous, size_t i0, size_t i1, size_t j0, size_t j1, int width, int height,
                          PixelBoxes& boxes) const {
  StretchReach reach;
  if (!CoverItems(i0, i1, reach) || !previous.CoverItems(j0, j1, reach)) return false;
  // Items without vertices change nothing.
  if (!(reach.left <= reach.right && reach.bottom <= reach.top)) return true;
  // Window pixels, widened by a wide line's half width and two pixels for
  // smoothed edges and the rasteriser's rounding.
  const double pad = 2.0 + std::ceil(static_cast<double>(reach.margin));
  const double x0 = std::floor((reach.left + 1.0) * 0.5 * width - pad);
  const double x1 = std::ceil((reach.right + 1.0) * 0.5 * width + pad);
  const double y0 = std::floor((reach.bottom + 1.0) * 0.5 * height - pad);
  const double y1 = std::ceil((reach.top + 1.0) * 0.5 * height + pad);
  const int l = static_cast<int>(std::clamp(x0, 0.0, static_cast<double>(width)));
  const int r = static_cast<int>(std::clamp(x1, 0.0, static_cast<double>(width)));
  const int b = static_cast<int>(std::clamp(y0, 0.0, static_cast<double>(height)));
  const int t = static_cast<int>(std::clamp(y1, 0.0, static_cast<double>(height)));
  if (r > l && t > b) boxes.push_back({l, b, r - l, t - b});
  return true;
}

bool DrawList::NearestEqualPair(const DrawList& previous, size_t i, size_t j, size_t mineEnd, size_t theirsEnd,
                                size_t& skipMine, size_t& skipTheirs) const {
  constexpr size_t kMostSkipped = 64;
  for (size_t skipped = 1; skipped <= kMostSkipped; ++skipped)
    for (size_t a = 0; a <= skipped; ++a) {
      const size_t b = skipped - a;
      if (i + a < mineEnd && j + b < theirsEnd && SameItem(Collected(i + a), previous, previous.Collected(j + b))) {
        skipMine = a;
        skipTheirs = b;
        return true;
      }
    }
  return false;
}

bool DrawList::ChangedBoxes(const DrawList& previous, int width, int height, PixelBoxes& boxes, bool apart) const {
  // A caller's own drawing with the same key puts the same pixels and keeps
  // to the scissor box in force, so an unchanged one is drawn again inside
  // each box alone; one that changed may touch any pixel (the changed
  // stretches below hold only primitives).
  boxes.clear();
  if (!selfContained_ || !previous.selfContained_) return false;
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The two lists are matched item to item in the order they were collected,
  // equal items in the same order: between matched items lie the stretches
  // that changed, in either list. Outside those, both lists draw the same
  // primitives under the same state commands (which never differ), each
  // pair that overlaps in the order collected (a regrouped list moves a
  // primitive only past those that keep clear of it), so each stretch's
  // pixels are all that can differ.
  const size_t mine = items.size();
  const size_t theirs = previous.items.size();
  const auto same = [&](size_t i, size_t j) { return SameItem(Collected(i), previous, previous.Collected(j)); };
  // Equal items from the end first: the walk below then stops there.
  size_t tail = 0;
  while (tail < mine && tail < theirs && same(mine - 1 - tail, theirs - 1 - tail)) ++tail;
  const size_t mineEnd = mine - tail;
  const size_t theirsEnd = theirs - tail;
  // Forward, matched while equal; past a change, the nearest pair of equal
  // items starts the next match. A change too long to find the end of this
  // way, or too many changes, run to the unchanged tail as one stretch; so
  // does the first change unless changes are kept `apart`. A stretch whose
  // pixels cannot be told (a state command changed how everything after it
  // draws) leaves no box.
  constexpr size_t kMaxStretches = 64;
  size_t i = 0;
  size_t j = 0;
  size_t stretches = 0;
  while (i < mineEnd && j < theirsEnd) {
    if (same(i, j)) {
      ++i;
      ++j;
      continue;
    }
    size_t skipMine = mineEnd - i;
    size_t skipTheirs = theirsEnd - j;
    if (apart && stretches < kMaxStretches) NearestEqualPair(previous, i, j, mineEnd, theirsEnd, skipMine, skipTheirs);
    if (!StretchBox(previous, i, i + skipMine, j, j + skipTheirs, width, height, boxes)) {
      boxes.clear();
      return false;
    }
    ++stretches;
    i += skipMine;
    j += skipTheirs;
  }
  if ((i < mineEnd || j < theirsEnd) && !StretchBox(previous, i, mineEnd, j, theirsEnd, width, height, boxes)) {
    boxes.clear();
    return false;
  }
  if (boxes.empty()) return false;
  if (apart) changed_boxes::Join(boxes);
  return true;
}
