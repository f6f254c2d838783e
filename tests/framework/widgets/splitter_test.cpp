// The splitter: ratio limits, layout, divider drag, panes' input and state.
#include "framework/widgets/gl_splitter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/framework/widgets/widget_fixture.h"
#include "tests/support/log_lines.h"

namespace {

class Pane : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  void EventMouseClick(int button, double, double) override { clicks.push_back(button); }
  bool EventKeyPressed(int key, bool, bool, bool) override { return key == takes; }
  void SaveWidgetState(nlohmann::json& out) override { out["weight"] = weight; }
  void ApplyWidgetState(const nlohmann::json& state) override {
    // A missing or non-numeric weight leaves the old value. An array passes through here
    // harmlessly too, because contains() is false for anything but an object.
    if (state.contains("weight") && state["weight"].is_number()) weight = state["weight"].get<int>();
  }
  std::vector<int> clicks;
  // No test sends key -1, so a pane refuses every key until a test sets this.
  int takes = -1;
  int weight = 0;
};

class SplitterTest : public ::testing::Test {
 protected:
  // 800 x 200 px, side by side, panes 1 and 2.
  SplitterTest() {
    s = desk.Add<GLSplitter>(1);
    first = new Pane(11);
    second = new Pane(12);
    // The splitter takes ownership of both panes. The fixture's first and second are plain
    // pointers that stay valid only until the panes are replaced.
    s->SetChildren(first, second, true);
    s->Draw(-0.5, 0.5, -0.5 + desk.PxX(800), 0.5 - desk.PxY(200), 0, 0);
  }
  test::WidgetDesk desk;
  GLSplitter* s = nullptr;
  Pane* first = nullptr;
  Pane* second = nullptr;
};

