// The pointer dispatch with a scripted mouse: who gets a pass, title-bar
// grabs and buttons, resizes, snapping, double clicks, widget drags in
// transform mode, pans, and windows that go away in the middle of it all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/windows/desktop_fixture.h"

namespace {

// Each test lays out windows in NDC, where x grows to the right, y grows upward and y1 is a
// window's top, then drives the desktop with a scripted mouse and clock. The recording classes
// write a line for each overridden handler call through this pointer into the fixture's vector, so
// a test can compare which window got what and in which order. Apart from the widget's mouse-out
// handler, they then call the base class, so the real behaviour still runs. Other checks read the
// desktop's own state: the drag, the pointer, zOrder and the window rects.
std::vector<std::string>* g_events = nullptr;

// Without a live fixture the note is dropped, so a handler that runs after the fixture has cleared
// the pointer cannot write into a destroyed vector.
void Note(const std::string& e) {
  if (g_events) g_events->push_back(e);
}

class RecordingWindow : public GLWindow {
 public:
  using GLWindow::GLWindow;
  void EventMouseOver(double x, double y) override {
    Note("over " + std::to_string(id));
    GLWindow::EventMouseOver(x, y);
  }
  void EventMouseClick(int button, double x, double y) override {
    Note("click " + std::to_string(id) + " " + std::to_string(button));
    GLWindow::EventMouseClick(button, x, y);
    // Must stay the last statement: creating a window under the same id destroys this object, so
    // no member may be read after it. The base handler has already run by then.
    if (replaceOnClick && manager) manager->CreateWindow<RecordingWindow>(id, id);  // deletes this window
  }
  void EventMouseRelease(int button, double x, double y) override {
    Note("release " + std::to_string(id) + " " + std::to_string(button));
    GLWindow::EventMouseRelease(button, x, y);
  }
  void EventMouseDoubleClick(int button) override {
    Note("double " + std::to_string(id) + " " + std::to_string(button));
    GLWindow::EventMouseDoubleClick(button);
  }
  void MouseProcessing() override {
    Note("mp " + std::to_string(id));
    GLWindow::MouseProcessing();
  }
  bool replaceOnClick = false;
};

class RecordingWidget : public GLChildWindow {
 public:
  using GLChildWindow::GLChildWindow;
  void EventMouseClick(int button, double x, double y) override {
    Note("widget click " + std::to_string(id) + " " + std::to_string(button));
    GLChildWindow::EventMouseClick(button, x, y);
  }
  // Does not call the base class, so it has to clear the hover flag itself; tests read that flag
  // as well as the note.
  void EventMouseOut() override {
    Note("widget out " + std::to_string(id));
    hovered = false;
  }
};

class PointerTest : public ::testing::Test {
 protected:
  // The panel and the status bar are hidden so that they take no room and no presses; the expected
  // edges and snap lines below count on the bare desktop.
  PointerTest() {
    g_events = &events;
    d.ostrel.ShowTopPanel(false, false);
    d.ostrel.ShowStatusBar(false, false);
  }
  // The destructor body runs before the members are destroyed, and events goes before d. Clearing
  // the pointer here keeps windows that die with d from writing into the dead vector.
  ~PointerTest() override { g_events = nullptr; }

  // The new id goes to the front of zOrder, which is the topmost place, so a later Add covers an
  // earlier one. It does not look for an entry already there: adding the same id twice needs
  // zOrder cleared in between.
  RecordingWindow* Add(int id, double x1, double y1, double x2, double y2) {
    auto* w = d.ostrel.CreateWindow<RecordingWindow>(id, id);
    w->x1 = x1, w->y1 = y1, w->x2 = x2, w->y2 = y2;
    d.ostrel.zOrder.insert(d.ostrel.zOrder.begin(), id);
    return w;
  }
  bool Has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

  test::TestDesktop d{1600, 900};
  std::vector<std::string> events;
};

}  // namespace

