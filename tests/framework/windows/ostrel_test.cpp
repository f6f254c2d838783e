/*
 * Checks how the window manager owns its windows, orders them and passes focus, zoom, pan and
 * notifications between them. The first tests drive a bare manager with windows and children that
 * log their life cycle, so the order of calls can be compared as a list of strings. The later ones
 * use a desktop fixture with a simulated screen, pointer and clock. Throughout, zOrder lists ids
 * from front to back and is separate from the store of windows: an id can be in one and not in the
 * other. Rects are in NDC with y1 as the upper edge. Zoom and paths are static, so the test that
 * changes them puts the zoom back at its end.
 */
#include "framework/windows/ostrel.h"

#include <SDL2/SDL_timer.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records the calls of its life cycle into a shared journal.
class JournalWindow : public GLWindow {
 public:
  // The journal is borrowed, and even the destructor writes to it. Tests therefore declare it
  // before the manager or window, so that it is destroyed after them.
  JournalWindow(std::vector<std::string>* journal) : journal_(journal) {}
  ~JournalWindow() override { journal_->push_back("delete " + tag); }
  bool Init() override {
    GLWindow::Init();
    // Init logs the id because it runs inside CreateWindow, before the test has had a chance to
    // set tag.
    journal_->push_back("init " + std::to_string(id));
    return true;
  }
  void Deinit() override {
    // Logged ahead of the base call, which deinits the children, so a window's own entry comes
    // before theirs.
    journal_->push_back("deinit " + tag);
    GLWindow::Deinit();
  }
  std::string tag;

 private:
  std::vector<std::string>* journal_;
};

class JournalChild : public GLChildWindow {
 public:
  // The tag is a constructor argument here because AddChild runs Init before it returns, and Init
  // already logs it.
  JournalChild(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
  bool Init() override {
    journal_->push_back("child init " + tag_);
    return true;
  }
  void Deinit() override { journal_->push_back("child deinit " + tag_); }

 private:
  std::vector<std::string>* journal_;
  std::string tag_;
};

}  // namespace

// The old window is deinited and deleted before the new one's Init, so two windows under one id
// are not live side by side. The arguments after the id are passed on to the window's constructor.
TEST(OstrelTest, ReplacingAWindowDeinitsTheOldOneBeforeStoringAndInitsTheNewOneLast) {
  std::vector<std::string> journal;
  Ostrel ostrel;
  JournalWindow* first = ostrel.CreateWindow<JournalWindow>(3, &journal);
  first->tag = "first";
  EXPECT_EQ(first->id, 3);
  EXPECT_EQ(first->name, "WindowID = 3");
  JournalWindow* second = ostrel.CreateWindow<JournalWindow>(3, &journal);
  second->tag = "second";
  EXPECT_EQ(journal, (std::vector<std::string>{"init 3", "deinit first", "delete first", "init 3"}));
  EXPECT_EQ(ostrel.FindWindow(3), second);
  EXPECT_EQ(ostrel.FindWindow(4), nullptr);
  EXPECT_TRUE(ostrel.zOrder.empty());  // the caller places the window

  journal.clear();
  // The journal shows no further "init" after this call: Init of the manager does not init the
  // stored windows a second time.
  ostrel.Init();
  ostrel.CloseAllWindows();
  EXPECT_EQ(journal, (std::vector<std::string>{"deinit second", "delete second"}));
  EXPECT_TRUE(ostrel.windows.empty());
  EXPECT_EQ(ostrel.Pointer().clickTimer, nullptr);
}

