// The panel: children and z-order, auto layout, placement, Tab focus,
// pointer dispatch, transform drags and state.
#include "framework/widgets/gl_panel.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/framework/widgets/widget_fixture.h"
#include "tests/support/log_lines.h"

namespace {

// Tests the panel with child windows that record what happens to them: teardown goes to a log
// shared by the test, clicks to a list in each child. Size gives the panel a known content area in
// pixels, which layout and pointer tests need before anything else. Children keep their place as
// fractions of that area, with y growing downwards, and tests turn them back into pixels. Pointer
// tests feed one desk frame and then one MouseProcessing call, a released frame before each
// pressed one so that the press is new. State tests pass callbacks that save and apply each child.
class Probe : public GLChildWindow {
 public:
  Probe(int childId, std::vector<std::string>* log) : GLChildWindow(childId), log_(log) {}
  ~Probe() override {
    // The log may be null, as for the nested child in the Tab test.
    if (log_) log_->push_back("delete " + std::to_string(id));
  }
  void Deinit() override {
    if (log_) log_->push_back("deinit " + std::to_string(id));
    GLChildWindow::Deinit();
  }
  void EventMouseClick(int button, double x, double y) override {
    clicks.push_back(button);
    GLChildWindow::EventMouseClick(button, x, y);
  }
  std::vector<int> clicks;

 private:
  std::vector<std::string>* log_;
};

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() { panel = desk.Add<GLPanel>(1); }
  // The panel's rect: a content area of w x h px at the screen's top-left quarter.
  void Size(double wPx, double hPx) {
    // The panel keeps an inset around its content, so the rect is enlarged by it on each side to
    // leave exactly w x h inside. 1600 pixels span 2 units, so this is half of contentInset in
    // pixels.
    const double inX = panel->contentInset / 1600, inY = panel->contentInset / 900;
    panel->Draw(-0.5 - inX, 0.5 + inY, -0.5 + desk.PxX(wPx) + inX, 0.5 - desk.PxY(hPx) - inY, 0, 0);
  }
  // The id is 100 + key, so a log entry such as "deinit 101" cannot be mistaken for a key.
  Probe* AddProbe(int key) { return panel->AddChild<Probe>(key, 100 + key, &lifecycle); }
  double WidthPx(int key) const {
    const GLChildWindow* c = panel->GetChild(key);
    // Holds only after Size with a width of 300.
    return (c->sx2 - c->sx1) * 300.0;
  }
  std::vector<std::string> lifecycle;  // outlives the desk, whose windows go first
  test::WidgetDesk desk;
  GLPanel* panel = nullptr;
};

