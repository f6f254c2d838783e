// The debug-drawing module without a window: what gets queued, how long it
// lives, the filters, the clamps and the strokes of every shape.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/render/debug_draw.h"

namespace {

const GLColor kRed(1, 0, 0, 1);

// DebugDraw is reached through static calls, so the queues, filters, current group and category,
// default width and segment count are shared by the whole process rather than held by a fixture
// object. Resetting before a test gives it a known start, and resetting afterwards keeps a
// disabled module or group from reaching the next test. SetUp runs once per test, not once per
// table row, so a table whose rows need a fresh queue calls Reset in its own loop.
class DebugDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { DebugDraw::Reset(); }
  void TearDown() override { DebugDraw::Reset(); }
};

// One-frame and timed entries through a sequence of updates and frame ends.
struct LifetimeCase {
  std::string name;
  // Zero or less means one frame; a positive value is the time that Update steps use up.
  float duration;
  std::vector<float> updates;  // each followed by nothing else
  bool endFrame;               // one EndFrame after the updates
  // Expected size of both queues, lines and texts. Each row adds one entry to each, so this is 0
  // or 1.
  size_t survivors;
};

TEST_F(DebugDrawTest, LifetimeTable) {
  // A timed entry goes once its remaining time reaches zero, not only when it falls below. From
  // 1.0, two steps of 0.4 leave 0.2 and a third ends it, while two steps of 0.5 leave exactly 0,
  // which also ends it. One-frame entries ignore steps of any size and wait for EndFrame.
  const std::vector<LifetimeCase> cases = {
      {"zero duration is one-frame, updates leave it", 0.0f, {0.5f, 0.5f}, false, 1},
      {"zero duration goes at frame end", 0.0f, {}, true, 0},
      {"negative duration is one-frame", -2.0f, {5.0f}, true, 0},
      {"timed survives two steps of 0.4", 1.0f, {0.4f, 0.4f}, false, 1},
      {"timed goes on the third step", 1.0f, {0.4f, 0.4f, 0.4f}, false, 0},
      {"timed exactly used up goes", 1.0f, {0.5f, 0.5f}, false, 0},
      {"timed outlives frame ends", 1.0f, {0.1f}, true, 1},
      {"negative step changes nothing", 0.5f, {-3.0f, -3.0f}, false, 1},
  };
  for (const LifetimeCase& c : cases) {
    DebugDraw::Reset();
    DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, c.duration, false);
    DebugDraw::Text({0, 0, 0}, "label", &kRed, c.duration, false);
    // Steps run before the frame end, so the row with duration -2 shows that a step of 5 does not
    // matter to a one-frame entry; EndFrame is what removes it.
    for (float step : c.updates) DebugDraw::Update(step);
    if (c.endFrame) DebugDraw::EndFrame();
    EXPECT_EQ(DebugDraw::Lines().size(), c.survivors) << c.name;
    EXPECT_EQ(DebugDraw::Texts().size(), c.survivors) << c.name;
  }
}

TEST_F(DebugDrawTest, ExpiryKeepsTheOrderOfTheSurvivors) {
  // The x of the start point, 1 to 5, serves as a tag that tells which entries are left and in
  // what order.
  DebugDraw::Line({1, 0, 0}, {0, 0, 0}, &kRed, 0.5f, false);
  DebugDraw::Line({2, 0, 0}, {0, 0, 0}, &kRed, 2.0f, false);
  DebugDraw::Line({3, 0, 0}, {0, 0, 0}, &kRed, 0.0f, false);
  DebugDraw::Line({4, 0, 0}, {0, 0, 0}, &kRed, 0.7f, false);
  DebugDraw::Line({5, 0, 0}, {0, 0, 0}, &kRed, 3.0f, false);
  // The step ends only entry 1 (0.5 - 0.6 is below zero). Entry 4 keeps 0.7 - 0.6 = 0.1, and entry
  // 3 is one-frame, so four remain until EndFrame takes entry 3.
  DebugDraw::Update(0.6f);
  ASSERT_EQ(DebugDraw::Lines().size(), 4u);
  DebugDraw::EndFrame();
  ASSERT_EQ(DebugDraw::Lines().size(), 3u);
  EXPECT_EQ(DebugDraw::Lines()[0].from.x, 2);
  EXPECT_EQ(DebugDraw::Lines()[1].from.x, 4);
  EXPECT_EQ(DebugDraw::Lines()[2].from.x, 5);
  // Compared with a tolerance because neither 0.7 nor 0.6 is exact as a float.
  EXPECT_NEAR(DebugDraw::Lines()[1].remaining, 0.1f, 1e-6);
}