// Replacement follows the same order as for windows: the old child's Deinit, then the new child's
// Init. Zero is a valid child id.
TEST(OstrelTest, AddingAChildUnderAUsedIdReplacesIt) {
  std::vector<std::string> journal;
  GLWindow window(1);
  window.AddChild<JournalChild>(0, &journal, "a");
  JournalChild* b = window.AddChild<JournalChild>(0, &journal, "b");
  EXPECT_EQ(journal, (std::vector<std::string>{"child init a", "child deinit a", "child init b"}));
  EXPECT_EQ(window.FindChild(0), b);
  EXPECT_EQ(b->parent, &window);
  window.Deinit();
  EXPECT_EQ(journal.back(), "child deinit b");
  EXPECT_TRUE(window.children.empty());
}

TEST(OstrelTest, TheFocusedWindowIsTheFrontmostEligibleOneWithAFocusedSelfOrChild) {
  std::vector<std::string> journal;
  Ostrel ostrel;
  auto* back = ostrel.CreateWindow<JournalWindow>(1, &journal);
  auto* front = ostrel.CreateWindow<JournalWindow>(2, &journal);
  auto* hidden = ostrel.CreateWindow<JournalWindow>(3, &journal);
  // Set by hand since CreateWindow leaves the order alone. The hidden window is put in front so
  // that the search has to pass over it.
  ostrel.zOrder = {3, 2, 1};
  EXPECT_EQ(ostrel.FindFocusedWindow(), nullptr);
  hidden->focused = true;
  hidden->visible = false;
  back->focused = true;
  EXPECT_EQ(ostrel.FindFocusedWindow(), back);
  // Focus on a child counts for its window, so front wins over back although its own flag is off.
  front->AddChild<JournalChild>(5, &journal, "c")->focused = true;
  EXPECT_EQ(ostrel.FindFocusedWindow(), front);
  front->iconified = true;
  EXPECT_EQ(ostrel.FindFocusedWindow(), back);
}

TEST(OstrelTest, NotificationsKeepTheNewestFourAndLiveAtLeast250Ms) {
  Ostrel ostrel;
  // Numbers count from 1 and go on when the oldest entry is dropped, so five pushes leave 2 to 5.
  // The fifth has level 5 % 4 = 1, and its duration of 0 is raised to 250.
  for (int i = 1; i <= 5; ++i) ostrel.PushNotification(i % 4, "title " + std::to_string(i), "text", i == 5 ? 0 : 60000);
  ASSERT_EQ(ostrel.Notifications().Entries().size(), 4u);
  EXPECT_EQ(ostrel.Notifications().Entries().front().number, 2u);
  EXPECT_EQ(ostrel.Notifications().Entries().back().number, 5u);
  EXPECT_EQ(ostrel.Notifications().Entries().back().title, "title 5");
  EXPECT_EQ(ostrel.Notifications().Entries().back().level, 1);
  EXPECT_EQ(ostrel.Notifications().Entries().back().duration, 250u);

  // Expiry on the list's clock: a notification stamped after now stays; one
  // goes only once its duration has passed.
  NotificationList list;
  // The last two arguments are the duration and the time of the push. At 250 this entry's age
  // would be 250 - 50000, below zero or huge in unsigned arithmetic, and neither may expire it.
  list.Push(NotifyInfo, "future", "", 1000, 50000);
  list.Push(NotifyInfo, "short", "", 0, 0);  // lives 250 ms
  list.Push(NotifyInfo, "long", "", 60000, 0);
  // Expire returns whether it removed something. An age equal to the duration still stays, so 250
  // removes nothing and 251 removes "short".
  EXPECT_FALSE(list.Expire(250));
  EXPECT_TRUE(list.Expire(251));
  std::vector<std::string> left;
  for (const auto& n : list.Entries()) left.push_back(n.title);
  EXPECT_EQ(left, (std::vector<std::string>{"future", "long"}));
}

// ---- Registry references, activation, focus, zoom and pan, occlusion ----

#include <filesystem>

#include "framework/core/paths.h"
#include "tests/framework/windows/desktop_fixture.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