TEST_F(PanelTest, AddingUnderAnUsedKeyReplacesTheChildOnTop) {
  AddProbe(1);
  AddProbe(2);
  AddProbe(1);
  // The old child is deinitialised before it is deleted, and both happen once.
  EXPECT_EQ(lifecycle, (std::vector<std::string>{"deinit 101", "delete 101"}));
  EXPECT_EQ(panel->zOrder, (std::vector<int>{2, 1}));
  // A child's parent is the window that holds the panel, not the panel.
  EXPECT_EQ(panel->GetChild(1)->parent, desk.window);
  panel->SendToBack(1);
  panel->BringToFront(7);  // no child: kept, skipped by every pass
  EXPECT_EQ(panel->zOrder, (std::vector<int>{1, 2, 7}));
  std::vector<int> seen;
  // The pass runs from back to front and leaves out key 7, which has no child.
  panel->ForEachChildInZOrder([&](int key, GLChildWindow*) { seen.push_back(key); });
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST_F(PanelTest, AutoLayoutSharesTheRowByFixedSizesAndWeights) {
  struct Case {
    const char* name;
    std::vector<double> fixed;    // 0: flexible
    std::vector<double> weights;  // < 0: not set (1.0)
    std::vector<double> sizes;
  };
  // Gaps come off first, then fixed sizes, then the weights share the rest. Case one: 300 - 2 * 8
  // - 100 = 184, split 1:3 into 46 and 138. Case two: 400 fixed pixels do not fit in 284, so both
  // shrink to 142 and the flexible child gets 0. With two children 292 remain: equal halves if all
  // weights are 0, otherwise a zero weight gets nothing.
  const Case cases[] = {
      {"fixed and weights", {100, 0, 0}, {-1, 1, 3}, {100, 46, 138}},
      {"fixed shrink", {200, 200, 0}, {-1, -1, -1}, {142, 142, 0}},
      {"all zero weights", {0, 0}, {0, 0}, {146, 146}},
      {"zero among positive", {0, 0}, {0, 2}, {0, 292}},
  };
  for (const Case& c : cases) {
    // This has to drop the sizes and weights of the keys too: case three uses key 0 as flexible
    // after case two fixed it at 200.
    panel->ClearChildren();
    panel->spacing = 8;
    panel->autoLayoutAxis = 1;
    for (size_t i = 0; i < c.fixed.size(); ++i) {
      const int key = static_cast<int>(i);
      AddProbe(key);
      if (c.fixed[i] > 0) panel->SetAutoLayoutFixedPx(key, c.fixed[i]);
      if (c.weights[i] >= 0) panel->SetAutoLayoutWeight(key, c.weights[i]);
    }
    // The rect must be set before the layout, which turns pixel sizes and gaps into fractions of
    // it.
    Size(300, 100);
    panel->ComputeAutoLayout();
    for (size_t i = 0; i < c.sizes.size(); ++i)
      EXPECT_NEAR(WidthPx(static_cast<int>(i)), c.sizes[i], 1e-6) << c.name << " child " << i;
    // Children sit one gap apart.
    const GLChildWindow* a = panel->GetChild(0);
    const GLChildWindow* b = panel->GetChild(1);
    EXPECT_NEAR((b->sx1 - a->sx2) * 300, 8, 1e-6) << c.name;
    // Across the layout axis a child fills the whole content area.
    EXPECT_DOUBLE_EQ(a->sy1, 0.0);
    EXPECT_DOUBLE_EQ(a->sy2, 1.0);
  }
}

TEST_F(PanelTest, AHiddenChildTakesNoSpaceAndNoGap) {
  panel->autoLayoutAxis = 2;
  panel->spacing = 10;
  for (int key = 0; key < 3; ++key) AddProbe(key);
  panel->GetChild(1)->visible = false;
  Size(100, 210);
  panel->ComputeAutoLayout();
  // One gap for two visible children: (210 - 10) / 2 = 100. Counting the hidden child would give
  // about 63.
  EXPECT_NEAR(panel->GetChild(0)->sy2 * 210, 100, 1e-6);
  EXPECT_NEAR(panel->GetChild(2)->sy1 * 210, 110, 1e-6);
  EXPECT_NEAR(panel->GetChild(2)->sy2, 1.0, 1e-9);
}

TEST_F(PanelTest, WeightsAndSizesAreNeverNegativeOrNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  panel->SetAutoLayoutWeight(1, -2);
  panel->SetAutoLayoutWeight(2, nan);
  panel->SetAutoLayoutFixedPx(3, -5);
  panel->SetAutoLayoutFixedPx(4, std::numeric_limits<double>::infinity());
  EXPECT_EQ(panel->autoLayoutWeights[1], 0.0);
  EXPECT_EQ(panel->autoLayoutWeights[2], 0.0);
  EXPECT_EQ(panel->autoLayoutFixedPx[3], 0.0);
  // Infinity becomes some finite size; the exact limit is not fixed here.
  EXPECT_TRUE(std::isfinite(panel->autoLayoutFixedPx[4]));
}

TEST_F(PanelTest, PlaceChildAnchorsInsideTheContentArea) {
  AddProbe(1);
  struct Case {
    int anchor;
    double w, h, ox, oy;
    double sx1, sy1, sx2, sy2;
  };
  // Offsets run inwards from the anchored side: right 0.05 with width 0.2 gives 0.75 to 0.95.
  // Pushed too far, a child is moved back whole: 1 - 0.9 - 0.5 = -0.4 becomes 0 and the width
  // stays 0.5. PlaceFill ignores the size and uses the offsets as margins on both sides, so 0.6 is
  // cut to 0.49 and leaves 0.49 to 0.51.
  const Case cases[] = {
      {PlaceLeftTop, 0.2, 0.3, 0.1, 0.1, 0.1, 0.1, 0.3, 0.4},
      {PlaceCentreMiddle, 0.5, 0.5, 0.0, 0.0, 0.25, 0.25, 0.75, 0.75},
      {PlaceRightBottom, 0.2, 0.2, 0.05, 0.1, 0.75, 0.7, 0.95, 0.9},
      {PlaceRightTop, 0.5, 0.5, 0.9, 0.0, 0.0, 0.0, 0.5, 0.5},  // pushed past the left edge: 0
      {PlaceFill, 0.0, 0.0, 0.6, 0.1, 0.49, 0.1, 0.51, 0.9},    // margins at most 0.49
  };
  for (const Case& c : cases) {
    panel->PlaceChild(1, c.anchor, c.w, c.h, c.ox, c.oy);
    const GLChildWindow* ch = panel->GetChild(1);
    EXPECT_NEAR(ch->sx1, c.sx1, 1e-12) << c.anchor;
    EXPECT_NEAR(ch->sy1, c.sy1, 1e-12) << c.anchor;
    EXPECT_NEAR(ch->sx2, c.sx2, 1e-12) << c.anchor;
    EXPECT_NEAR(ch->sy2, c.sy2, 1e-12) << c.anchor;
  }
  panel->PlaceChild(1, 11, 0.1, 0.1, 0, 0);  // unknown anchor: unchanged
  // 0.49 is left over from the last case of the loop.
  EXPECT_NEAR(panel->GetChild(1)->sx1, 0.49, 1e-12);
}

TEST_F(PanelTest, TabCyclesTheFocusOrderAndNeverReachesARemovedChild) {
  Probe* a = AddProbe(1);
  Probe* b = AddProbe(2);
  Probe* c = AddProbe(3);
  // The null entry is dropped when the order is set, so later passes need not expect one.
  panel->SetFocusOrder({a, nullptr, b, c});
  ASSERT_EQ(panel->focusOrder.size(), 3u);
  // Nothing focused: not handled.
  EXPECT_FALSE(panel->EventKeyPressed(SDLK_TAB, false, false, false));
  // With the focus on the panel itself, Tab enters the order at its first child.
  panel->focused = true;
  EXPECT_TRUE(panel->EventKeyPressed(SDLK_TAB, false, false, false));
  EXPECT_TRUE(a->focused);
  EXPECT_FALSE(panel->focused);
  // Shift+Tab from the first wraps to the last usable one (c is hidden).
  c->visible = false;
  EXPECT_TRUE(panel->EventKeyPressed(SDLK_TAB, true, false, false));
  EXPECT_TRUE(b->focused);
  EXPECT_FALSE(a->focused);
  c->visible = true;
  EXPECT_FALSE(panel->EventKeyPressed(SDLK_TAB, false, true, false));  // Ctrl+Tab is not ours
  // b removed: Tab goes from a to c, and from c back to a.
  a->focused = true;
  b->focused = false;
  panel->RemoveChild(2);
  EXPECT_EQ(panel->focusOrder, (std::vector<GLChildWindow*>{a, c}));
  EXPECT_TRUE(panel->EventKeyPressed(SDLK_TAB, false, false, false));
  EXPECT_TRUE(c->focused);
  EXPECT_TRUE(panel->EventKeyPressed(SDLK_TAB, false, false, false));
  EXPECT_TRUE(a->focused);
  // A nested panel's widgets leave the order with it.
  auto* inner = panel->AddChild<GLPanel>(5, 5);
  Probe* nested = inner->AddChild<Probe>(1, 200, nullptr);
  // The nested child belongs to the inner panel but stands in the outer panel's order. Removing
  // the inner panel deletes it, and a pointer left in the order would dangle.
  panel->SetFocusOrder({a, nested});
  panel->RemoveChild(5);
  EXPECT_EQ(panel->focusOrder, (std::vector<GLChildWindow*>{a}));
}

TEST_F(PanelTest, ThePointerReachesTheTopmostChildAndRaisesIt) {
  Probe* bottom = AddProbe(1);
  Probe* top = AddProbe(2);
  Size(300, 100);
  // Child 1 covers pixels 0 to 180 and child 2 pixels 120 to 300, so x = 150 hits both and x = 20
  // only child 1.
  panel->PlaceChild(1, PlaceLeftTop, 0.6, 1.0, 0.0, 0.0);
  panel->PlaceChild(2, PlaceRightTop, 0.6, 1.0, 0.0, 0.0);
  const double overlap = -0.5 + desk.PxX(150);
  desk.Frame(overlap, 0.45, false);
  panel->MouseProcessing();
  desk.Frame(overlap, 0.45, true);
  panel->MouseProcessing();
  EXPECT_EQ(top->clicks, std::vector<int>{0});
  EXPECT_TRUE(bottom->clicks.empty());
  // The press is marked as consumed so that nothing behind the panel acts on it too.
  EXPECT_TRUE(desk.desktop.ostrel.Pointer().inputConsumed);
  // Only the bottom child under the pointer: it gets the click and the top.
  const double left = -0.5 + desk.PxX(20);
  desk.Frame(left, 0.45, false);
  panel->MouseProcessing();
  desk.Frame(left, 0.45, true);
  panel->MouseProcessing();
  EXPECT_EQ(bottom->clicks, std::vector<int>{0});
  EXPECT_EQ(panel->zOrder, (std::vector<int>{2, 1}));
  // With auto layout the order stays.
  panel->autoLayoutEnabled = true;
  panel->autoLayoutAxis = 1;
  // x = 250 is on child 2 alone. Raising it would give {1, 2}, so the unchanged order shows that
  // the click did not reorder.
  desk.Frame(-0.5 + desk.PxX(250), 0.45, false);
  panel->MouseProcessing();
  desk.Frame(-0.5 + desk.PxX(250), 0.45, true);
  panel->MouseProcessing();
  EXPECT_EQ(panel->zOrder, (std::vector<int>{2, 1}));
}

TEST_F(PanelTest, TransformDragsResizeChildrenWithinLimits) {
  desk.desktop.ostrel.SetTransformEditMode(true, false);
  AddProbe(1);
  Size(300, 100);
  panel->PlaceChild(1, PlaceLeftTop, 0.5, 0.5, 0.0, 0.0);
  GLChildWindow* c = panel->GetChild(1);
  // Grab the right edge in the middle and drag it far right, then far left.
  panel->GetChildRect(c, c->x1, c->y1, c->x2, c->y2);
  const double y = (c->y1 + c->y2) / 2;
  desk.Frame(c->x2, y, false);
  panel->MouseProcessing();
  desk.Frame(c->x2, y, true);
  panel->MouseProcessing();
  EXPECT_EQ(panel->dragMode, PanelDragChild);
  EXPECT_EQ(panel->dragEdges, PanelRight);
  // The pointer is far outside the panel, yet the drag goes on and the edge stops at the content
  // area's right side.
  desk.Frame(0.9, y, true);
  panel->MouseProcessing();
  EXPECT_DOUBLE_EQ(c->sx2, 1.0);
  desk.Frame(-0.95, y, true);
  panel->MouseProcessing();
  // Only the right edge moves, so the width stops at 48 of 300 pixels instead of turning negative.
  EXPECT_NEAR((c->sx2 - c->sx1) * 300, 48, 1e-6);  // the minimum width
  desk.Frame(-0.95, y, false);
  panel->MouseProcessing();
  EXPECT_EQ(panel->dragMode, PanelDragNone);
  // The top-left corner moves it (away from the panel's own edges, which
  // the panel takes first); removing it mid-drag ends the drag.
  panel->PlaceChild(1, PlaceCentreMiddle, 0.5, 0.5, 0.0, 0.0);
  panel->GetChildRect(c, c->x1, c->y1, c->x2, c->y2);
  desk.Frame(c->x1, c->y1, false);
  panel->MouseProcessing();
  desk.Frame(c->x1, c->y1, true);
  panel->MouseProcessing();
  EXPECT_EQ(panel->dragEdges, PanelMove);
  // The drag refers to its child by key, so removal has to reset that key along with the mode.
  panel->RemoveChild(1);
  EXPECT_EQ(panel->dragMode, PanelDragNone);
  EXPECT_EQ(panel->dragChildKey, -1);
}

TEST_F(PanelTest, StateRoundTripsWeightsAndChildren) {
  AddProbe(1);
  AddProbe(2);
  panel->SetAutoLayoutWeight(1, 2.5);
  panel->SetAutoLayoutFixedPx(2, 90);
  panel->GetChild(2)->sx1 = 0.25;
  // The panel leaves its children's state to these callbacks, one call for each child.
  const GLChildWindow::StateSaver saver = [](GLChildWindow* w) {
    nlohmann::json out;
    w->SaveState(out, {});
    return out;
  };
  const GLChildWindow::StateApplier applier = [](GLChildWindow* w, const nlohmann::json& j) { w->ApplyState(j, {}); };
  nlohmann::json saved;
  panel->SaveState(saved, saver);
  EXPECT_EQ(saved["state_version"], 2);
  // JSON object keys are strings, so the integer key 1 is stored as "1".
  EXPECT_DOUBLE_EQ(saved["auto_layout_weights"]["1"].get<double>(), 2.5);
  ASSERT_EQ(saved["children"].size(), 2u);

  // Wiped first, so that the values checked below can only come from the saved state. The children
  // stay, as applying state fills existing ones.
  panel->autoLayoutWeights.clear();
  panel->autoLayoutFixedPx.clear();
  panel->GetChild(2)->sx1 = 0.0;
  panel->ApplyState(saved, applier);
  EXPECT_DOUBLE_EQ(panel->autoLayoutWeights[1], 2.5);
  EXPECT_DOUBLE_EQ(panel->autoLayoutFixedPx[2], 90);
  EXPECT_DOUBLE_EQ(panel->GetChild(2)->sx1, 0.25);
}

TEST_F(PanelTest, IllFormedStateIsSkippedAndReportedNeverThrown) {
  AddProbe(1);
  // A weight that the new state lacks, to show below that a usable weights object replaces the old
  // map instead of merging into it.
  panel->SetAutoLayoutWeight(9, 1.0);
  const GLChildWindow::StateApplier applier = [](GLChildWindow* w, const nlohmann::json& j) { w->ApplyState(j, {}); };
  test::LogLines log;
  // Good and bad entries are mixed: a key that is no number, a value that is no number, a string
  // in place of an object, a child entry that is no object, a child key given as text, and key 99,
  // which has no child.
  nlohmann::json state = {{"state_version", 2},
                          {"auto_layout_weights", {{"2", -3}, {"x", 1}, {"4", "a"}}},
                          {"auto_layout_fixed_px", "wide"},
                          {"children",
                           {42,
                            {{"key", "1"}, {"state", {}}},
                            {{"key", 1}, {"state", {{"sx1", 0.5}}}},
                            {{"key", 99}, {"state", {{"sx1", 0.5}}}}}}};
  EXPECT_NO_THROW(panel->ApplyState(state, applier));
  // Only "2" survives, with -3 raised to 0; "x" and "4" are skipped and the earlier key 9 is gone.
  EXPECT_EQ(panel->autoLayoutWeights, (std::map<int, double>{{2, 0.0}}));
  EXPECT_DOUBLE_EQ(panel->GetChild(1)->sx1, 0.5);
  EXPECT_TRUE(log.Has("(WW) GLPanel::ApplyWidgetState() ignored \"auto_layout_fixed_px\""));
  EXPECT_TRUE(log.Has("(WW) GLPanel::ApplyWidgetState() skipped \"auto_layout_weights\" entry 'x'"));
  // An empty object keeps the weights.
  panel->ApplyState({{"auto_layout_weights", nlohmann::json::object()}}, applier);
  EXPECT_EQ(panel->autoLayoutWeights.size(), 1u);
}

TEST_F(PanelTest, OlderVersionsMigrateAndNewerOnesKeepTheirChildren) {
  AddProbe(1);
  const GLChildWindow::StateApplier applier = [](GLChildWindow* w, const nlohmann::json& j) { w->ApplyState(j, {}); };
  // State without a version is treated like version 1: both are migrated, and the log says so.
  for (const nlohmann::json& v1 : {nlohmann::json{{"state_version", 1}, {"auto_layout_weights", {{"1", 4}}}},
                                   nlohmann::json{{"auto_layout_weights", {{"1", 4}}}}}) {
    panel->autoLayoutWeights.clear();
    test::LogLines log;
    panel->ApplyState(v1, applier);
    EXPECT_DOUBLE_EQ(panel->autoLayoutWeights[1], 4.0) << v1.dump();
    EXPECT_TRUE(log.Has("migrated widget state")) << v1.dump();
  }
  test::LogLines log;
  // Emptied so that a weight taken from the newer state would show.
  panel->autoLayoutWeights.clear();
  panel->ApplyState({{"state_version", 3},
                     {"sx1", 0.2},
                     {"auto_layout_weights", {{"1", 4}}},
                     {"children", {{{"key", 1}, {"state", {{"sx1", 0.3}}}}}}},
                    applier);
  // From a newer version the panel's own settings are left out, while its placement and its
  // children's state still apply.
  EXPECT_TRUE(panel->autoLayoutWeights.empty());
  EXPECT_DOUBLE_EQ(panel->sx1, 0.2);
  EXPECT_DOUBLE_EQ(panel->GetChild(1)->sx1, 0.3);
  EXPECT_TRUE(log.Has("skipped incompatible widget state"));
}

}  // namespace