TEST_F(PointerTest, OnlyTheTopmostWindowUnderThePointerGetsTheEvents) {
  Add(1, -0.8, 0.6, 0.2, -0.4);
  Add(2, -0.4, 0.4, 0.6, -0.6);
  d.MoveTo(0.0, 0.0);  // in both
  d.Button(0, true);
  d.Button(0, false);
  // Three passes, one each for the motion, the press and the release. In each, MouseProcessing
  // runs for both windows from front to back, and then only window 2, the topmost under the
  // pointer, gets the event.
  EXPECT_EQ(events, (std::vector<std::string>{"mp 2", "mp 1", "over 2", "mp 2", "mp 1", "click 2 0", "mp 2", "mp 1",
                                              "release 2 0"}));
  events.clear();
  // Window 2 starts at x = -0.4, so -0.7 lies in window 1 alone.
  d.MoveTo(-0.7, 0.0);  // only in the back window
  d.MoveTo(-0.7, 0.1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "over 1"), 2) << "an over event on every motion";
  EXPECT_EQ(d.ostrel.Pointer().currentWindowId, 1);
}

TEST_F(PointerTest, ARightClickClearsFocusWithoutRaisingALeftClickFocusesAndRaises) {
  RecordingWindow* back = Add(1, -0.8, 0.6, 0.2, -0.4);
  RecordingWindow* front = Add(2, 0.3, 0.6, 0.9, -0.4);
  front->focused = true;
  // Window 2 starts at x = 0.3, so this point is in the back window only, and the click that
  // follows cannot be meant for the focused one.
  d.MoveTo(-0.5, 0.0);
  d.Button(2, true);
  d.Button(2, false);
  EXPECT_FALSE(front->focused || back->focused);
  // Window 2 was added last and is still in front, so the right click dropped the focus but left
  // the order alone.
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{2, 1}));
  d.Button(0, true);
  d.Button(0, false);
  EXPECT_TRUE(back->focused);
  EXPECT_EQ(d.ostrel.zOrder, (std::vector<int>{1, 2}));
}

TEST_F(PointerTest, ATitleBarDragMovesTheWindowAndActivatesIt) {
  Add(1, -0.9, 0.9, 0.9, -0.9);
  RecordingWindow* w = Add(2, -0.5, 0.5, 0.0, 0.0);
  d.ostrel.ActivateWindow(1, false, false, false);  // the other one in front
  // Puts window 2 back on top by hand while window 1 stays the activated one. The press then has
  // to change the focus, which would prove nothing if window 2 already had it.
  d.ostrel.zOrder = {2, 1};
  double x, y;
  test::TitlePoint(w, x, y);
  d.MoveTo(x, y);
  d.Button(0, true);
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::MoveWindow);
  EXPECT_TRUE(w->focused);
  d.MoveTo(x + 0.2, y - 0.1);
  EXPECT_TRUE(w->beingMoved);
  // The tolerance is one pixel: NDC spans 2 units over 1600 pixels, so a pixel is 2 / 1600 wide.
  EXPECT_NEAR(d.ostrel.Drag().moveOffsetX, 0.2, 2.0 / 1600);
  EXPECT_EQ(w->x1, -0.5) << "the rect moves only on release";
  d.Button(0, false);
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::DragNone);
  EXPECT_FALSE(w->beingMoved);
  // The offset is added to the rect on release: -0.5 + 0.2 = -0.3 and, one line down, 0.5 - 0.1 =
  // 0.4. The offset then returns to zero so that the next drag starts clean.
  EXPECT_NEAR(w->x1, -0.3, 2.0 / 1600);
  EXPECT_NEAR(w->y1, 0.4, 2.0 / 900);
  EXPECT_EQ(d.ostrel.Drag().moveOffsetX, 0.0);
}