namespace {

void ExpectRect(const GLWindow* w, double x1, double y1, double x2, double y2, double eps = 1e-9) {
  EXPECT_NEAR(w->x1, x1, eps);
  EXPECT_NEAR(w->y1, y1, eps);
  EXPECT_NEAR(w->x2, x2, eps);
  EXPECT_NEAR(w->y2, y2, eps);
}

}  // namespace

TEST(OstrelTest, AReplacedWindowLeavesNoDragHoverOrPressBehind) {
  // A window replaced while its title-bar drag runs, and while its close
  // button is held down.
  for (const bool onClose : {false, true}) {
    SCOPED_TRACE(onClose ? "the close button held" : "a title-bar drag");
    test::TestDesktop d;
    const GLWindow* w = d.AddWindow(3, -0.5, 0.5, 0.5, -0.5);
    Ostrel& o = d.ostrel;
    double x, y;
    if (onClose) {
      test::ChromeCentre(w, ChromeClose, x, y);
    } else {
      test::TitlePoint(w, x, y);
    }
    // The pointer is moved onto the spot before the button goes down, so the press lands on the
    // window or its close button.
    d.MoveTo(x, y);
    d.Button(0, true);
    if (!onClose) d.MoveTo(x + 0.2, y);
    // These checks make sure the hover, press or drag really exists first; otherwise the
    // expectations after the replacement would hold for a manager that clears nothing.
    ASSERT_EQ(o.Pointer().currentWindowId, 3);
    ASSERT_TRUE(o.Pointer().overCurrentWindow);
    ASSERT_EQ(o.Pointer().chromeHover[ChromeClose] && o.Pointer().chromePressed[ChromeClose], onClose);
    ASSERT_EQ(o.Drag().mode, onClose ? Ostrel::DragNone : Ostrel::MoveWindow);
    ASSERT_TRUE(o.Drag().awaitingCommit || onClose);

    // The replacement deletes the first window, so w must not be used from here on.
    o.CreateWindow<GLWindow>(3, 3);
    EXPECT_EQ(o.Drag().mode, Ostrel::DragNone);
    EXPECT_EQ(o.Drag().windowId, 0);
    EXPECT_EQ(o.Drag().moveOffsetX, 0.0);
    EXPECT_FALSE(o.Drag().awaitingCommit);
    EXPECT_FALSE(o.Pointer().overCurrentWindow || o.Pointer().chromeHover[ChromeClose] ||
                 o.Pointer().chromePressed[ChromeClose]);
    // CreateWindow neither removes nor repeats an id that is already in the order, so the new
    // window takes over the old one's place.
    EXPECT_EQ(o.zOrder, std::vector<int>{3}) << "the id stays in the draw order once";
  }
}

// The flags after the id are restore, show and notify. Without the matching flag an iconified or
// hidden window refuses activation, and the refusal leaves the focus of the others alone.
TEST(OstrelTest, ActivationFocusesOneWindowAndRaisesIt) {
  test::TestDesktop d;
  GLWindow* a = d.AddWindow(1, -0.9, 0.9, 0.0, 0.0);
  GLWindow* b = d.AddWindow(2, -0.5, 0.5, 0.5, -0.5);
  GLWindow* c = d.ostrel.CreateWindow<GLWindow>(3, 3);  // not in the draw order
  Ostrel& o = d.ostrel;
  b->focused = true;
  b->AddChild<GLChildWindow>(1, 1)->focused = true;

  a->visible = false;
  EXPECT_FALSE(o.ActivateWindow(1, false, false, false)) << "hidden and show off";
  EXPECT_TRUE(b->focused) << "a refused activation changes nothing";
  a->visible = true;
  a->iconified = true;
  EXPECT_FALSE(o.ActivateWindow(1, false, false, false)) << "iconified and restore off";
  EXPECT_TRUE(o.ActivateWindow(1, true, false, true));
  EXPECT_FALSE(a->iconified);
  EXPECT_TRUE(a->focused);
  // Clearing reaches the children of other windows as well. One left focused would make
  // FindFocusedWindow count its window as focused.
  EXPECT_FALSE(b->focused || b->FindChild(1)->focused) << "every other focus is cleared";
  EXPECT_EQ(o.zOrder, (std::vector<int>{1, 2}));
  EXPECT_EQ(o.Pointer().currentWindowId, 1);
  ASSERT_EQ(o.Notifications().Entries().size(), 1u);
  EXPECT_EQ(o.Notifications().Entries()[0].title, "Window Activated");
  EXPECT_EQ(o.Notifications().Entries()[0].text, "WindowID = 1");
  EXPECT_EQ(o.Notifications().Entries()[0].duration, 1300u);

  // An inactive window needs no flag of its own: activation sets active again, unlike the hidden
  // and iconified states above.
  c->active = false;
  EXPECT_TRUE(o.ActivateWindow(3, false, true, false));
  EXPECT_TRUE(c->active && c->visible);
  EXPECT_EQ(o.zOrder, (std::vector<int>{3, 1, 2})) << "a window missing from the order goes to the front";
  EXPECT_FALSE(o.ActivateWindow(9, true, true, false));
}