TEST_F(DebugDrawTest, DisablingEmptiesAndStopsEverything) {
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 1.0f, false);
  DebugDraw::Text({0, 0, 0}, "t", &kRed, 1.0f, false);
  // Switching off drops what is already queued as well as refusing new entries, so after switching
  // on again the count is 1: only the line added last.
  DebugDraw::SetEnabled(false);
  EXPECT_TRUE(DebugDraw::Lines().empty());
  EXPECT_TRUE(DebugDraw::Texts().empty());
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 1.0f, false);
  EXPECT_TRUE(DebugDraw::Lines().empty());
  DebugDraw::SetEnabled(true);
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 1.0f, false);
  EXPECT_EQ(DebugDraw::Lines().size(), 1u);
}

// What each group and category setting lets in: name of the case, the set-up,
// the group and category an entry is added under, whether it is kept.
struct FilterCase {
  std::string name;
  // Runs after Reset and before the entry is added, because the filters are applied when an entry
  // is added.
  std::function<void()> setUp;
  std::string group;  // "" = the current (default) group
  // A set of bits: an entry passes if at least one of its bits is enabled. With 4 masked, 4 | 8
  // still passes through 8, while 0 has no bit that could match.
  int category;
  bool kept;
};

TEST_F(DebugDrawTest, GroupAndCategoryFilterTable) {
  const std::vector<FilterCase> cases = {
      {"default group, default category", [] {}, "", 1, true},
      {"empty name disables the default group", [] { DebugDraw::SetGroupEnabled("", false); }, "", 1, false},
      {"other group unaffected by the default's switch", [] { DebugDraw::SetGroupEnabled("default", false); }, "units",
       1, true},
      {"disabled named group", [] { DebugDraw::SetGroupEnabled("units", false); }, "units", 1, false},
      {"re-enabled group lets in again",
       [] {
         DebugDraw::SetGroupEnabled("units", false);
         DebugDraw::SetGroupEnabled("units", true);
       },
       "units", 1, true},
      {"masked category", [] { DebugDraw::SetCategoryEnabled(4, false); }, "", 4, false},
      {"one of two bits still on", [] { DebugDraw::SetCategoryEnabled(4, false); }, "", 4 | 8, true},
      {"category zero never passes", [] {}, "", 0, false},
  };
  for (const FilterCase& c : cases) {
    DebugDraw::Reset();
    c.setUp();
    // Lives until the end of the iteration, so the previous group is back before the next row
    // resets the module.
    DebugDraw::ScopedGroup group(c.group);
    DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 0.0f, false, c.category);
    DebugDraw::Text({0, 0, 0}, "x", &kRed, 0.0f, false, c.category);
    EXPECT_EQ(DebugDraw::Lines().size(), c.kept ? 1u : 0u) << c.name;
    EXPECT_EQ(DebugDraw::Texts().size(), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      // Entries store the resolved name: an empty group name is recorded as "default".
      EXPECT_EQ(DebugDraw::Lines()[0].group, c.group.empty() ? "default" : c.group) << c.name;
      EXPECT_EQ(DebugDraw::Lines()[0].category, c.category) << c.name;
    }
  }
}

TEST_F(DebugDrawTest, ReEnablingAGroupDoesNotBringBackWhatItDropped) {
  DebugDraw::SetGroupEnabled("", false);
  // The five-second duration rules out expiry as the reason for the empty queue: the line was
  // refused when it was added.
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 5.0f, false);
  DebugDraw::SetGroupEnabled("", true);
  EXPECT_TRUE(DebugDraw::Lines().empty());
  // Set through the empty name and read through "default", which shows that both mean the same
  // group.
  EXPECT_TRUE(DebugDraw::IsGroupEnabled("default"));
}