TEST_F(PointerTest, CloseActsOnlyOnAReleaseWhosePressBeganOnIt) {
  struct Case {
    const char* what;
    bool pressOnClose;
    bool closed;
  } cases[] = {{"press and release on Close", true, true}, {"a press dragged onto Close", false, false}};
  for (const Case& c : cases) {
    events.clear();
    // Both cases reuse id 1, so the desktop is reset and zOrder emptied first; otherwise Add would
    // list the id twice.
    d.ostrel.CloseAllWindows();
    d.ostrel.Init();
    d.ostrel.zOrder.clear();
    RecordingWindow* w = Add(1, -0.5, 0.5, 0.5, -0.5);
    double cx, cy;
    test::ChromeCentre(w, ChromeClose, cx, cy);
    if (c.pressOnClose)
      d.MoveTo(cx, cy);
    else
      d.MoveTo(0.0, 0.0);
    d.Button(0, true);
    EXPECT_NE(d.ostrel.Drag().mode, Ostrel::MoveWindow) << c.what;
    d.MoveTo(cx, cy);
    d.Button(0, false);
    // Closing has to drop both flags. In the second case the release happens on the button too,
    // and only the place of the press differs.
    EXPECT_EQ(!w->visible && !w->active, c.closed) << c.what;
    EXPECT_EQ(d.ostrel.FindWindow(1), w) << "a closed window stays in the map";
  }
  // A press on Close released elsewhere leaves nothing armed: the next
  // press elsewhere, dragged onto Close, closes nothing either.
  RecordingWindow* w = d.ostrel.CreateWindow<RecordingWindow>(1, 1);
  w->x1 = -0.5, w->y1 = 0.5, w->x2 = 0.5, w->y2 = -0.5;
  double cx, cy;
  test::ChromeCentre(w, ChromeClose, cx, cy);
  d.MoveTo(cx, cy);
  d.Button(0, true);
  d.MoveTo(0.0, 0.0);
  d.Button(0, false);
  // This press starts at the window's centre. If the first press had stayed armed through its
  // release, the release on Close below would close the window.
  d.Button(0, true);
  d.MoveTo(cx, cy);
  d.Button(0, false);
  EXPECT_TRUE(w->visible && w->active);
}

TEST_F(PointerTest, ResizeBandsMoveTheirEdgesAndKeepTheMinimumSize) {
  RecordingWindow* w = Add(1, -0.5, 0.5, 0.5, -0.5);
  // The minimum is in pixels: 400 * 2 / 1600 = 0.5 NDC.
  w->minWidth = 400;   // 0.5 NDC
  d.MoveTo(0.5, 0.0);  // on the right band
  EXPECT_EQ(d.ostrel.Pointer().cursorKind, CursorRight);
  d.Button(0, true);
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::ResizeWindow);
  EXPECT_EQ(d.ostrel.Drag().resizeEdges, EdgeRight);
  EXPECT_TRUE(events.empty() || !Has("click 1 0")) << "no click while resizing";
  // The pointer also moves up by 0.3, which a drag of the right edge has to ignore.
  d.MoveTo(0.7, 0.3);
  EXPECT_NEAR(w->x2, 0.7, 2.0 / 1600);
  EXPECT_EQ(w->y1, 0.5) << "only the grabbed edge moves";
  // Following the pointer would leave a width of 0.3, below the minimum of 0.5, so the right edge
  // stops at -0.5 + 0.5 = 0.
  d.MoveTo(-0.2, 0.0);
  EXPECT_NEAR(w->x2, -0.5 + 0.5, 1e-12) << "never narrower than the minimum";
  d.MoveTo(-0.9, 0.0);
  EXPECT_NEAR(w->x2, 0.0, 1e-12) << "past the opposite edge the edge stays";
  d.Button(0, false);
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::DragNone);
  EXPECT_FALSE(Has("click 1 0"));

  // The left edge dragged past the right edge stays at its last allowed place.
  w->minWidth = 0;
  d.MoveTo(-0.5, 0.0);
  d.Button(0, true);
  // The right edge is at 0 after the first drag, so this leaves a window of 0.0025 * 1600 / 2 = 2
  // pixels, which is allowed with no minimum set.
  d.MoveTo(-0.0025, 0.0);
  EXPECT_NEAR(w->x1, -0.0025, 1e-12);
  d.MoveTo(0.9, 0.0);
  EXPECT_NEAR(w->x1, -0.0025, 1e-12) << "dragged past the right edge, the left edge stays at its last place";
  d.Button(0, false);
}

