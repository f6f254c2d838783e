// The widget base class: labels, clicks and double clicks, hit tests and its
// widget-state record.
#include "framework/windows/gl_child_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/log_lines.h"

namespace {

class CountingWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  // Just the double-click handler is replaced, so the timing and focus rules under test are those
  // of the base class.
  void EventMouseDoubleClick(int button) override { doubles.push_back(button); }
  std::vector<int> doubles;
};

// A widget with its own keys at version 3, which migrates version 2.
class VersionedWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  std::string StateTypeName() const override { return "versioned"; }
  int StateVersion() const override { return 3; }
  // Rewrites a version 2 record in place and returns true once it can be read as version 3. Other
  // versions are left to the base class, which refuses them in the test below.
  bool MigrateState(nlohmann::json& state, int saved) override {
    if (saved != 2) return GLChildWindow::MigrateState(state, saved);
    state["weight"] = state.value("old_weight", 0) * 10;
    state["state_version"] = 3;
    return true;
  }
  void SaveWidgetState(nlohmann::json& out) override { out["weight"] = weight; }
  // at() throws when the key is missing and get<int>() when the value has the wrong type. Both
  // happen before the assignment, so weight keeps its old value.
  void ApplyWidgetState(const nlohmann::json& state) override { weight = state.at("weight").get<int>(); }
  int weight = 1;
};

// Claims every point, also outside its rect.
class GreedyWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  // This is what makes a claim "extended": the hit test is told yes for a point that the widget's
  // rect does not contain.
  bool HitTest(double, double) override { return true; }
};

}  // namespace

TEST(GLChildWindowTest, LabelsNameTheWindowAndTheWidget) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(7, -0.5, 0.5, 0.5, -0.5);
  EXPECT_EQ(w->AddChild<GLChildWindow>(12, 12)->label, "7:12:");
  // Without a window the label has no window part, and Init and Deinit are called by hand because
  // no window does it.
  GLChildWindow orphan(12);
  orphan.Init();
  EXPECT_EQ(orphan.label, "12:");
  orphan.Deinit();
}

TEST(GLChildWindowTest, DoubleClicksAreTwoClicksOfOneButtonWithinAThirdOfASecond) {
  struct Case {
    int first, second;
    // Seconds on the test's own clock. A gap of 0.3 still counts and 0.31 does not, so the limit
    // lies between these two.
    double gap;
    bool isDouble;
  } cases[] = {
      {0, 0, 0.3, true},
      {0, 0, 0.31, false},
      {0, 2, 0.1, false},
      {2, 2, 0.0, true},
  };
  for (const Case& c : cases) {
    // A new desktop and widget for each case, so that the last click of one case cannot pair with
    // the first of the next.
    test::TestDesktop d;
    GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
    auto* widget = w->AddChild<CountingWidget>(1, 1);
    widget->EventMouseClick(c.first, 0, 0);
    EXPECT_TRUE(widget->doubles.empty()) << "the first click after construction";
    d.Advance(c.gap);
    widget->EventMouseClick(c.second, 0, 0);
    EXPECT_EQ(widget->doubles.size(), c.isDouble ? 1u : 0u) << c.first << " " << c.second << " " << c.gap;
  }
  test::TestDesktop d;
  auto* widget = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5)->AddChild<CountingWidget>(1, 1);
  // Clicks at 0, 0.1 and 0.2 seconds: the second pairs with the first and the third with the
  // second, because a double click does not reset the timing.
  for (int i = 0; i < 3; ++i) {
    widget->EventMouseClick(0, 0, 0);
    d.Advance(0.1);
  }
  EXPECT_EQ(widget->doubles.size(), 2u) << "a quick triple click makes two double clicks";
}