TEST_F(DebugDrawTest, ScopesRestoreGroupAndCategory) {
  {
    DebugDraw::ScopedGroup outer("paths");
    DebugDraw::ScopedCategory category(2);
    {
      // An empty name switches to the default group; it does not keep the enclosing "paths".
      DebugDraw::ScopedGroup inner("");
      EXPECT_EQ(DebugDraw::GetCurrentGroup(), "default");
    }
    EXPECT_EQ(DebugDraw::GetCurrentGroup(), "paths");
    // No category is passed, so the line takes the current one from the scope.
    DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 0.0f, false);
    EXPECT_EQ(DebugDraw::Lines().back().category, 2);
    EXPECT_EQ(DebugDraw::Lines().back().group, "paths");
  }
  EXPECT_EQ(DebugDraw::GetCurrentGroup(), "default");
  EXPECT_EQ(DebugDraw::GetCurrentCategory(), 1);
}

TEST_F(DebugDrawTest, ClampsOfWidthsAndSegments) {
  // Pairs of given and stored value. Segment counts are held to 8..256 and widths to 1..12; values
  // inside the range are kept as they are.
  const std::vector<std::pair<int, int>> segments = {{3, 8}, {1000, 256}, {-5, 8}, {40, 40}};
  for (auto [given, stored] : segments) {
    DebugDraw::SetCircleSegments(given);
    EXPECT_EQ(DebugDraw::GetCircleSegments(), stored) << given;
  }
  const std::vector<std::pair<float, float>> widths = {{0.5f, 1.0f}, {20.0f, 12.0f}, {2.5f, 2.5f}};
  for (auto [given, stored] : widths) {
    DebugDraw::SetDefaultLineWidth(given);
    EXPECT_EQ(DebugDraw::GetDefaultLineWidth(), stored) << given;
  }
  // In this overload the width comes before the duration. The default width is 2.5 by now, so the
  // stored 12 and 1 can only come from clamping the given widths.
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 30.0f, 0.0f, false);
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 0.1f, 0.0f, false);
  EXPECT_EQ(DebugDraw::Lines()[0].width, 12.0f);
  EXPECT_EQ(DebugDraw::Lines()[1].width, 1.0f);
}

TEST_F(DebugDrawTest, StatsCountWhatIsQueued) {
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 1.0f, false);
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 2.0f, true);
  DebugDraw::Line({0, 0, 0}, {1, 0, 0}, &kRed, 0.0f, false);
  DebugDraw::Text({0, 0, 0}, "t", &kRed, 1.0f, false);
  DebugDraw::Text({0, 0, 0}, "", &kRed, 1.0f, false);
  // Naming a group here is enough to make it known, though nothing was ever added under it;
  // "default" became known through the lines.
  DebugDraw::SetGroupEnabled("hidden", false);
  const DebugDrawStats stats = DebugDraw::GetStats();
  EXPECT_EQ(stats.lines, 3u);
  EXPECT_EQ(stats.texts, 1u);
  EXPECT_EQ(stats.oneFrameLines, 1u);
  EXPECT_EQ(stats.oneFrameTexts, 0u);
  EXPECT_EQ(stats.timedLines, 2u);
  EXPECT_EQ(stats.timedTexts, 1u);
  EXPECT_EQ(stats.knownGroups, 2u);  // "default" and "hidden"
  EXPECT_EQ(stats.disabledGroups, 1u);
}

TEST_F(DebugDrawTest, EmptyLabelAddsNothingAndRegistersNoGroup) {
  DebugDraw::ScopedGroup group("labels");
  DebugDraw::Text({0, 0, 0}, "", &kRed, 1.0f, false);
  EXPECT_TRUE(DebugDraw::Texts().empty());
  // Neither opening a scope nor adding an empty label registers a name, and "default" is not
  // counted either until it is used.
  EXPECT_EQ(DebugDraw::GetStats().knownGroups, 0u);
}