TEST_F(PointerTest, SnapTargetsOfADroppedRect) {
  test::TestDesktop screen(1920, 1080);
  screen.ostrel.ShowTopPanel(false, false);
  GLWindow* w = screen.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  // The snap lines lie inside the screen. A pixel is 2 / 1080 high, so 16 / 1080 is 8 pixels below
  // the top, the left line is 8 pixels in, and the bottom line is 77 pixels above the lower edge.
  const double top = 1 - 16.0 / 1080, left = -1 + 16.0 / 1920, bottom = 2 * 77.0 / 1080 - 1;
  struct Case {
    const char* what;
    double x1, y1, x2, y2;
    int target;
  } cases[] = {
      {"top edge within 18 px", -0.5, top - 17.0 * 2 / 1080, 0.5, -0.5, SnapMaximize},
      {"top edge 19 px away", -0.5, top - 19.0 * 2 / 1080, 0.5, -0.5, SnapNone},
      {"left and top", left + 0.01, top, 0.0, -0.5, SnapTopLeft},
      {"right and bottom", 0.0, 0.0, 1 - 16.0 / 1920, bottom, SnapBottomRight},
      {"left only", left, 0.5, 0.0, -0.5, SnapLeftHalf},
      {"bottom only", -0.3, 0.2, 0.1, bottom + 0.01, SnapBottomEdge},
  };
  for (const Case& c : cases) {
    double out[4];
    int target = -1;
    EXPECT_EQ(ComputeSnapTarget(w, c.x1, c.y1, c.x2, c.y2, out, target), c.target != SnapNone) << c.what;
    // Checked when no snap is found as well, so the target must be written even if the function
    // returns false.
    EXPECT_EQ(target, c.target) << c.what;
    // The bottom edge moves the rect without resizing it, unlike a half or a corner, so the height
    // and the left edge are compared with the input.
    if (c.target == SnapBottomEdge) {
      EXPECT_NEAR(out[3], bottom, 1e-12) << "its bottom 69 + 8 pixels above the screen's";
      EXPECT_NEAR(out[1] - out[3], c.y1 - c.y2, 1e-12) << "same height";
      EXPECT_EQ(out[0], c.x1);
    }
  }
  double out[4];
  int target;
  UIScale::SetZoom(2.0);
  // The snap distance grows with the zoom, 18 * 2 = 36, so a gap of 35 pixels still snaps.
  EXPECT_TRUE(ComputeSnapTarget(w, -0.5, top - 35.0 * 2 / 1080, 0.5, -0.5, out, target)) << "36 px at zoom 2";
  UIScale::SetZoom(0.2);
  // Plain scaling would give 18 * 0.2 = 3.6 pixels; a gap of 9 is beyond that and beyond the 8
  // pixels of the message.
  EXPECT_FALSE(ComputeSnapTarget(w, -0.5, top - 9.0 * 2 / 1080, 0.5, -0.5, out, target)) << "8 px at zoom 0.2";
  // The zoom is static and outlives this test, so it has to go back to 1. The checks above are
  // EXPECT, not ASSERT, so a failure still reaches this line.
  UIScale::SetZoom(1.0);
}

TEST_F(PointerTest, ADropAtTheTopEdgeMaximizesAndRestoreReturnsToBeforeTheDrag) {
  RecordingWindow* w = Add(1, -0.5, 0.5, 0.0, 0.0);
  double x, y;
  test::TitlePoint(w, x, y);
  d.MoveTo(x, y);
  d.Button(0, true);
  d.MoveTo(x, y + (1 - 16.0 / 900 - 0.5));  // the top edge onto the desktop's top
  EXPECT_TRUE(d.ostrel.Drag().snapOn);
  d.Button(0, false);
  EXPECT_TRUE(w->maximized);
  EXPECT_NEAR(w->y1, 1 - 16.0 / 900, 1e-12);
  EXPECT_FALSE(d.ostrel.Drag().snapOn);
  w->SetMaximized(false);
  // Compared exactly: the rect to restore is the one from before the press, not the dragged one
  // that was dropped at the top.
  EXPECT_EQ((std::vector<double>{w->x1, w->y1, w->x2, w->y2}), (std::vector<double>{-0.5, 0.5, 0.0, 0.0}));
}