TEST(OstrelTest, CyclingFocusRotatesTheEligibleWindowsAndSinksTheOthers) {
  test::TestDesktop d;
  d.AddWindow(1, -1, 1, 0, 0);
  d.AddWindow(2, -1, 1, 0, 0);
  GLWindow* hidden = d.AddWindow(3, -1, 1, 0, 0);
  d.AddWindow(4, -1, 1, 0, 0);
  hidden->visible = false;
  // The order changes like this: with no focus, 4 is chosen and hidden 3 sinks to the end, giving
  // 4 2 1 3. Going forward sends the focused 4 behind the other eligible windows, giving 2 1 4 3.
  // Going backward brings the last eligible one, 4, to the front again.
  Ostrel& o = d.ostrel;  // order 4 3 2 1
  EXPECT_TRUE(o.CycleWindowFocus(false));
  EXPECT_EQ(o.zOrder, (std::vector<int>{4, 2, 1, 3})) << "nothing focused: the first eligible one";
  EXPECT_TRUE(o.CycleWindowFocus(false));
  EXPECT_EQ(o.zOrder, (std::vector<int>{2, 1, 4, 3}));
  EXPECT_TRUE(o.FindWindow(2)->focused);
  EXPECT_TRUE(o.CycleWindowFocus(true));
  EXPECT_EQ(o.zOrder, (std::vector<int>{4, 2, 1, 3}));
  EXPECT_EQ(o.Notifications().Entries().back().title, "Window Focus");
  Ostrel empty;
  EXPECT_FALSE(empty.CycleWindowFocus(false));
}

// The actions are 0 for the left half, 1 for the right half, 2 to maximize and 3 to restore. The
// outer edges keep 8 pixels free, 16/1600 or 16/900 in NDC, and the bottom 69 + 8 = 77, while the
// halves meet at 0 without a gap.
TEST(OstrelTest, SnappingTheFocusedWindowUsesTheDesktopArea) {
  test::TestDesktop d;  // 1600 x 900, no top panel, status bar 69
  d.ostrel.ShowTopPanel(false, false);
  GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  EXPECT_FALSE(d.ostrel.SnapFocusedWindow(3)) << "restore of a window that is not maximized";
  EXPECT_TRUE(d.ostrel.SnapFocusedWindow(0));
  ExpectRect(w, -1 + 16.0 / 1600, 1 - 16.0 / 900, 0.0, -1 + 2 * 77.0 / 900);
  EXPECT_TRUE(d.ostrel.SnapFocusedWindow(1));
  ExpectRect(w, 0.0, 1 - 16.0 / 900, 1 - 16.0 / 1600, -1 + 2 * 77.0 / 900);
  EXPECT_TRUE(d.ostrel.SnapFocusedWindow(2));
  EXPECT_TRUE(w->maximized);
  EXPECT_TRUE(d.ostrel.SnapFocusedWindow(3));
  // Maximizing saved the rect of the moment, so the restore returns to the right half and not to
  // the rect the window was created with.
  ExpectRect(w, 0.0, 1 - 16.0 / 900, 1 - 16.0 / 1600, -1 + 2 * 77.0 / 900);
}

