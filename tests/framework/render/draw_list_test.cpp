// The draw list without a GL: which states share a run, which state changes
// are kept, and when two frames count as the same picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/render/draw_list.h"

namespace {

const UIVertex kQuad[4] = {
    {-1, 1, 0, 0, 1, 0, 0, 1}, {1, 1, 1, 0, 1, 0, 0, 1}, {1, -1, 1, 1, 1, 0, 0, 1}, {-1, -1, 0, 1, 1, 0, 0, 1}};
const uint32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

void AddQuad(DrawList& list, const DrawState& state) { list.Add(state, kQuad, 4, kQuadIndices, 6); }

TEST(DrawListTest, OnlyWhatTheGLDrawsDifferentlySplitsARun) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  DrawState unblended = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  unblended.opaque = true;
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
      {"blending off after blending on", DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false), unblended, false},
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
  list.AddStencilClip(-1, 1, 1, -1);
  list.AddStencilClip(-1, 1, 1, -1);  // the same rectangle: it holds already
  AddQuad(list, plain);
  list.AddScissor(true, box);
  list.AddScissor(true, box);
  list.AddScissor(true, other);
  list.AddStencilClip(-1, 1, 1, -1);  // set under another scissor: cut otherwise, kept
  list.AddCustom(5, [] {});
  list.AddScissor(true, other);  // the custom drawing may have changed it
  list.AddStencilTest(true);
  list.AddStencilClip(-1, 1, 1, -1);
  using K = DrawCommand::Kind;
  std::vector<K> kinds;
  for (const DrawCommand& c : list.commands) kinds.push_back(c.kind);
  const std::vector<K> want = {K::StencilOn,   K::StencilClip, K::Run,       K::ScissorOn, K::ScissorOn,
                               K::StencilClip, K::Custom,      K::ScissorOn, K::StencilOn, K::StencilClip};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(list.DrawCalls(), 1) << "only the run draws";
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
  DrawList clipped = frame(-1, 1, 0);
  clipped.AddStencilClip(-0.5f, 0.5f, 0.5f, -0.5f);
  DrawList otherClip = frame(-1, 1, 0);
  otherClip.AddStencilClip(-0.5f, 0.5f, 0.5f, -0.25f);
  EXPECT_FALSE(clipped == otherClip) << "another clip rectangle";
  DrawList cleared = frame(-1, 1, 0);
  cleared.Clear();
  EXPECT_TRUE(cleared == DrawList());
}

