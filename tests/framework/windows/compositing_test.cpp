// Which windows the compositing pass draws: occlusion culling over stacks of
// windows, the exemptions, the draw order and the profile line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/render/rend.h"
#include "framework/render/window_compositing.h"
#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/log_lines.h"

namespace {

// The edges come in the order left, top, right, bottom with y growing upwards, so top is the
// larger of the two y values.
CompositeLayer Layer(int id, double l, double t, double r, double b, bool occludes, bool exempt = false) {
  CompositeLayer layer;
  layer.id = id;
  layer.screen = {l, t, r, b};
  layer.occludes = occludes;
  layer.exempt = exempt;
  return layer;
}

// The desktop's windows drawn through a renderer without GL: the draws are recorded.
struct Pass {
  // The hooks capture this, so a Pass must stay where it was built and must not outlive the Ostrel
  // it refers to.
  explicit Pass(Ostrel& o) : ostrel(o) {
    rend.hooks.compositeLayers = [this](std::vector<CompositeLayer>& l) { return ostrel.CollectCompositeLayers(l); };
    rend.hooks.culled = [this](const std::vector<int>& ids) { ostrel.ReportCulled(ids); };
    rend.hooks.drawLayer = [this](int id, double x, double y) {
      drawn.push_back(id);
      offsets.push_back({x, y});
    };
    // The -1 marks the point after the last window, where the snap preview belongs. It adds no
    // offset, but as it comes last, offsets[i] still belongs to drawn[i] for the windows.
    rend.hooks.afterLayers = [this] { drawn.push_back(-1); };
  }
  // Starts from empty records, so each result describes one pass, and returns a copy that a later
  // pass does not change.
  std::vector<int> Run() {
    drawn.clear();
    offsets.clear();
    rend.DrawWindows();
    return drawn;
  }
  Ostrel& ostrel;
  Rend rend;
  std::vector<int> drawn;
  std::vector<std::pair<double, double>> offsets;
};

}  // namespace

TEST(CompositingTest, UncoveredAreaCutsEachOverlapOut) {
  const ScreenRect r{0, 1, 1, 0};
  EXPECT_DOUBLE_EQ(UncoveredArea(r, {}), 1.0);
  EXPECT_DOUBLE_EQ(UncoveredArea(r, {{0.25, 0.75, 0.75, 0.25}}), 0.75) << "a hole in the middle";
  // The first occluder hides x up to 0.5 and the second hides x from 0.4 in the upper half. What
  // is left is 0.5 by 0.5, or 0.25; subtracting both areas without regard to their overlap would
  // give 0.2.
  EXPECT_DOUBLE_EQ(UncoveredArea(r, {{-1, 2, 0.5, -1}, {0.4, 2, 2, 0.5}}), 0.25) << "overlapping occluders";
  EXPECT_DOUBLE_EQ(UncoveredArea(r, {{-1, 2, 2, -1}, {0, 1, 1, 0}}), 0.0);
  EXPECT_DOUBLE_EQ(UncoveredArea(r, {{1, 1, 2, 0}}), 1.0) << "touching is no overlap";
}

// An ordinary window with half of it visible is drawn and one with a quarter visible is culled. An
// exempt window is still drawn with a quarter visible but culled with 7 %. In the last case an
// empty rect is culled itself and hides nothing behind it.
TEST(CompositingTest, CullingDecisionsFollowTheVisibleShare) {
  struct Case {
    const char* what;
    std::vector<CompositeLayer> stack;  // front to back
    std::vector<int> culled;
  } cases[] = {
      {"wholly covered", {Layer(1, 0, 1, 1, 0, true), Layer(2, 0.2, 0.8, 0.8, 0.2, true)}, {2}},
      {"half covered", {Layer(1, 0, 1, 0.5, 0, true), Layer(2, 0, 1, 1, 0, true)}, {}},
      {"75 % covered", {Layer(1, 0, 1, 0.75, 0, true), Layer(2, 0, 1, 1, 0, false)}, {2}},
      {"75 % covered, exempt", {Layer(1, 0, 1, 0.75, 0, true), Layer(2, 0, 1, 1, 0, false, true)}, {}},
      {"93 % covered, exempt", {Layer(1, 0, 1, 0.93, 0, true), Layer(2, 0, 1, 1, 0, false, true)}, {2}},
      {"a see-through window covers nothing", {Layer(1, 0, 1, 1, 0, false), Layer(2, 0, 1, 1, 0, true)}, {}},
      {"a culled opaque window still hides",
       {Layer(1, 0, 1, 1, 0, true), Layer(2, 0, 1, 1, 0, true), Layer(3, 0, 1, 1, 0, false)},
       {2, 3}},
      {"zero width", {Layer(1, 0.5, 1, 0.5, 0, true), Layer(2, 0, 1, 1, 0, false)}, {1}},
  };
  for (Case& c : cases) EXPECT_EQ(CullCoveredLayers(c.stack), c.culled) << c.what;
}