// How many strokes each shape adds, with 16 circle segments.
TEST_F(DebugDrawTest, StrokesPerShapeTable) {
  const int n = 16;
  const std::vector<std::pair<std::string, std::function<void()>>> shapes = {
      {"arrow",
       [] {
         DebugDraw::Arrow({0, 0, 0}, {1, 0, 0}, &kRed, 0.0f, false);
       }},
      {"cross",
       [] {
         DebugDraw::Cross({0, 0, 0}, 1.0, &kRed, 0.0f, false);
       }},
      {"box",
       [] {
         DebugDraw::Box({0, 0, 0}, {1, 1, 1}, &kRed, 0.0f, false);
       }},
      {"oriented box",
       [] {
         DebugDraw::OrientedBox({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, &kRed, 0.0f, false);
       }},
      {"circle",
       [] {
         DebugDraw::Circle({0, 0, 0}, 1.0, &kRed, 0.0f, false);
       }},
      {"circle of 9 segments",
       [] {
         // The explicit count of 9 takes precedence over the 16 set for the table.
         DebugDraw::Circle({0, 0, 0}, 1.0, &kRed, 9, 0.0f, false, 1);
       }},
      {"sphere",
       [] {
         DebugDraw::Sphere({0, 0, 0}, 1.0, &kRed, 0.0f, false);
       }},
      {"cylinder",
       [] {
         DebugDraw::Cylinder({0, 0, 0}, {0, 1, 0}, 1.0, &kRed, 0.0f, false);
       }},
      {"cone",
       [] {
         DebugDraw::Cone({0, 0, 0}, {0, 1, 0}, 1.0, &kRed, 0.0f, false);
       }},
      {"capsule",
       [] {
         DebugDraw::Capsule({0, 0, 0}, {0, 1, 0}, 1.0, &kRed, 0.0f, false);
       }},
      {"polyline of one point",
       [] {
         DebugDraw::Polyline({{0, 0, 0}}, &kRed, 0.0f, false);
       }},
      {"polyline of four points",
       [] {
         DebugDraw::Polyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, &kRed, 0.0f, false);
       }},
      {"triangle",
       [] {
         DebugDraw::Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, &kRed, 0.0f, false);
       }},
  };
  // Matched to the shapes by position, so a new shape needs its count at the same index. With n =
  // 16 a sphere is three circles, 48 strokes, and a capsule is 32 + 8 + 96 = 136. A polyline stays
  // open, so four points give 3 strokes and a single point none.
  const std::vector<size_t> strokes = {5, 3, 12, 12, n, 9, 3 * n, 2 * n + 8, n + 8, 2 * n + 8 + 6 * n, 0, 3, 3};
  for (size_t i = 0; i < shapes.size(); ++i) {
    DebugDraw::Reset();
    // Set after Reset, so that the counts hold whatever segment count Reset leaves.
    DebugDraw::SetCircleSegments(n);
    shapes[i].second();
    EXPECT_EQ(DebugDraw::Lines().size(), strokes[i]) << shapes[i].first;
  }
}

double Distance(const Vec3D& a, const Vec3D& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

TEST_F(DebugDrawTest, CircleIsClosedAndOnItsRadius) {
  DebugDraw::SetCircleSegments(12);
  DebugDraw::Circle({1, 2, 3}, 2.0, &kRed, 0.0f, false);
  const auto& lines = DebugDraw::Lines();
  ASSERT_EQ(lines.size(), 12u);
  for (const DebugDrawLine& line : lines) {
    EXPECT_NEAR(Distance(line.from, {1, 2, 3}), 2.0, 1e-9);
    EXPECT_NEAR(line.from.y, 2.0, 1e-12) << "in the ground plane";
  }
  EXPECT_NEAR(Distance(lines.back().to, lines.front().from), 0.0, 1e-9);
  // The first point lies on the +x side of the centre: 1 + 2 = 3.
  EXPECT_NEAR(lines.front().from.x, 3.0, 1e-12);
}

TEST_F(DebugDrawTest, DegenerateArrowPointsAlongZWithTheShortestHead) {
  // Start and end coincide, so there is no direction to normalise and the arrow falls back to +z.
  // Stroke 0 is the shaft; strokes 1 to 4 are the head, ending at z = 0.85 and 0.0675 off the
  // axis.
  DebugDraw::Arrow({1, 1, 1}, {1, 1, 1}, &kRed, 0.0f, false);
  const auto& lines = DebugDraw::Lines();
  ASSERT_EQ(lines.size(), 5u);
  // The head strokes end 0.15 behind the tip along z, 0.45 * 0.15 to the side.
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_NEAR(lines[i].to.z, 1.0 - 0.15, 1e-12);
    EXPECT_NEAR(Distance(lines[i].to, {1, 1, 1 - 0.15}), 0.45 * 0.15, 1e-12);
  }
}