TEST(OstrelTest, ZoomStepsScaleTheLayoutAboutTheCentreAndResetRestoresIt) {
  test::TempDir dir;
  Paths::SetCreateDirectories(true);
  // Paths point into a temporary directory first, because ResetPanZoom writes the window state
  // file.
  Paths::SetBaseDirs(dir.path().string(), (dir.path() / "assets").string(), (dir.path() / "local").string());
  const char* argv[] = {"marvolund"};
  Paths::Init(1, argv);
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -0.4, 0.3, 0.2, -0.1);
  d.ostrel.SetPan(0.1, d.ostrel.View().panY);
  // Ten steps double the zoom from 1.0 to 2.0. The window's corners and the pan are scaled with it
  // about the centre, so -0.4 becomes -0.8 and a pan of 0.1 becomes 0.2.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(d.ostrel.StepUiZoom(3));
  EXPECT_NEAR(UIScale::GetZoom(), 2.0, 1e-9);
  ExpectRect(w, -0.8, 0.6, 0.4, -0.2, 1e-9);
  EXPECT_NEAR(d.ostrel.View().panX, 0.2, 1e-9);
  // Steps up to the limit of 3.0 and relies on StepUiZoom returning false there to end the loop.
  while (d.ostrel.StepUiZoom(3)) {
  }
  EXPECT_NEAR(UIScale::GetZoom(), 3.0, 1e-9);
  EXPECT_FALSE(d.ostrel.StepUiZoom(3)) << "at the limit";
  EXPECT_FALSE(d.ostrel.StepUiZoom(7));

  EXPECT_TRUE(d.ostrel.ResetPanZoom());
  EXPECT_NEAR(UIScale::GetZoom(), 1.0, 1e-12);
  // Reset scales the layout back by the zoom reached, so the window returns to its first rect
  // within rounding.
  ExpectRect(w, -0.4, 0.3, 0.2, -0.1, 1e-9);
  EXPECT_EQ(d.ostrel.View().panX, 0.0);
  EXPECT_EQ(d.ostrel.Notifications().Entries().back().text, "Reset to zero and zoom 100%");
  EXPECT_TRUE(std::filesystem::exists(Paths::GetWindowStateFile()));

  // SetZoom alone leaves the layout as it is. At the lower limit a step down must be refused
  // before scaling, or the windows would shrink while the zoom stayed put.
  UIScale::SetZoom(0.2);
  EXPECT_FALSE(d.ostrel.StepUiZoom(4));
  ExpectRect(w, -0.4, 0.3, 0.2, -0.1, 1e-9);
  // Both settings are static and outlive this test, so they are put back for the tests that run
  // after it.
  UIScale::SetZoom(1.0);
  Paths::SetCreateDirectories(false);
}

TEST(OstrelTest, ScalingKeepsTheMinimumSizeAndNormalisesTheRect) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, 0.2, -0.2, -0.2, 0.2);  // corners swapped
  w->minWidth = 320;                                   // 0.4 NDC wide
  // Swapped corners are put in order first. Halving gives -0.1 to 0.1 in both directions, and the
  // width of 0.2 is then raised to the minimum of 0.4 about the centre, giving -0.2 to 0.2. No
  // minimum height is set, so the height stays halved.
  d.ostrel.ScaleWindowLayout(0.5);
  ExpectRect(w, -0.2, 0.1, 0.2, -0.1);
  // A negative factor is ignored, and 1.0 leaves the layout as it is.
  d.ostrel.ScaleWindowLayout(-1);
  d.ostrel.ScaleWindowLayout(1.0);
  ExpectRect(w, -0.2, 0.1, 0.2, -0.1);
}