// Drawn in a box only, a list keeps the runs that may reach the box (lines by
// their width), each whole, in their order: a draw cut down would be shaded
// otherwise by a software rasteriser than in a whole frame.
TEST(DrawListTest, CullingToABoxKeepsTheRunsThatMayReachItWhole) {
  // Quads of 10 x 10 pixels on a 100 x 100 window, at these left, bottom corners.
  auto quad = [](int left, int bottom) {
    std::vector<UIVertex> q(4);
    const float l = left / 50.0f - 1.0f, b = bottom / 50.0f - 1.0f, r = l + 0.2f, t = b + 0.2f;
    q[0].x = l, q[0].y = t, q[1].x = r, q[1].y = t, q[2].x = r, q[2].y = b, q[3].x = l, q[3].y = b;
    return q;
  };
  DrawList list;
  // Runs: the first quad; the second; the third and fourth together (one texture).
  const GLuint textures[] = {1, 2, 3, 3};
  const std::pair<int, int> corners[] = {{0, 0}, {45, 45}, {90, 90}, {56, 45}};
  for (size_t k = 0; k < 4; ++k) {
    const std::vector<UIVertex> q = quad(corners[k].first, corners[k].second);
    list.Add(DrawState::Effective(GL_TRIANGLES, textures[k], 1, 0, false), q.data(), 4, kQuadIndices, 6);
  }
  UIVertex line[2];
  line[0].x = -1.0f, line[0].y = 0.3f, line[1].x = -0.2f, line[1].y = 0.3f;  // y = 65 px, x 0..40
  const uint32_t lineIndices[2] = {0, 1};
  list.Add(DrawState::Effective(GL_LINES, 0, 6.0f, 0, false), line, 2, lineIndices, 2);
  list.AddStencilTest(true);
  list.AddStencilClip(-1.0f, 1.0f, -0.8f, 0.8f);
  list.AddStencilTest(false);
  ASSERT_EQ(list.commands[2].kind, DrawCommand::Kind::Run);
  ASSERT_EQ(list.commands[2].indexCount, 12u) << "the third and fourth quads are one run";

  struct Row {
    std::string what;
    int box[4];
    std::vector<int> quads;  // which quads are kept, in order
    bool line;
  } rows[] = {
      {"one quad inside", {44, 44, 8, 8}, {1}, false},
      {"within two pixels of a quad: its run whole", {67, 45, 5, 5}, {2, 3}, false},
      {"three pixels off every quad", {69, 69, 2, 2}, {}, false},
      {"a wide line's reach", {10, 70, 5, 5}, {}, true},
      {"the whole window", {0, 0, 100, 100}, {0, 1, 2, 3}, true},
  };
  // The run each quad is drawn in.
  const size_t runOf[] = {0, 1, 2, 2};
  for (const Row& row : rows) {
    CulledIndices culled;
    ASSERT_TRUE(list.CullTo(row.box, 100, 100, culled)) << row.what;
    ASSERT_EQ(culled.first.size(), list.commands.size());
    size_t kept = 0;
    for (size_t c = 0; c < 3; ++c) kept += culled.count[c];
    ASSERT_EQ(kept, 6 * row.quads.size()) << row.what;
    for (const int k : row.quads) {
      const size_t run = runOf[k];
      const size_t at = 6 * static_cast<size_t>(k) - list.commands[run].firstIndex;
      ASSERT_EQ(culled.count[run], list.commands[run].indexCount) << row.what;
      for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(culled.indices[culled.first[run] + at + i], list.indices[6 * static_cast<size_t>(k) + i]) << row.what;
    }
    EXPECT_EQ(culled.count[3], row.line ? 2u : 0u) << row.what;
  }
}

// A list that hid primitives under an opaque rectangle is, once they are
// taken out, the list of the others alone: the runs either side of what was
// taken out join, and every index still points into its own vertices.
TEST(DrawListTest, PrimitivesTakenOutUnderACoverLeaveTheListOfTheRest) {
  // Rectangles on a 100 x 100 window, two opposite corners in pixels.
  auto rect = [](float l, float b, float r, float t, float alpha) {
    std::vector<UIVertex> q(4);
    const float x0 = l / 50 - 1, y0 = t / 50 - 1, x1 = r / 50 - 1, y1 = b / 50 - 1;
    q[0].x = x0, q[0].y = y0, q[1].x = x1, q[1].y = y0, q[2].x = x1, q[2].y = y1, q[3].x = x0, q[3].y = y1;
    for (UIVertex& v : q) v.a = alpha;
    return q;
  };
  const DrawState blended = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  const DrawState textured = DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false);
  DrawState opaque = blended;
  opaque.opaque = true;
  const std::vector<UIVertex> outsideA = rect(0, 0, 10, 10, 0.5f);
  const std::vector<UIVertex> inside = rect(30, 30, 60, 60, 0.5f);
  const std::vector<UIVertex> insideToo = rect(40, 40, 50, 50, 0.5f);
  const std::vector<UIVertex> outsideB = rect(80, 80, 90, 90, 0.5f);
  const std::vector<UIVertex> cover = rect(20, 20, 70, 70, 1.0f);
  DrawList hiding;
  hiding.HideCovered(100, 100);
  hiding.AddStencilTest(true);
  hiding.Add(blended, outsideA.data(), 4, kQuadIndices, 6);
  hiding.Add(textured, inside.data(), 4, kQuadIndices, 6);
  hiding.Add(blended, insideToo.data(), 4, kQuadIndices, 6);
  hiding.Add(blended, outsideB.data(), 4, kQuadIndices, 6);
  hiding.Add(opaque, cover.data(), 4, kQuadIndices, 6);
  hiding.AddStencilTest(false);
  EXPECT_EQ(hiding.DrawCalls(), 4);
  EXPECT_EQ(hiding.DropHidden(), 2u);

  DrawList rest;
  rest.AddStencilTest(true);
  rest.Add(blended, outsideA.data(), 4, kQuadIndices, 6);
  rest.Add(blended, outsideB.data(), 4, kQuadIndices, 6);
  rest.Add(opaque, cover.data(), 4, kQuadIndices, 6);
  rest.AddStencilTest(false);
  EXPECT_TRUE(hiding == rest);
  EXPECT_EQ(hiding.items.size(), rest.items.size());
  EXPECT_EQ(hiding.DrawCalls(), 2) << "the runs either side of what was taken out join";
  // Nothing hides anything in a list that was not asked to.
  DrawList plain;
  plain.Add(blended, inside.data(), 4, kQuadIndices, 6);
  plain.Add(opaque, cover.data(), 4, kQuadIndices, 6);
  EXPECT_EQ(plain.DropHidden(), 0u);
  EXPECT_EQ(plain.items.size(), 2u);
}

}  // namespace

