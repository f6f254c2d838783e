// The draw list without a GL: which states share a run, which state changes
// are kept, and when two frames count as the same picture.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/render/draw_list.h"

namespace {

const UIVertex kQuad[4] = {{-1, 1, 0, 0, 1, 0, 0, 1}, {1, 1, 1, 0, 1, 0, 0, 1}, {1, -1, 1, 1, 1, 0, 0, 1},
                           {-1, -1, 0, 1, 1, 0, 0, 1}};
const uint32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

void AddQuad(DrawList& list, const DrawState& state) { list.Add(state, kQuad, 4, kQuadIndices, 6); }

TEST(DrawListTest, OnlyWhatTheGLDrawsDifferentlySplitsARun) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    std::string what;
    DrawState first;
    DrawState second;
    bool oneRun;
  } rows[] = {
      {"two plain rectangles", DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false),
       DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false), true},
      {"a line width means nothing to triangles", DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false),
       DrawState::Effective(GL_TRIANGLES, 0, 5, 0, false), true},
      {"additive without a texture blends normally", DrawState::Effective(GL_TRIANGLES, 0, 1, 0, true),
       DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false), true},
      {"a sigma at the threshold does not blur", DrawState::Effective(GL_TRIANGLES, 7, 1, 0.0001f, false),
       DrawState::Effective(GL_TRIANGLES, 7, 1, 0.0f, false), true},
      {"a sigma without a texture does not blur", DrawState::Effective(GL_TRIANGLES, 0, 1, 2.0f, false),
       DrawState::Effective(GL_TRIANGLES, 0, 1, 0.0f, false), true},
      {"another texture", DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false),
       DrawState::Effective(GL_TRIANGLES, 8, 1, 0, false), false},
      {"lines after triangles", DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false),
       DrawState::Effective(GL_LINES, 0, 1, 0, false), false},
      {"lines of another width", DrawState::Effective(GL_LINES, 0, 1, 0, false),
       DrawState::Effective(GL_LINES, 0, 2, 0, false), false},
      {"a sigma just above the threshold blurs", DrawState::Effective(GL_TRIANGLES, 7, 1, 0.00011f, false),
       DrawState::Effective(GL_TRIANGLES, 7, 1, 0.0f, false), false},
      {"another sigma", DrawState::Effective(GL_TRIANGLES, 7, 1, 1.0f, false),
       DrawState::Effective(GL_TRIANGLES, 7, 1, 2.0f, false), false},
      {"a NaN sigma blurs, as in the shader", DrawState::Effective(GL_TRIANGLES, 7, 1, nan, false),
       DrawState::Effective(GL_TRIANGLES, 7, 1, 0.0f, false), false},
      {"additive with a texture", DrawState::Effective(GL_TRIANGLES, 7, 1, 0, true),
       DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false), false},
  };
  for (const Row& row : rows) {
    DrawList list;
    AddQuad(list, row.first);
    AddQuad(list, row.second);
    ASSERT_EQ(list.commands.size(), row.oneRun ? 1u : 2u) << row.what;
    EXPECT_EQ(list.indices.size(), 12u) << row.what;
    EXPECT_EQ(list.indices[6], 4u) << row.what << ": the second quad's indices count from its own vertices";
    EXPECT_EQ(list.commands.back().firstIndex + list.commands.back().indexCount, 12u) << row.what;
  }
}

TEST(DrawListTest, RepeatedStateChangesAreDroppedButACustomDrawingForgetsThem) {
  const int box[4] = {1, 2, 30, 40};
  const int other[4] = {1, 2, 30, 41};
  const DrawState plain;
  DrawList list;
  list.AddStencilTest(false);  // the test is off when a frame begins
  list.AddStencilTest(true);
  list.AddStencilTest(true);
  list.AddStencilClip(kQuad);
  list.AddStencilClip(kQuad);  // the same rectangle: the stencil already holds it
  AddQuad(list, plain);
  list.AddScissor(true, box);
  list.AddScissor(true, box);
  list.AddScissor(true, other);
  list.AddStencilClip(kQuad);  // written under another scissor: kept
  list.AddCustom(5, [] {});
  list.AddScissor(true, other);  // the custom drawing may have changed it
  list.AddStencilTest(true);
  list.AddStencilClip(kQuad);
  using K = DrawCommand::Kind;
  std::vector<K> kinds;
  for (const DrawCommand& c : list.commands) kinds.push_back(c.kind);
  const std::vector<K> want = {K::StencilOn, K::StencilClip, K::Run,        K::ScissorOn, K::ScissorOn,
                               K::StencilClip, K::Custom,    K::ScissorOn, K::StencilOn, K::StencilClip};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(list.DrawCalls(), 4);
}

TEST(DrawListTest, TwoFramesAreTheSamePictureOnlyWhenEverythingDrawnIsEqual) {
  auto frame = [](float x, uint64_t key, GLuint texture) {
    DrawList list;
    UIVertex quad[4] = {kQuad[0], kQuad[1], kQuad[2], kQuad[3]};
    quad[0].x = x;
    list.Add(DrawState::Effective(GL_TRIANGLES, texture, 1, 0, false), quad, 4, kQuadIndices, 6);
    list.AddCustom(key, [] {});
    return list;
  };
  const DrawList base = frame(-1, 1, 0);
  EXPECT_TRUE(base == frame(-1, 1, 0));
  EXPECT_FALSE(base == frame(-0.99f, 1, 0)) << "a vertex moved";
  EXPECT_FALSE(base == frame(-1, 2, 0)) << "a custom drawing's key changed";
  EXPECT_FALSE(base == frame(-1, 1, 3)) << "another texture";
  DrawList longer = frame(-1, 1, 0);
  AddQuad(longer, DrawState{});
  EXPECT_FALSE(base == longer) << "one more primitive";
  DrawList cleared = frame(-1, 1, 0);
  cleared.Clear();
  EXPECT_TRUE(cleared == DrawList());
}

}  // namespace