TEST(GLChildWindowTest, ALeftClickFocusesTheWidgetAndRaisesItsWindowUnlessAResizeRuns) {
  test::TestDesktop d;
  GLWindow* back = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  GLWindow* front = d.AddWindow(2, -0.5, 0.5, 0.5, -0.5);
  front->focused = true;
  auto* widget = back->AddChild<CountingWidget>(1, 1);
  // A resize of the front window held by its right edge.
  d.MoveTo(front->x2, 0.0);
  // Pressing on the edge starts a resize that lasts until the button goes up. The click sent to
  // the widget meanwhile must neither focus it nor raise its window, though its time is
  // remembered.
  d.Button(0, true);
  ASSERT_EQ(d.ostrel.Drag().mode, Ostrel::ResizeWindow);
  widget->EventMouseClick(0, 0, 0);
  EXPECT_FALSE(widget->focused);
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{2, 1}));
  d.Button(0, false);
  ASSERT_EQ(d.ostrel.Drag().mode, Ostrel::DragNone);
  // Only 0.2 seconds after the click during the resize, so the next click completes a double
  // click.
  d.Advance(0.2);
  widget->EventMouseClick(0, 0, 0);
  EXPECT_EQ(widget->doubles.size(), 1u) << "the timing advanced during the resize";
  EXPECT_TRUE(widget->focused);
  EXPECT_FALSE(front->focused);
  EXPECT_FALSE(back->focused) << "the window's own flag stays off";
  // The window counts as focused through its widget, which is why its own flag can stay off.
  EXPECT_EQ(d.ostrel.FindFocusedWindow(), back);
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{1, 2}));
}

TEST(GLChildWindowTest, TheTopmostWidgetIsHitAndAnExtendedClaimWinsAtOnce) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -1, 1, 1, -1);
  auto place = [](GLChildWindow* c, double x1, double y1, double x2, double y2) {
    c->x1 = x1, c->y1 = y1, c->x2 = x2, c->y2 = y2;
  };
  GLChildWindow* low = w->AddChild<GLChildWindow>(1, 1);
  GLChildWindow* high = w->AddChild<GLChildWindow>(2, 2);
  place(low, -0.5, 0.5, 0.5, -0.5);
  place(high, 0.0, 0.5, 0.5, 0.0);
  const std::vector<int> ids = {1, 2};
  auto lookup = [w](int id) { return w->FindChild(id); };
  std::vector<int> visited;
  // The point is the lower right corner of the upper widget and also on the edge of the lower one.
  // The list is walked from its end, and the visitor still sees widget 1 after widget 2 was hit,
  // since a later widget could make an extended claim.
  ChildHitResult r = HitTestChildWindows(
      ids, lookup, [&](GLChildWindow* c) { visited.push_back(c->id); }, 0.5, 0.0);
  EXPECT_EQ(r.child, high) << "edges are inclusive, the higher id on top";
  EXPECT_FALSE(r.extended);
  EXPECT_EQ(visited, (std::vector<int>{2, 1}));
  EXPECT_EQ(HitTestChildWindows(ids, lookup, nullptr, -0.2, 0.0).child, low);
  EXPECT_EQ(HitTestChildWindows(ids, lookup, nullptr, 0.9, 0.9).id, -1);
  // The point (0.2, 0.2) lies in both rects, so an inactive widget has to let the hit through to
  // the one below.
  high->active = false;
  EXPECT_EQ(HitTestChildWindows(ids, lookup, nullptr, 0.2, 0.2).child, low);

  // Id 0 puts it at the bottom and its rect is far from the point tested, yet its claim must beat
  // the ordinary hit on widget 1.
  auto* greedy = w->AddChild<GreedyWidget>(0, 0);
  place(greedy, 0.8, 0.9, 0.9, 0.8);
  r = HitTestChildWindows({0, 1, 2}, lookup, nullptr, -0.2, 0.0);
  EXPECT_EQ(r.child, greedy);
  EXPECT_TRUE(r.extended);

  // While the window is moved by its title bar, hits follow the moved ghost.
  d.ostrel.ShowTopPanel(false, false);
  double x, y;
  test::TitlePoint(w, x, y);
  d.MoveTo(x, y);
  d.Button(0, true);
  d.MoveTo(x + 1.0, y);
  ASSERT_TRUE(w->beingMoved);
  // With the window shifted right by 1.0, the widget covers 0.5 to 1.5 on screen: its old point
  // -0.2 misses, and 0.8 is the same spot after the move.
  EXPECT_FALSE(low->HitTest(-0.2, 0.0));
  EXPECT_TRUE(low->HitTest(0.8, 0.0));
}