TEST_F(PointerTest, WindowDoubleClicksAreTwoClicksWithinAThirdOfASecondAcrossWindows) {
  // One gap lies on each side of a third of a second; the 0.3 in the check below only tells the
  // two rounds apart.
  for (const double gap : {0.25, 0.35}) {
    events.clear();
    d.ostrel.CloseAllWindows();
    // The test advances no time between the rounds, so the reset must also forget the last click.
    // Otherwise the first click of the second round would count as a double click on window 1.
    d.ostrel.Init();
    d.ostrel.zOrder.clear();
    Add(1, -0.9, 0.5, -0.1, -0.5);
    Add(2, 0.1, 0.5, 0.9, -0.5);
    d.MoveTo(-0.5, 0.0);
    d.Button(0, true);
    d.Button(0, false);
    d.Advance(gap);
    d.MoveTo(0.5, 0.0);
    d.Button(0, true);
    d.Button(0, false);
    // The first click went to window 1 and the second to window 2, and the double click is
    // reported to the window of the second.
    EXPECT_EQ(Has("double 2 0"), gap < 0.3) << gap;
    EXPECT_FALSE(Has("double 1 0")) << "the first click after start is never a double click";
  }
}

TEST_F(PointerTest, ADoubleClickInTheTitleStripTogglesMaximize) {
  RecordingWindow* w = Add(1, -0.5, 0.5, 0.0, 0.0);
  double x, y;
  test::TitlePoint(w, x, y);
  d.MoveTo(x, y);
  // Each press in the strip also begins a window move, so this shows that a press and release
  // without motion does not get in the way of the double click.
  for (int i = 0; i < 2; ++i) {
    d.Button(0, true);
    d.Button(0, false);
    d.Advance(0.1);
  }
  EXPECT_TRUE(w->maximized);
}

TEST_F(PointerTest, AWindowReplacedDuringADragOrAClickGetsNothingMore) {
  RecordingWindow* w = Add(1, -0.5, 0.5, 0.0, 0.0);
  double x, y;
  test::TitlePoint(w, x, y);
  d.MoveTo(x, y);
  d.Button(0, true);
  ASSERT_EQ(d.ostrel.Drag().mode, Ostrel::MoveWindow);
  // The window under the drag is destroyed here while the button is still down, so w must not be
  // used again. The drag has to end at once, not at the next pointer event.
  RecordingWindow* replacement = d.ostrel.CreateWindow<RecordingWindow>(1, 1);
  replacement->x1 = -0.5, replacement->y1 = 0.5, replacement->x2 = 0.0, replacement->y2 = 0.0;
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::DragNone);
  d.MoveTo(x + 0.1, y - 0.3);  // into the client area, away from any title strip
  d.Button(0, false);
  EXPECT_EQ(replacement->x1, -0.5) << "the replacement is not moved by the old drag";
  EXPECT_FALSE(replacement->beingMoved);

  // A window whose click handler replaces it: the pass goes on without it.
  replacement->replaceOnClick = true;
  events.clear();
  d.MoveTo(-0.25, 0.2);
  // The handler destroys the window in the middle of the press. The rest of that pass and the
  // release must look the window up again instead of keeping the old pointer.
  d.Button(0, true);
  d.Button(0, false);
  EXPECT_TRUE(Has("click 1 0"));
  EXPECT_NE(d.ostrel.FindWindow(1), replacement);
}