TEST(OstrelTest, TheTransformSwitchNotifiesOnlyOnAChange) {
  test::TestDesktop d;
  // The switch starts off, so turning it off is no change and pushes nothing.
  d.ostrel.SetTransformEditMode(false, false);
  EXPECT_TRUE(d.ostrel.Notifications().Entries().empty());
  d.ostrel.SetTransformEditMode(true, false);
  EXPECT_TRUE(d.ostrel.View().transformEdit);
  ASSERT_EQ(d.ostrel.Notifications().Entries().size(), 1u);
  EXPECT_EQ(d.ostrel.Notifications().Entries()[0].text, "Enabled");
}

TEST(OstrelTest, OcclusionQueriesCountWhatTheOpaqueWindowsAboveLeaveUncovered) {
  test::TestDesktop d;
  d.AddWindow(1, -1, 1, 1, -1);  // the window asking
  GLWindow* front = d.AddWindow(2, -0.5, 0.5, 0.0, -0.5);
  // The border is not counted as cover. Half a pixel off each side of this 400 x 450 pixel window
  // leaves under half a percent open, well within the strict limit of 6 %.
  front->borderWidth = 0.5;  // the thinnest border: insets of half a pixel
  front->opaque = true;
  Ostrel& o = d.ostrel;
  struct Case {
    double x1, y1, x2, y2;
    bool strict, occluded;
  } cases[] = {
      {-0.5, 0.5, 0.0, -0.5, true, true},    // wholly covered
      {-0.5, 0.5, 0.15, -0.5, false, true},  // 0.15 / 0.65 = 23 % uncovered
      {-0.5, 0.5, 0.1, -0.5, false, true},   // 1/6 uncovered
      {-0.5, 0.5, 0.1, -0.5, true, false},   // 1/6 > 6 %
      {-0.5, 0.5, 0.5, -0.5, false, false},  // half uncovered
      {0.1, 0.1, 0.1, -0.1, false, true},    // empty rect
  };
  for (const Case& c : cases)
    EXPECT_EQ(o.IsRectOccluded(1, c.x1, c.y1, c.x2, c.y2, c.strict), c.occluded)
        << c.x1 << " " << c.x2 << " strict " << c.strict;
  // The id names the window that asks, and only windows in front of it in the order can cover its
  // rect.
  EXPECT_FALSE(o.IsRectOccluded(2, -0.5, 0.5, 0.0, -0.5, false)) << "nothing above the front window";
  front->opaque = false;
  *front->backgroundColor = GLColor(0, 0, 0, 0.94f);
  EXPECT_FALSE(o.IsRectOccluded(1, -0.5, 0.5, 0.0, -0.5, false)) << "alpha 0.94 covers nothing";
  // A window not marked opaque still covers what is behind it once its background alpha reaches
  // 0.95.
  front->backgroundColor->a = 0.95f;
  EXPECT_TRUE(o.IsRectOccluded(1, -0.5, 0.5, 0.0, -0.5, false));
  // A pan of 1.0 moves the occluder by twice its own width, so nothing of it is left over the
  // rect.
  o.SetPan(1.0, o.View().panY);
  EXPECT_FALSE(o.IsRectOccluded(1, -0.5, 0.5, 0.0, -0.5, false)) << "occluders are shifted by the pan";
  o.SetOcclusionCulling(false);
  // With culling off even the empty rect, which counted as occluded above, is reported as not
  // occluded.
  EXPECT_FALSE(o.IsRectOccluded(1, 0.1, 0.1, 0.1, -0.1, false));
}