namespace regroup {

// On a 100 x 100 viewport, pixels to NDC.
float X(double px) { return static_cast<float>(px / 50.0 - 1.0); }

void Box(DrawList& list, const DrawState& state, double x0, double y0, double x1, double y1) {
  const UIVertex v[4] = {{X(x0), X(y0), 0, 0, 1, 1, 1, 1},
                         {X(x1), X(y0), 1, 0, 1, 1, 1, 1},
                         {X(x1), X(y1), 1, 1, 1, 1, 1, 1},
                         {X(x0), X(y1), 0, 1, 1, 1, 1, 1}};
  list.Add(state, v, 4, kQuadIndices, 6);
}

void Segment(DrawList& list, const DrawState& state, double x0, double y0, double x1, double y1) {
  const UIVertex v[2] = {{X(x0), X(y0), 0, 0, 1, 1, 1, 1}, {X(x1), X(y1), 0, 0, 1, 1, 1, 1}};
  const uint32_t two[2] = {0, 1};
  list.Add(state, v, 2, two, 2);
}

// Each run's kind ('F' fill, 'T' textured, 'L' line, 'S' anything else)
// and the x of its primitives' first vertices in pixels.
std::string Runs(const DrawList& list) {
  std::string out;
  for (size_t c = 0; c < list.commands.size(); ++c) {
    const DrawCommand& command = list.commands[c];
    if (command.kind != DrawCommand::Kind::Run) {
      out += "S ";
      continue;
    }
    out += command.state.mode == GL_LINES ? 'L' : command.state.texture ? 'T' : 'F';
    for (const DrawItem& item : list.items)
      if (item.command == c) {
        EXPECT_GE(item.firstIndex, command.firstIndex);
        EXPECT_LE(item.firstIndex + item.indexCount, command.firstIndex + command.indexCount);
        out += std::to_string(static_cast<int>(std::lround((list.vertices[item.firstVertex].x + 1.0) * 50.0)));
        out += ',';
      }
    out += ' ';
  }
  return out;
}

}  // namespace regroup

