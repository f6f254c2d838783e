#include "framework/render/draw_list.h"

#include <cstring>
#include <utility>

namespace {

bool SameVertices(const std::vector<UIVertex>& a, const std::vector<UIVertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(UIVertex)) == 0);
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

bool DrawState::operator==(const DrawState& other) const {
  return mode == other.mode && texture == other.texture && additive == other.additive &&
         std::memcmp(&lineWidth, &other.lineWidth, sizeof(float)) == 0 &&
         std::memcmp(&blurSigma, &other.blurSigma, sizeof(float)) == 0;
}

bool DrawCommand::operator==(const DrawCommand& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Run:
      return state == other.state && firstIndex == other.firstIndex && indexCount == other.indexCount;
    case Kind::StencilClip:
      return firstIndex == other.firstIndex;
    case Kind::ScissorOn:
      return std::memcmp(box, other.box, sizeof(box)) == 0;
    case Kind::Custom:
      return custom == other.custom;
    case Kind::StencilOn:
    case Kind::StencilOff:
    case Kind::ScissorOff:
      return true;
  }
  return false;
}

void DrawList::Add(const DrawState& state, const UIVertex* vertices_, int vertexCount, const uint32_t* indices_,
                   int indexCount) {
  if (!vertices_ || !indices_ || vertexCount <= 0 || indexCount <= 0) return;
  const auto base = static_cast<uint32_t>(vertices.size());
  const auto first = static_cast<uint32_t>(indices.size());
  vertices.insert(vertices.end(), vertices_, vertices_ + vertexCount);
  indices.resize(indices.size() + static_cast<size_t>(indexCount));
  uint32_t* out = indices.data() + first;
  for (int i = 0; i < indexCount; ++i) out[i] = base + indices_[i];
  Extend(state, first, static_cast<uint32_t>(indexCount), 1);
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

void DrawList::AddStencilClip(const UIVertex rect[4]) {
  // The same rectangle written again under the same scissor leaves the
  // stencil buffer as it is.
  if (lastClip_ >= 0) {
    const DrawCommand& clip = commands[static_cast<size_t>(lastClip_)];
    if (std::memcmp(&vertices[indices[clip.firstIndex]], rect, 4 * sizeof(UIVertex)) == 0) return;
  }
  static constexpr uint32_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  const auto base = static_cast<uint32_t>(vertices.size());
  DrawCommand clip;
  clip.kind = DrawCommand::Kind::StencilClip;
  clip.firstIndex = static_cast<uint32_t>(indices.size());
  clip.indexCount = 6;
  clip.primitives = 1;
  vertices.insert(vertices.end(), rect, rect + 4);
  for (uint32_t i : kQuad) indices.push_back(base + i);
  lastClip_ = static_cast<int64_t>(commands.size());
  commands.push_back(clip);
}

void DrawList::AddStencilTest(bool on) {
  if (stencilKnown_ && on == stencilOn_) return;
  stencilKnown_ = true;
  stencilOn_ = on;
  DrawCommand command;
  command.kind = on ? DrawCommand::Kind::StencilOn : DrawCommand::Kind::StencilOff;
  commands.push_back(command);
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
  // A clip written under another scissor covers other pixels.
  lastClip_ = -1;
}

void DrawList::AddCustom(uint64_t key, std::function<void()> draw) {
  DrawCommand command;
  command.kind = DrawCommand::Kind::Custom;
  command.custom = static_cast<uint32_t>(customs.size());
  customs.push_back({key, std::move(draw)});
  commands.push_back(command);
  lastClip_ = -1;
  stencilKnown_ = scissorKnown_ = false;
}

void DrawList::Clear() {
  vertices.clear();
  indices.clear();
  commands.clear();
  customs.clear();
  stencilKnown_ = scissorKnown_ = true;
  stencilOn_ = false;
  scissorOn_ = false;
  lastClip_ = -1;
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
    if (command.kind == DrawCommand::Kind::Run || command.kind == DrawCommand::Kind::StencilClip) ++calls;
  return calls;
}