TEST(CompositingTest, ThePassDrawsTheUncoveredWindowsBackToFrontThenTheSnapPreview) {
  test::TestDesktop d;
  GLWindow* bottom = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  GLWindow* hidden = d.AddWindow(2, -0.9, 0.9, 0.9, -0.9);
  GLWindow* top = d.AddWindow(3, -0.9, 0.9, 0.9, -0.9);
  // AddWindow puts each window at the front, so the order is now 3, 2, 1, 9. The pass has to skip
  // the id that finds no window.
  d.ostrel.zOrder.push_back(9);  // an id without a window
  hidden->visible = false;
  top->opaque = true;
  Pass pass(d.ostrel);
  EXPECT_EQ(pass.Run(), (std::vector<int>{3, -1}));
  // The invisible window is left out of the layers altogether, so it is not reported as culled.
  EXPECT_EQ(d.ostrel.Culling().Culled(), std::vector<int>{1});

  d.ostrel.SetOcclusionCulling(false);
  EXPECT_EQ(pass.Run(), (std::vector<int>{1, 3, -1}));
  EXPECT_TRUE(d.ostrel.Culling().Culled().empty());
  d.ostrel.SetOcclusionCulling(true);

  // 75 % covered: drawn only while focused or the pointer is over it as the
  // current window.
  top->x1 = -0.5, top->y1 = 0.5, top->x2 = 0.25, top->y2 = -0.5;
  top->borderWidth = bottom->borderWidth = 0.5;
  EXPECT_EQ(pass.Run(), (std::vector<int>{3, -1}));
  bottom->focused = true;
  EXPECT_EQ(pass.Run(), (std::vector<int>{1, 3, -1}));
  bottom->focused = false;
  // The point lies in the uncovered strip between 0.25 and 0.5. The focus was taken away first, so
  // the pointer alone must earn the exemption.
  d.ostrel.EventMouseOver(1, 0.4, 0.0);
  EXPECT_EQ(pass.Run(), (std::vector<int>{1, 3, -1}));
}

TEST(CompositingTest, AWindowBeingMovedCoversAndIsDrawnAtItsMovedPlace) {
  test::TestDesktop d;
  d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  GLWindow* front = d.AddWindow(2, -0.6, 0.6, 0.6, -0.6);
  front->opaque = true;
  Pass pass(d.ostrel);
  EXPECT_EQ(pass.Run(), (std::vector<int>{2, -1})) << "the window behind is covered";

  // A title-bar drag moves the front window off the one behind it.
  double x, y;
  test::TitlePoint(front, x, y);
  d.MoveTo(x, y);
  d.Button(0, true);
  // The front window spans -0.6 to 0.6, so a move by 1.2 puts its left edge at 0.6, clear of the
  // other window's right edge at 0.5.
  d.MoveTo(x + 1.2, y);
  ASSERT_TRUE(front->beingMoved);
  EXPECT_EQ(front->x1, -0.6) << "the rect moves only on release";
  EXPECT_EQ(pass.Run(), (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(pass.offsets[0], (std::pair<double, double>{0.0, 0.0}));
  // MoveTo rounds to whole pixels, and one pixel is 2.0 / 1600 in NDC, so the offset may differ by
  // that much.
  EXPECT_NEAR(pass.offsets[1].first, 1.2, 2.0 / 1600);
  EXPECT_EQ(pass.offsets[1].second, 0.0);
  d.Button(0, false);
}

TEST(CompositingTest, TheCullingLogNamesTheCulledIdsWhenTheyChange) {
  test::TestDesktop d;
  d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  d.AddWindow(2, -0.9, 0.9, 0.9, -0.9)->opaque = true;
  d.ostrel.SetCullingLog(true);
  Pass pass(d.ostrel);
  test::LogLines log;
  // Two passes with the same result must give a single line; the line for "none" comes when the
  // front window stops covering.
  pass.Run();
  pass.Run();
  d.ostrel.FindWindow(2)->opaque = false;
  d.ostrel.FindWindow(2)->backgroundColor->a = 0.5f;  // the default background alone would cover
  pass.Run();
  std::vector<std::string> lines;
  for (const std::string& m : log.Messages())
    if (m.rfind("Ostrel occlusion culling:", 0) == 0) lines.push_back(m.substr(0, m.find('\n')));
  EXPECT_EQ(lines, (std::vector<std::string>{"Ostrel occlusion culling: 1", "Ostrel occlusion culling: none"}));
}

TEST(CompositingTest, TheProfileLineListsTheSlowestWindowsEveryTwoSeconds) {
  Rend rend;
  // The numbers are total milliseconds, longest draw and number of draws. Window 4 averages 6 / 2
  // = 3 and window 7 averages 12 / 3 = 4, which add up to the 7 ms in the line, with the slower
  // window first.
  rend.layerProfile[4] = {6.0, 3.5, 2, "four"};
  rend.layerProfile[7] = {12.0, 4.0, 3, "seven"};
  // A call that comes too early must leave the entries in place, since the next call reports them.
  EXPECT_EQ(rend.TakeProfileLine(1999, 2), "") << "not two seconds yet";
  EXPECT_EQ(rend.TakeProfileLine(2000, 2),
            "Window render profile avg=7ms culled=2 top: #7 'seven' avg=4 max=4 #4 'four' avg=3 max=3.5");
  EXPECT_TRUE(rend.layerProfile.empty());
  rend.layerProfile[1] = {6.0, 3.0, 2, "alone"};
  EXPECT_EQ(rend.TakeProfileLine(4000, 0), "") << "3 ms in all is below the threshold";
  EXPECT_TRUE(rend.layerProfile.empty()) << "emptied whether or not it was logged";
}