TEST(OstrelTest, ThePointerIsOverTheWindowAreaOnlyAboveTheStatusBand) {
  test::TestDesktop d;
  d.ostrel.ShowTopPanel(false, false);
  // Hiding the status bar does not free its band: the lowest 69 of the 900 pixels stay excluded,
  // so with y counted from the top 830 is inside and 831 is not.
  d.ostrel.ShowStatusBar(false, false);
  d.AddWindow(1, -1, 1, 1, -1);
  d.PointAt(800, 830);
  EXPECT_TRUE(d.ostrel.IsPointerOverWindowArea());
  d.PointAt(800, 831);
  EXPECT_FALSE(d.ostrel.IsPointerOverWindowArea()) << "within 69 pixels of the bottom";
  d.PointAt(-1, 400);
  EXPECT_FALSE(d.ostrel.IsPointerOverWindowArea());
  // Showing the top panel takes its height off the area as well, so 117 is out and 119 is in.
  d.ostrel.ShowTopPanel(true, true);  // 3 rows: 118 pixels
  d.PointAt(800, 117);
  EXPECT_FALSE(d.ostrel.IsPointerOverWindowArea());
  d.PointAt(800, 119);
  EXPECT_TRUE(d.ostrel.IsPointerOverWindowArea());
}

TEST(OstrelTest, NotificationsLiveTheirDurationOnTheManagersClock) {
  test::TestDesktop d;
  Ostrel& o = d.ostrel;
  o.PushNotification(NotifyError, "t", "x", 0);
  o.PushNotification(NotifyInfo, "u", "y", 1000);
  // The duration of 0 was raised to 250 ms, and an age of exactly 250 does not expire. At 252 ms
  // "t" goes, and at 1002 ms "u" follows.
  d.Advance(0.25);
  o.ExpireNotifications();
  EXPECT_EQ(o.Notifications().Entries().size(), 2u) << "250 ms is still within its time";
  d.Advance(0.002);
  o.ExpireNotifications();
  ASSERT_EQ(o.Notifications().Entries().size(), 1u);
  EXPECT_EQ(o.Notifications().Entries()[0].title, "u");
  d.Advance(0.75);
  o.ExpireNotifications();
  EXPECT_TRUE(o.Notifications().Entries().empty());
}

// The limit counts characters and includes the three dots, so 8 keeps five letters and "...". At 3
// or below there is no room for text beside the dots, and the text is cut without them. In the
// first accented case 6 keeps three characters, which are four bytes.
TEST(OstrelTest, TruncationCountsCharactersEndsInAnEllipsisAndNeverSplitsOne) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"short", 5, "short"},
      {"abcdefghij", 8, "abcde..."},
      {"abcdefghij", 4, "a..."},
      {"abcdefghij", 3, "abc"},
      {"abcdefghij", 0, ""},
      {"ab\xC3\xA9xyzw", 6, "ab\xC3\xA9..."},  // seven characters in eight bytes
      {"ab\xC3\xA9xyzw", 7, "ab\xC3\xA9xyzw"},
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 3, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},  // euro signs
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80!x", 3, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80!"},  // emoji cut whole
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateWithEllipsis(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(OstrelTest, ClosingAllWindowsKeepsTheirIdsInTheDrawOrder) {
  test::TestDesktop d;
  d.AddWindow(1, -1, 1, 0, 0);
  // Window 2 is only stored, which shows that FindWindow looks in the store and not in the order.
  d.ostrel.CreateWindow<GLWindow>(2, 2);
  EXPECT_NE(d.ostrel.FindWindow(2), nullptr) << "found though not in the draw order";
  d.ostrel.CloseAllWindows();
  // The order still names window 1 after it is deleted, so code that walks zOrder must expect ids
  // without a window. FindFocusedWindow below meets such an id and returns null.
  EXPECT_EQ(d.ostrel.zOrder, std::vector<int>{1});
  EXPECT_EQ(d.ostrel.FindWindow(1), nullptr);
  EXPECT_EQ(d.ostrel.FindFocusedWindow(), nullptr);
}