TEST_F(PointerTest, TransformModeMovesAndResizesWidgetsInsideTheClientArea) {
  RecordingWindow* w = Add(1, -0.5, 0.5, 0.5, -0.5);
  auto* widget = w->AddChild<RecordingWidget>(1, 1);
  // Widget places are fractions of the client area, from 0 to 1, with sy growing downward;
  // GetChildRect turns them into NDC.
  widget->sx1 = widget->sy1 = 0.2;
  widget->sx2 = widget->sy2 = 0.4;
  d.ostrel.SetTransformEditMode(true, false);
  double cx1, cy1, cx2, cy2, x1, y1, x2, y2;
  w->GetClientRect(cx1, cy1, cx2, cy2);
  w->GetChildRect(widget, x1, y1, x2, y2);
  const double px = 2.0 / 1600, py = 2.0 / 900;
  d.MoveTo(x1 + 3 * px, y1 - 3 * py);  // the top-left corner moves it
  d.Button(0, true);
  EXPECT_EQ(w->childTransform.mode, 1);
  EXPECT_EQ(w->childTransform.edges, ChildMove);
  EXPECT_TRUE(widget->focused);
  // The drag goes on although the pointer has left the window. The widget stops at the corner, 0
  // and 0, and its far edges stop with it, so 0.4 - 0.2 = 0.2 remains.
  d.MoveTo(-0.95, 0.95);  // far outside the client area
  EXPECT_NEAR(widget->sx1, 0.0, 1e-9);
  EXPECT_NEAR(widget->sy1, 0.0, 1e-9);
  EXPECT_NEAR(widget->sx2 - widget->sx1, 0.2, 2e-3) << "the size is kept";
  d.Button(0, false);
  EXPECT_EQ(w->childTransform.mode, 0);

  // The first drag moved the widget, so its rect is read again before aiming at the right edge.
  w->GetChildRect(widget, x1, y1, x2, y2);
  d.MoveTo(x2 - 3 * px, (y1 + y2) / 2);  // the right edge resizes it
  d.Button(0, true);
  EXPECT_EQ(w->childTransform.edges, ChildRight);
  d.MoveTo(0.9, 0.0);
  EXPECT_NEAR(widget->sx2, 1.0, 1e-9) << "never past the client area";
  // The pointer is on the widget's left edge, which asks for no width at all. The minimum of 48
  // pixels is 48 * 2 / 1600 = 0.06 NDC, divided by the client width to get a fraction.
  d.MoveTo(x1, (y1 + y2) / 2);
  EXPECT_NEAR(widget->sx2 - widget->sx1, 2 * 48.0 / 1600 / (cx2 - cx1), 2e-3) << "at least 48 pixels wide";
  d.ostrel.SetTransformEditMode(false, false);
  // The button is still held and the pointer has not moved; it takes one more pass for the window
  // to notice the mode change.
  d.Pass();
  EXPECT_EQ(w->childTransform.mode, 0) << "switching transform mode off ends the drag";
  d.Button(0, false);
}

TEST_F(PointerTest, ACoveredWindowsWidgetsLoseTheirHover) {
  RecordingWindow* back = Add(1, -0.8, 0.6, 0.2, -0.4);
  auto* widget = back->AddChild<RecordingWidget>(1, 1);
  d.MoveTo(-0.6, 0.0);
  EXPECT_TRUE(widget->hovered);
  Add(2, -0.7, 0.5, 0.5, -0.5);
  // The pointer stays inside window 1, but window 2 now covers that spot. Adding a window does not
  // update the hover by itself, so a motion is needed.
  d.MoveTo(-0.6, 0.1);
  EXPECT_FALSE(widget->hovered);
  EXPECT_TRUE(Has("widget out 1"));
}

TEST_F(PointerTest, CtrlAndTheMiddleButtonPanTheDesktop) {
  Add(1, -0.5, 0.5, 0.5, -0.5);
  // PointAt takes pixels with y growing downward and only places the pointer; the dispatch runs in
  // Pass. 800, 450 is the centre of the desktop.
  d.PointAt(800, 450);
  d.Pass();
  d.modifiers = 0x40;  // left Ctrl
  d.Button(1, true);
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::PanDesktop);
  d.PointAt(960, 360);
  d.Pass();
  // The pointer went 160 pixels right and 90 up (450 to 360), and both come to 0.2 NDC. Up counts
  // as positive.
  EXPECT_NEAR(d.ostrel.View().panX, 160.0 * 2 / 1600, 1e-12);
  EXPECT_NEAR(d.ostrel.View().panY, 90.0 * 2 / 900, 1e-12);
  d.Button(1, false);
  EXPECT_EQ(d.ostrel.Drag().mode, Ostrel::DragNone);
  EXPECT_EQ(d.ostrel.Pointer().cursorKind, CursorArrow);
  // The same button without Ctrl, to show that the modifier alone decides between a pan and a
  // click.
  d.modifiers = 0;
  events.clear();
  d.Button(1, true);
  d.Button(1, false);
  EXPECT_TRUE(Has("click 1 1")) << "a plain middle click goes to the window";
}

TEST_F(PointerTest, AWheelStepIsAClickAndAReleaseOfItsButton) {
  Add(1, -0.5, 0.5, 0.5, -0.5);
  d.MoveTo(0.0, 0.0);
  events.clear();
  // Button 3 stands for a wheel step here and takes the same path as a real button, so windows see
  // it through their ordinary click and release handlers.
  d.Button(3, true);
  d.Button(3, false);
  EXPECT_TRUE(Has("click 1 3"));
  EXPECT_TRUE(Has("release 1 3"));
}