TEST_F(DebugDrawTest, DegenerateCylinderStandsOnTheYAxis) {
  // Eight segments make two rings of 8 strokes, queued ahead of the 8 sides, so the first 16 lines
  // are the ring strokes.
  DebugDraw::SetCircleSegments(8);
  DebugDraw::Cylinder({0, 0, 0}, {0, 0, 0}, 1.0, &kRed, 0.0f, false);
  // Its rings lie across (0, 1, 0): every ring point has y = 0.
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(DebugDraw::Lines()[i].from.y, 0.0, 1e-12);
}

TEST_F(DebugDrawTest, DemoQueuesItsSceneUnderItsOwnGroupAndRestoresTheCurrentOnes) {
  DebugDraw::SetCircleSegments(8);
  // A group and category that differ from the defaults, so that the checks after the demo can tell
  // restoring them from resetting them.
  DebugDraw::ScopedGroup group("mine");
  DebugDraw::ScopedCategory category(4);
  DebugDraw::DrawDemo({0, 0, 0}, 1.0, 2.0f);
  const size_t n = 8;
  // 3 axes, arrow 5, cross 3, two boxes 24, circle n, sphere 3n, cylinder
  // 2n + 8, cone n + 8, capsule 2n + 8 + 6n, polyline 3, triangle 3.
  EXPECT_EQ(DebugDraw::Lines().size(), 3 + 5 + 3 + 24 + n + 3 * n + 2 * n + 8 + n + 8 + 8 * n + 8 + 3 + 3);
  // An assert, because the checks below index the first text.
  ASSERT_EQ(DebugDraw::Texts().size(), 1u);
  EXPECT_EQ(DebugDraw::Texts()[0].text, "DebugDraw demo");
  EXPECT_FALSE(DebugDraw::Texts()[0].depthTested);
  EXPECT_EQ(DebugDraw::Texts()[0].options.alignment, 1);
  for (const DebugDrawLine& line : DebugDraw::Lines()) {
    EXPECT_EQ(line.group, "debugdraw.demo");
    EXPECT_TRUE(line.timed);
  }
  EXPECT_EQ(DebugDraw::Lines().front().width, 3.0f);
  EXPECT_EQ(DebugDraw::GetCurrentGroup(), "mine");
  EXPECT_EQ(DebugDraw::GetCurrentCategory(), 4);
  // The polyline and the triangle carry their own categories.
  DebugDraw::SetCategoryEnabled(8 | 16, false);
  // Clear empties the queue but leaves the category filter in place. The second count needs both:
  // the first scene's 185 strokes must be gone, and the new scene must lose 3 for the polyline and
  // 3 for the triangle, which leaves 179.
  DebugDraw::Clear();
  DebugDraw::DrawDemo({0, 0, 0}, 1.0, 2.0f);
  EXPECT_EQ(DebugDraw::Lines().size(), 3 + 5 + 3 + 24 + n + 3 * n + 2 * n + 8 + n + 8 + 8 * n + 8);
}

TEST_F(DebugDrawTest, IdleFrameCallsLeaveEverythingAlone) {
  // With nothing queued, a step and a frame end must be harmless and must not switch the module
  // off.
  DebugDraw::Update(0.016f);
  DebugDraw::EndFrame();
  EXPECT_EQ(DebugDraw::GetStats().lines, 0u);
  EXPECT_TRUE(DebugDraw::IsEnabled());
}

}  // namespace