TEST(DrawListTest, PrimitivesJoinAnEarlierRunOfTheirStateOnlyPastWhatKeepsClearOfThem) {
  using regroup::Box;
  using regroup::Segment;
  const DrawState fill = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  const DrawState glyphs = DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false);
  const DrawState line = DrawState::Effective(GL_LINES, 0, 1, 0, false);
  const int box[4] = {0, 0, 50, 50};
  struct Row {
    std::string what;
    std::function<void(DrawList&)> draw;
    std::string runs;
  } rows[] = {
      {"three buttons side by side: body, outline, label each",
       [&](DrawList& l) {
         for (int x : {0, 30, 60}) {
           Box(l, fill, x, 10, x + 25, 20);
           Segment(l, line, x, 9.5, x + 25, 9.5);
           Box(l, glyphs, x + 5, 12, x + 20, 18);
         }
       },
       "F0,30,60, L0,30,60, T5,35,65, "},
      {"a label over the next body keeps that body after it",
       [&](DrawList& l) {
         Box(l, fill, 0, 0, 20, 20);
         Box(l, glyphs, 10, 5, 30, 15);
         Box(l, fill, 20, 0, 40, 20);
       },
       "F0, T10, F20, "},
      {"edge to edge bodies share no pixel",
       [&](DrawList& l) {
         Box(l, fill, 0, 0, 20, 20);
         Box(l, glyphs, 0, 0, 20, 20);
         Box(l, fill, 20, 0, 40, 20);
       },
       "F0,20, T0, "},
      {"a line within a pixel of the next body keeps it after the line",
       [&](DrawList& l) {
         Box(l, fill, 0, 0, 20, 20);
         Segment(l, line, 0, 20.5, 40, 20.5);
         Box(l, fill, 0, 21, 20, 40);
       },
       "F0, L0, F0, "},
      {"a line two pixels and more away does not",
       [&](DrawList& l) {
         Box(l, fill, 0, 0, 20, 20);
         Segment(l, line, 0, 22.5, 40, 22.5);
         Box(l, fill, 0, 25, 20, 40);
       },
       "F0,0, L0, "},
      {"nothing moves across a scissor",
       [&](DrawList& l) {
         Box(l, fill, 0, 0, 20, 20);
         Box(l, glyphs, 0, 0, 20, 20);
         l.AddScissor(true, box);
         Box(l, fill, 50, 50, 60, 60);
       },
       "F0, T0, S F50, "},
      {"nothing moves past a primitive whose reach cannot be told",
       [&](DrawList& l) {
         Box(l, fill, 0, 0, 20, 20);
         Box(l, glyphs, 0, std::nan(""), 10, 10);
         Box(l, fill, 50, 50, 60, 60);
       },
       "F0, T0, F50, "},
  };
  for (const Row& row : rows) {
    DrawList list;
    row.draw(list);
    const int before = list.DrawCalls();
    const size_t saved = list.Regroup(100, 100);
    EXPECT_EQ(regroup::Runs(list), row.runs) << row.what;
    EXPECT_EQ(static_cast<int>(saved), before - list.DrawCalls()) << row.what;
    // Every index still points into its own primitive's vertices.
    for (const DrawItem& item : list.items)
      for (uint32_t k = 0; k < item.indexCount; ++k) {
        EXPECT_GE(list.indices[item.firstIndex + k], item.firstVertex) << row.what;
        EXPECT_LT(list.indices[item.firstIndex + k], item.firstVertex + item.vertexCount) << row.what;
      }
  }
}

// A label that changed its texture joins another run once regrouped, and an
// icon drawn last joins that run: the two lists' runs differ from the first
// label to the icon. What changed is still the label's own box, as the lists
// were collected.
// A table drawn row by row on a 1600 x 900 window: each row's band, its
// bottom pixel row as its rule and a label, rows edge to edge. Bands and
// rules are strips far wider than the grid's cells; however many rows, the
// table is one run of fills and one of labels.
TEST(DrawListTest, ATableOfManyWideRowsIsOneRunPerState) {
  const DrawState fill = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  const DrawState glyphs = DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false);
  constexpr int kWidth = 1600;
  constexpr int kHeight = 900;
  const auto rect = [&](DrawList& list, const DrawState& state, double x0, double y0, double x1, double y1) {
    const auto x = [](double px) { return static_cast<float>(2.0 * px / kWidth - 1.0); };
    const auto y = [](double px) { return static_cast<float>(2.0 * px / kHeight - 1.0); };
    const UIVertex v[4] = {{x(x0), y(y0), 0, 0, 1, 1, 1, 1},
                           {x(x1), y(y0), 1, 0, 1, 1, 1, 1},
                           {x(x1), y(y1), 1, 1, 1, 1, 1, 1},
                           {x(x0), y(y1), 0, 1, 1, 1, 1, 1}};
    list.Add(state, v, 4, kQuadIndices, 6);
  };
  for (const int rows : {1, 2, 20, 38}) {
    DrawList list;
    for (int row = 0; row < rows; ++row) {
      const double top = 880.0 - 23.0 * row;
      rect(list, fill, 20, top - 23, 1500, top);
      rect(list, fill, 20, top - 23, 1500, top - 22);
      rect(list, glyphs, 30, top - 18, 400, top - 4);
    }
    list.Regroup(kWidth, kHeight);
    EXPECT_EQ(list.DrawCalls(), 2) << rows << " rows";
  }
}