TEST_F(SplitterTest, LimitsAreSwappedAndTheRatioKeptWithinThem) {
  struct Case {
    double minR, maxR, ratio;
    double wantMin, wantMax, wantRatio;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In the first row the limits 0.8 and 0.2 change places, and 0.95 is then cut to the new maximum
  // 0.8. A NaN ratio becomes 0.5 and a NaN minimum becomes 0.1, while minus infinity counts as a
  // very small ratio and ends at the minimum.
  const Case cases[] = {
      {0.8, 0.2, 0.95, 0.2, 0.8, 0.8},
      {-1.0, 2.0, 1.5, 0.0, 1.0, 1.0},
      {0.1, 0.9, nan, 0.1, 0.9, 0.5},
      {nan, 0.9, -std::numeric_limits<double>::infinity(), 0.1, 0.9, 0.1},
  };
  for (const Case& c : cases) {
    s->minRatio = c.minR;
    s->maxRatio = c.maxR;
    s->ratio = c.ratio;
    s->ClampRatio();
    EXPECT_DOUBLE_EQ(s->minRatio, c.wantMin);
    EXPECT_DOUBLE_EQ(s->maxRatio, c.wantMax);
    EXPECT_DOUBLE_EQ(s->ratio, c.wantRatio);
  }
  s->dividerPx = 1;
  s->ClampRatio();
  EXPECT_DOUBLE_EQ(s->dividerPx, 2.0);
}

TEST_F(SplitterTest, SetRatioTellsListenersOnlyOfARealChange) {
  std::vector<double> told;
  s->onRatioChange.push_back([&](double r) { told.push_back(r); });
  s->onRatioChange.push_back(nullptr);  // skipped
  // The ratio starts at 0.5, and a step of 1e-10 is too small to count as a change.
  s->SetRatio(0.5 + 1e-10, true);
  EXPECT_TRUE(told.empty());
  EXPECT_NO_THROW(s->SetRatio(0.7, true));
  // Moves the ratio without notifying, so 0.7 stays the only value told.
  s->SetRatio(0.3, false);
  EXPECT_EQ(told, std::vector<double>{0.7});
}

TEST_F(SplitterTest, LayoutSplitsTheSpaceWithoutTheDivider) {
  s->SetRatio(0.25, false);
  const SplitterLayout l = s->GetLayout();
  // NDC spans 2 units across the screen, so 10.0 / 1600 is 5 px at a width of 1600.
  const double d = 10.0 / 1600;
  // The divider comes off before the split: 1.0 - 0.00625 = 0.99375, and a quarter of that ends
  // the first pane at about -0.2516. The second pane gets the rest up to the right edge.
  const double space = desk.PxX(800) - d;
  EXPECT_NEAR(l.first[2], -0.5 + space * 0.25, 1e-12);
  EXPECT_NEAR(l.divider[2] - l.divider[0], d, 1e-12);
  EXPECT_NEAR(l.second[0], l.divider[2], 1e-12);
  EXPECT_NEAR(l.second[2], s->x2, 1e-12);
  // GetLayout() works from the current fields, so no new Draw() is needed. Index 1 is a
  // rectangle's top and 3 its bottom, and y falls downwards, hence the subtraction below.
  s->orientation = 1;
  const SplitterLayout stacked = s->GetLayout();
  EXPECT_NEAR(stacked.first[3], 0.5 - (desk.PxY(200) - 10.0 / 900) * 0.25, 1e-12);
  EXPECT_NEAR(stacked.divider[1] - stacked.divider[3], 10.0 / 900, 1e-12);
}

TEST_F(SplitterTest, DraggingTheDividerStopsAtTheLimits) {
  std::vector<double> told;
  s->onRatioChange.push_back([&](double r) { told.push_back(r); });
  const SplitterLayout l = s->GetLayout();
  // Taken from the layout before the drag. The first frame only hovers, so that the next one
  // counts as a new press on the divider.
  const double x = (l.divider[0] + l.divider[2]) / 2, y = 0.4;
  desk.Frame(x, y, false);
  s->MouseProcessing();
  EXPECT_TRUE(s->dividerHovered);
  desk.Frame(x, y, true);
  s->MouseProcessing();
  EXPECT_EQ(s->draggingDivider, 1);
  // A press that starts a drag must not reach either pane as a click.
  EXPECT_TRUE(first->clicks.empty() && second->clicks.empty());
  desk.Frame(-0.9, y, true);  // far left of the splitter
  s->MouseProcessing();
  // The pointer is left of the splitter, which would give a negative ratio, so the minimum of 0.1
  // holds.
  EXPECT_DOUBLE_EQ(s->ratio, 0.1);
  desk.Frame(0.0, y, true);
  s->MouseProcessing();
  desk.Frame(0.0, y, false);
  s->MouseProcessing();
  EXPECT_EQ(s->draggingDivider, 0);
  // The press on the divider's middle already moved it by half its width.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_DOUBLE_EQ(told[1], 0.1);
  // The pointer sets where the first pane ends: 0.0 is 0.5 from the left edge, and 0.5 / 0.99375
  // gives about 0.503. Releasing at the same place adds no further event.
  EXPECT_NEAR(told[2], 0.5 / (desk.PxX(800) - 10.0 / 1600), 1e-9);
}

TEST_F(SplitterTest, AClickReachesOnlyThePaneUnderIt) {
  const SplitterLayout l = s->GetLayout();
  const double x = (l.second[0] + l.second[2]) / 2, y = 0.4;
  desk.Frame(x, y, false);
  s->MouseProcessing();
  desk.Frame(x, y, true);
  s->MouseProcessing();
  // The press arrives once, as button 0, and the pass with the mouse up before it adds nothing.
  EXPECT_EQ(second->clicks, std::vector<int>{0});
  EXPECT_TRUE(first->clicks.empty());
  EXPECT_TRUE(desk.desktop.ostrel.Pointer().inputConsumed);
  // A left click on the divider focuses the splitter; one on a pane does not.
  s->EventMouseClick(0, x, y);
  // These direct calls bypass the pointer pass and come after the click lists have been checked,
  // so they cannot disturb those counts.
  EXPECT_FALSE(s->focused);
  s->EventMouseClick(0, (l.divider[0] + l.divider[2]) / 2, y);
  EXPECT_TRUE(s->focused);
}

TEST_F(SplitterTest, KeysGoToTheSplitterThenTheFirstThenTheSecondPane) {
  second->takes = 'b';
  first->takes = 'a';
  EXPECT_TRUE(s->EventKeyPressedIfEnabled('b', false, false, false));
  EXPECT_TRUE(s->EventKeyPressedIfEnabled('a', false, false, false));
  // A key that nobody takes must come back as false, so that the caller can offer it elsewhere.
  EXPECT_FALSE(s->EventKeyPressedIfEnabled('c', false, false, false));
  std::vector<GLChildWindow*> seen;
  s->ForEachChild([&](GLChildWindow* c) { seen.push_back(c); });
  EXPECT_EQ(seen, (std::vector<GLChildWindow*>{first, second}));
}

TEST_F(SplitterTest, StateRoundTripsAndBadValuesAreSkipped) {
  first->weight = 3;
  s->SetRatio(0.3, false);
  const GLChildWindow::StateSaver saver = [](GLChildWindow* w) {
    nlohmann::json out;
    w->SaveState(out, {});
    return out;
  };
  const GLChildWindow::StateApplier applier = [](GLChildWindow* w, const nlohmann::json& j) { w->ApplyState(j, {}); };
  nlohmann::json saved;
  s->SaveState(saved, saver);
  EXPECT_DOUBLE_EQ(saved["split_ratio"].get<double>(), 0.3);
  // A pane's own fields lie directly in the object stored under its name.
  EXPECT_EQ(saved["first"]["weight"], 3);

  // Both values are moved away from the saved ones, so the checks below fail unless ApplyState()
  // really restores them.
  first->weight = 0;
  s->SetRatio(0.6, false);
  s->ApplyState(saved, applier);
  EXPECT_DOUBLE_EQ(s->ratio, 0.3);
  EXPECT_EQ(first->weight, 3);

  // Created before the bad state is applied, so that the warning is among the captured lines.
  test::LogLines log;
  nlohmann::json bad = saved;
  bad["split_ratio"] = "wide";
  bad["first"] = nlohmann::json::array({1, 2});
  // Differs from the saved 3, which shows that nothing was applied to the pane. The ratio likewise
  // stays at the 0.3 restored before.
  first->weight = 9;
  EXPECT_NO_THROW(s->ApplyState(bad, applier));
  EXPECT_DOUBLE_EQ(s->ratio, 0.3);
  EXPECT_EQ(first->weight, 9);
  EXPECT_TRUE(log.Has("(WW) GLSplitter::ApplyState() ignored \"split_ratio\""));
}

TEST_F(SplitterTest, SetChildrenReplacesAndDeletesTheOldPanes) {
  auto* third = new Pane(13);
  // From here the fixture's first and second point to deleted panes and must not be used.
  s->SetChildren(third, nullptr, true);
  EXPECT_EQ(s->first.get(), third);
  EXPECT_EQ(s->second, nullptr);
  // A pane's parent is the window that holds the splitter, not the splitter itself.
  EXPECT_EQ(third->parent, desk.window);
  desk.Frame(0.0, 0.4, false);
  // The second slot is empty, so the pointer pass has to cope with a missing pane.
  EXPECT_NO_THROW(s->MouseProcessing());
}

}  // namespace