TEST(GLChildWindowTest, StateRoundTripsAndMigrates) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -1, 1, 1, -1);
  auto* a = w->AddChild<VersionedWidget>(5, 5);
  a->sx1 = 0.25;
  a->visible = false;
  a->weight = 7;
  nlohmann::json saved;
  a->SaveState(saved, nullptr);
  EXPECT_EQ(saved["type"], "versioned");
  EXPECT_EQ(saved["state_version"], 3);
  EXPECT_EQ(saved["id"], 5u);
  auto* b = w->AddChild<VersionedWidget>(6, 6);
  // The record carries id 5 but is applied to widget 6: the id is stored for information and does
  // not have to match.
  b->ApplyState(saved, nullptr);
  EXPECT_EQ(b->sx1, 0.25);
  EXPECT_FALSE(b->visible);
  EXPECT_EQ(b->weight, 7);

  test::LogLines log;
  // A partial record from version 2: the geometry key is applied as it is, and the old weight 4
  // becomes 40 in MigrateState.
  nlohmann::json old = {{"sx2", 0.5}, {"state_version", 2}, {"old_weight", 4}};
  b->ApplyState(old, nullptr);
  EXPECT_EQ(b->sx2, 0.5);
  EXPECT_EQ(b->weight, 40);
  EXPECT_TRUE(log.Has("(II) GLChildWindow::ApplyState() migrated widget state type='versioned' id=6 from v2 to v3"));

  // Version 9 is newer than the widget's 3 and cannot be migrated, so the widget's own keys are
  // skipped and weight stays 40 instead of 99.
  nlohmann::json future = {{"sy1", 0.5}, {"state_version", 9}, {"weight", 99}};
  b->ApplyState(future, nullptr);
  EXPECT_EQ(b->sy1, 0.5) << "geometry applies whatever the version";
  EXPECT_EQ(b->weight, 40);
  EXPECT_TRUE(
      log.Has("(WW) GLChildWindow::ApplyState() skipped incompatible widget state type='versioned' id=6 "
              "saved_v=9 current_v=3"));

  // The version fits, so ApplyWidgetState runs and throws on the text. ApplyState has to catch
  // that and log it instead of passing it on to the caller.
  nlohmann::json wrong = {{"state_version", 3}, {"weight", "heavy"}};
  b->ApplyState(wrong, nullptr);
  EXPECT_EQ(b->weight, 40) << "a value of the wrong type keeps what the widget had";
  EXPECT_TRUE(log.Has("(WW) GLChildWindow::ApplyState() ignored unreadable widget state type='versioned' id=6"));
}

TEST(GLChildWindowTest, StateValuesOfTheWrongTypeLeaveTheFieldsAlone) {
  GLChildWindow w(3);
  w.sx1 = 0.1;
  // Text, a boolean and null in place of a number, a number in place of a boolean, and whole
  // records that are not objects: none may throw or change a field.
  const nlohmann::json cases[] = {
      {{"sx1", "0.5"}}, {{"sx1", true}}, {{"visible", 0}}, {{"sx1", nullptr}}, nlohmann::json::array(), nullptr,
  };
  for (const nlohmann::json& state : cases) {
    w.ApplyState(state, nullptr);
    EXPECT_EQ(w.sx1, 0.1) << state.dump();
    EXPECT_TRUE(w.visible) << state.dump();
  }
  // The fractional version does not keep the remaining keys from being applied.
  w.ApplyState({{"sx1", 1}, {"state_version", 1.9}, {"debug_overlay", true}}, nullptr);
  EXPECT_EQ(w.sx1, 1.0) << "an integer is a number";
  EXPECT_TRUE(w.debugOverlay);

  class Stateless : public GLChildWindow {
   public:
    unsigned StateMask() const override { return 0; }
  } none;
  // Filled beforehand to show that an empty mask replaces the record with null and does not just
  // leave it untouched.
  nlohmann::json out = {{"x", 1}};
  none.SaveState(out, nullptr);
  EXPECT_TRUE(out.is_null());
}