TEST(DrawListTest, TheChangedBoxOfRegroupedListsIsWhatChangedAsCollected) {
  using regroup::Box;
  using regroup::Segment;
  const DrawState fill = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  const DrawState line = DrawState::Effective(GL_LINES, 0, 1, 0, false);
  const auto controls = [&](GLuint firstLabel) {
    DrawList list;
    for (int x : {0, 30, 60}) {
      Box(list, fill, x, 10, x + 25, 20);
      Segment(list, line, x, 9.5, x + 25, 9.5);
      Box(list, DrawState::Effective(GL_TRIANGLES, x == 0 ? firstLabel : 7, 1, 0, false), x + 5, 12, x + 20, 18);
    }
    Box(list, DrawState::Effective(GL_TRIANGLES, 9, 1, 0, false), 88, 10, 98, 20);
    list.Regroup(100, 100);
    return list;
  };
  const DrawList before = controls(7);
  const DrawList after = controls(9);
  ASSERT_NE(regroup::Runs(before), regroup::Runs(after));
  PixelBoxes boxes;
  ASSERT_TRUE(after.ChangedBoxes(before, 100, 100, boxes));
  ASSERT_EQ(boxes.size(), 1u);
  const auto& box = boxes[0];
  // The first label (5..20 across, 12..18 up) and the changed box's margin.
  EXPECT_LE(box[0], 5);
  EXPECT_GE(box[0] + box[2], 20);
  EXPECT_LE(box[1], 12);
  EXPECT_GE(box[1] + box[3], 18);
  EXPECT_LE(box[0] + box[2], 25) << "the other controls are left out";
}

namespace page {

// A page of 100 controls, a body and a label each, on a 1000 x 1000 window.
constexpr int kSide = 1000;
float X(double px) { return static_cast<float>(px / (kSide / 2.0) - 1.0); }

void Box(DrawList& list, const DrawState& state, double x0, double y0, double x1, double y1, float shade) {
  const UIVertex v[4] = {{X(x0), X(y0), 0, 0, shade, 1, 1, 1},
                         {X(x1), X(y0), 1, 0, shade, 1, 1, 1},
                         {X(x1), X(y1), 1, 1, shade, 1, 1, 1},
                         {X(x0), X(y1), 0, 1, shade, 1, 1, 1}};
  list.Add(state, v, 4, kQuadIndices, 6);
}

struct Change {
  std::vector<int> lit;  // controls drawn in another shade (a hover, a figure)
  int marked = -1;       // a control with a mark drawn after it
  int removed = -1;      // a control no longer drawn
  int scissor = 0;       // the scissor box's bottom over the last row
};

DrawList Draw(const Change& change) {
  const DrawState fill = DrawState::Effective(GL_TRIANGLES, 0, 1, 0, false);
  const DrawState text = DrawState::Effective(GL_TRIANGLES, 7, 1, 0, false);
  DrawList list;
  for (int cell = 0; cell < 100; ++cell) {
    if (cell == 90) {
      const int box[4] = {0, 900 + change.scissor, kSide, 100};
      list.AddScissor(true, box);
    }
    if (cell == change.removed) continue;
    const double x = cell % 10 * 100 + 10;
    const double y = cell / 10 * 100 + 10;
    const bool lit = std::find(change.lit.begin(), change.lit.end(), cell) != change.lit.end();
    Box(list, fill, x, y, x + 80, y + 30, lit ? 0.5f : 1.0f);
    Box(list, text, x + 5, y + 5, x + 60, y + 25, 1.0f);
    if (cell == change.marked) Box(list, fill, x + 82, y, x + 90, y + 30, 1.0f);
  }
  return list;
}

}  // namespace page

// Changes far apart in one frame, such as a hovered button and a figure in a
// corner, each keep a box of their own; changes close together share one;
// whatever the lists added or took out between them.
TEST(DrawListTest, EachChangeFarFromTheOthersKeepsABoxOfItsOwn) {
  using page::Change;
  // Pixel rectangles (left, bottom, right, top) that a box must hold and
  // stay within a few pixels of.
  using Rect = std::array<int, 4>;
  // A control's body.
  const auto body = [](int cell) {
    const int x = cell % 10 * 100 + 10;
    const int y = cell / 10 * 100 + 10;
    return Rect{x, y, x + 80, y + 30};
  };
  struct Row {
    std::string what;
    Change change;
    bool apart;
    std::vector<Rect> boxes;  // none: the changes cannot be told from the geometry
  } rows[] = {
      {"one control lit", {{44}}, true, {body(44)}},
      {"two controls in opposite corners lit", {{0, 89}}, true, {body(0), body(89)}},
      {"a mark added after one control, another far away lit", {{88}, 1}, true, {Rect{192, 10, 200, 40}, body(88)}},
      {"a control taken out, another far away lit", {{77}, -1, 3}, true, {body(3), body(77)}},
      {"two neighbours lit", {{44, 45}}, true, {Rect{410, 410, 590, 440}}},
      {"two controls in opposite corners lit, not kept apart", {{0, 89}}, false, {Rect{10, 10, 990, 840}}},
      {"a state command changed, another control lit", {{0}, -1, -1, 10}, true, {}},
  };
  const DrawList before = page::Draw({});
  for (const Row& row : rows) {
    const DrawList after = page::Draw(row.change);
    PixelBoxes boxes;
    const bool told = after.ChangedBoxes(before, page::kSide, page::kSide, boxes, row.apart);
    ASSERT_EQ(told, !row.boxes.empty()) << row.what;
    ASSERT_EQ(boxes.size(), row.boxes.size()) << row.what;
    for (const Rect& want : row.boxes) {
      const bool held = std::any_of(boxes.begin(), boxes.end(), [&](const std::array<int, 4>& box) {
        constexpr int kPad = 4;
        return box[0] <= want[0] && box[1] <= want[1] && box[0] + box[2] >= want[2] && box[1] + box[3] >= want[3] &&
               box[0] >= want[0] - kPad && box[1] >= want[1] - kPad && box[0] + box[2] <= want[2] + kPad &&
               box[1] + box[3] <= want[3] + kPad;
      });
      EXPECT_TRUE(held) << row.what << ": no box around " << want[0] << "," << want[1] << " - " << want[2] << ","
                        << want[3];
    }
  }
}

// Boxes that overlap or lie close are joined while one box costs less than
// two; beyond the most a frame keeps, the closest are joined.
TEST(DrawListTest, ChangedBoxesJoinWhereOneBoxCostsLess) {
  struct Row {
    std::string what;
    PixelBoxes boxes;
    size_t left;
  } rows[] = {
      {"two far apart", {{0, 0, 50, 20}, {900, 900, 50, 20}}, 2},
      {"overlapping", {{0, 0, 50, 20}, {40, 10, 50, 20}}, 1},
      {"side by side", {{0, 0, 50, 20}, {50, 0, 50, 20}}, 1},
      {"a third joins what two made", {{0, 0, 100, 100}, {200, 0, 100, 100}, {100, 0, 100, 100}}, 1},
      {"empty ones are dropped", {{0, 0, 0, 20}, {900, 900, 50, 0}}, 0},
  };
  for (const Row& row : rows) {
    PixelBoxes boxes = row.boxes;
    changed_boxes::Join(boxes);
    EXPECT_EQ(boxes.size(), row.left) << row.what;
    EXPECT_LE(changed_boxes::Area(boxes), 1000 * 1000) << row.what;
  }
  PixelBoxes many;
  for (int i = 0; i < 20; ++i) many.push_back({i * 1000, i * 1000, 10, 10});
  changed_boxes::Join(many);
  EXPECT_EQ(many.size(), changed_boxes::kMaxBoxes);
}
