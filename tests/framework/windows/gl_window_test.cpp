// A window's title segments and its geometry, on a 1600 x 900 screen.
#include "framework/windows/gl_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/framework/windows/desktop_fixture.h"

namespace {

// The segments come out in the order titleSegments iterates, and the expected strings below rely
// on that being key order: __legacy_center, then __legacy_left, then __legacy_right.
std::string Segments(const GLWindow& w) {
  std::string out;
  for (const auto& [key, s] : w.titleSegments) out += key + "=" + s.text + "@" + std::to_string(s.alignment) + ";";
  return out;
}

}  // namespace

// One part goes to the left. Two go left and right. With three or more, the second is centred and
// the rest is joined with " | " on the right, so "a|b|c|d" gives "c | d". Parts are trimmed and
// blank ones dropped, and a title with a newline gives no segments, though w->title still keeps
// the given string unchanged.
TEST(GLWindowTest, TitlesSplitIntoAlignedSegments) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  struct Case {
    std::string title;
    std::string segments;
  } cases[] = {
      {"a|b|c|d", "__legacy_center=b@1;__legacy_left=a@0;__legacy_right=c | d@2;"},
      {" a | b ", "__legacy_left=a@0;__legacy_right=b@2;"},  // the centre of the title before is gone
      {"only", "__legacy_left=only@0;"},
      {" | |  ", ""},
      {"two\nlines|x", ""},
      {"", ""},
  };
  w->SetTitleSegment("own", "kept", 1, 5);
  for (const Case& c : cases) {
    w->SetTitle(c.title);
    EXPECT_EQ(w->title, c.title);
    // Taken out before the comparison so that the string holds only what SetTitle made, then put
    // back to be present during the next SetTitle.
    w->RemoveTitleSegment("own");
    EXPECT_EQ(Segments(*w), c.segments) << c.title;
    w->SetTitleSegment("own", "kept", 1, 5);
  }
  EXPECT_TRUE(w->titleSegments.at("own").shown);
  // An empty text keeps the entry but marks it not shown, while an empty key stores nothing at
  // all.
  w->SetTitleSegment("own", "", 1, 5);
  EXPECT_FALSE(w->titleSegments.at("own").shown);
  w->SetTitleSegment("", "ignored", 0, 0);
  EXPECT_EQ(w->titleSegments.count(""), 0u);
  w->ClearTitleSegments();
  EXPECT_TRUE(w->titleSegments.empty());
}

// NDC runs over 2 units, so a pixel is 2/1600 wide and 2/900 high: the inset of 10/1600 is 5
// pixels and the footer of 44/900 is 22. At zoom 2 the title bar would be 0.135, but 45 % of the
// height of 200/900 is 0.1. At zoom 0.2 the grip would be 1.6 pixels and is raised to 2.
TEST(GLWindowTest, MetricsFollowTheZoomAndTheirLimits) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, 0.5 - 200.0 / 900);  // 100 pixels high
  struct Case {
    double zoom;
    double border, insetX, grip, title, footer;
  } cases[] = {
      {1.0, 20, 10.0 / 1600, 8, 0.0675, 44.0 / 900},
      {2.0, 40, 20.0 / 1600, 16, 0.1, 88.0 / 900},  // the title bar stops at 45 % of the height
      {0.2, 4, 2.0 / 1600, 2, 0.0135, 8.8 / 900},   // the grip stops at 2 pixels
  };
  w->footerOn = true;
  for (const Case& c : cases) {
    UIScale::SetZoom(c.zoom);
    EXPECT_NEAR(w->GetBorderPx(), c.border, 1e-9) << c.zoom;
    EXPECT_NEAR(w->GetBorderInsetX(), c.insetX, 1e-12) << c.zoom;
    EXPECT_NEAR(w->GetResizeGripPx(), c.grip, 1e-9) << c.zoom;
    EXPECT_NEAR(w->GetTitleBarHeight(), c.title, 1e-9) << c.zoom;
    EXPECT_NEAR(w->GetFooterHeight(), c.footer, 1e-12) << c.zoom;
  }
  // The zoom is static and not part of the window, so it is set back before the checks that expect
  // unscaled sizes.
  UIScale::SetZoom(1.0);
  // The height limit applies at zoom 1 too: 0.45 * 120 / 900 is 0.06, less than the usual 0.0675.
  w->y2 = 0.5 - 120.0 / 900;  // 60 pixels high
  EXPECT_NEAR(w->GetTitleBarHeight(), 0.45 * 120.0 / 900, 1e-12);
  // 160 pixels at 2/1600 each make 0.2, and a negative minimum counts as zero.
  w->minWidth = 160;
  w->minHeight = -5;
  EXPECT_NEAR(w->GetMinWidthNdc(), 0.2, 1e-12);
  EXPECT_EQ(w->GetMinHeightNdc(), 0.0);
  w->footerOn = false;
  EXPECT_EQ(w->GetFooterHeight(), 0.0);
}

TEST(GLWindowTest, TitleBarButtonsSitFromTheRightEdge) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  const double t = 0.0675, ix = 10.0 / 1600, iy = 10.0 / 900;
  double x1, y1, x2, y2;
  for (int slot = 0; slot < 3; ++slot) {
    const int button = slot == 0 ? ChromeClose : slot == 1 ? ChromeWindowed : ChromeMaximize;
    ASSERT_TRUE(w->GetChromeButtonRect(button, x1, y1, x2, y2));
    // Slots are 0.56 of the title height apart and buttons 0.55 wide, which leaves a gap of 0.01.
    // Slot 0 spans 0.444475 to 0.4816 and slot 1 ends at 0.4438.
    EXPECT_NEAR(x2, 0.5 - ix - (0.18 + 0.56 * slot) * t, 1e-12);
    EXPECT_NEAR(x1, x2 - 0.55 * t, 1e-12);
    // y1 is the upper edge and y2 the lower, as in a window's own rect, so y1 is the larger
    // number.
    EXPECT_NEAR(y1, 0.5 - iy - 0.18 * t, 1e-12);
    EXPECT_NEAR(y2, 0.5 - iy - t + 0.18 * t, 1e-12);
  }
  EXPECT_FALSE(w->GetChromeButtonRect(ChromeIconify, x1, y1, x2, y2)) << "iconify has no button";
  w->visible = false;
  EXPECT_FALSE(w->GetChromeButtonRect(ChromeClose, x1, y1, x2, y2));
  w->visible = true;
  w->titleBar = false;
  EXPECT_FALSE(w->GetChromeButtonRect(ChromeClose, x1, y1, x2, y2));
}

TEST(GLWindowTest, ClientChildAndFooterRects) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  GLChildWindow* child = w->AddChild<GLChildWindow>(4, 4);
  const double ix = 10.0 / 1600, iy = 10.0 / 900, t = 0.0675, f = 44.0 / 900;
  w->footerOn = true;
  double cx1, cy1, cx2, cy2, x1, y1, x2, y2;
  // Under a title bar the top gets no border inset of its own, while the bottom gives up both
  // border and footer: the area runs from 0.4325 down to -0.44.
  w->GetClientRect(cx1, cy1, cx2, cy2);
  EXPECT_NEAR(cx1, -0.5 + ix, 1e-12);
  EXPECT_NEAR(cy1, 0.5 - t, 1e-12);
  EXPECT_NEAR(cx2, 0.5 - ix, 1e-12);
  EXPECT_NEAR(cy2, -0.5 + iy + f, 1e-12);
  w->GetChildRect(child, x1, y1, x2, y2);
  EXPECT_NEAR(x1, cx1, 1e-12);
  EXPECT_NEAR(y1, cy1, 1e-12);
  EXPECT_NEAR(x2, cx2, 1e-12);
  EXPECT_NEAR(y2, cy2, 1e-12);
  // sy1 is a share of the client height counted from the top, so 0.5 moves the upper edge to the
  // middle and leaves the lower one in place.
  child->sy1 = 0.5;
  w->GetChildRect(child, x1, y1, x2, y2);
  EXPECT_NEAR(y1, (cy1 + cy2) / 2, 1e-12) << "the lower half";
  EXPECT_NEAR(y2, cy2, 1e-12);
  w->GetChildRect(nullptr, x1, y1, x2, y2);
  EXPECT_EQ((std::vector<double>{x1, y1, x2, y2}), (std::vector<double>{0, 0, 0, 0}));

  // The footer sits directly on the bottom border, and its upper edge is where the client area
  // ends.
  ASSERT_TRUE(w->GetFooterRect(x1, y1, x2, y2));
  EXPECT_NEAR(y2, -0.5 + iy, 1e-12);
  EXPECT_NEAR(y1, -0.5 + iy + f, 1e-12);
  w->iconified = true;
  EXPECT_FALSE(w->GetFooterRect(x1, y1, x2, y2));
  w->iconified = false;
  w->footerOn = false;
  EXPECT_FALSE(w->GetFooterRect(x1, y1, x2, y2));

  w->titleBar = false;
  w->bordered = false;
  w->GetClientRect(cx1, cy1, cx2, cy2);
  EXPECT_EQ((std::vector<double>{cx1, cy1, cx2, cy2}), (std::vector<double>{-0.5, 0.5, 0.5, -0.5}));
}

TEST(GLWindowTest, MaximizingRemembersTheFirstWindowedRect) {
  test::TestDesktop d;
  d.ostrel.ShowTopPanel(false, false);
  GLWindow* w = d.AddWindow(1, -0.3, 0.4, 0.2, -0.1);
  w->SetMaximized(false);
  EXPECT_FALSE(w->maximized);
  EXPECT_FALSE(w->hasWindowedRect) << "never maximized: only the flag";
  w->SetMaximized(true);
  // The second call must not save the maximized rect over the windowed one, or the restore below
  // would bring back the wrong rect.
  w->SetMaximized(true);
  EXPECT_NEAR(w->x1, -1 + 16.0 / 1600, 1e-12);
  EXPECT_NEAR(w->y1, 1 - 16.0 / 900, 1e-12);
  // The 77 pixels are the 69 of the status bar and a gap of 8, the same gap as at the top and the
  // left.
  EXPECT_NEAR(w->y2, -1 + 2 * 77.0 / 900, 1e-12) << "77 pixels at the bottom";
  w->SetMaximized(false);
  EXPECT_EQ((std::vector<double>{w->x1, w->y1, w->x2, w->y2}), (std::vector<double>{-0.3, 0.4, 0.2, -0.1}));

  w->SetWindowedRect(-0.1, 0.1, 0.1, -0.1);
  // The flag is set by hand, so the restore works from the rect just given. Its width of 0.2 is
  // below the minimum of 1.0 and grows to -0.5 and 0.5 about the centre 0; the height stays.
  w->maximized = true;
  w->minWidth = 800;  // one NDC unit
  w->SetMaximized(false);
  EXPECT_NEAR(w->x1, -0.5, 1e-12) << "a small saved rect grows about its centre";
  EXPECT_NEAR(w->x2, 0.5, 1e-12);
  EXPECT_NEAR(w->y1, 0.1, 1e-12);
}

TEST(GLWindowTest, TheBorderHidesWhenNoClickCameForItsTime) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -0.5, 0.5, 0.5, -0.5);
  w->UpdateAutoClose();
  EXPECT_TRUE(w->borderShown) << "the timer is off";
  w->SetAutoClose(true, 2.0);
  w->UpdateAutoClose();
  EXPECT_FALSE(w->borderShown) << "no click yet";
  w->RestartAutoClose();
  // The limit is exclusive: after exactly 2.0 seconds the border still shows, and a millisecond
  // later it hides.
  d.Advance(2.0);
  w->UpdateAutoClose();
  EXPECT_TRUE(w->borderShown);
  d.Advance(0.001);
  w->UpdateAutoClose();
  EXPECT_FALSE(w->borderShown);
  // Switching the timer off brings a hidden border back at once, without another UpdateAutoClose.
  w->SetAutoClose(false, 0);
  EXPECT_TRUE(w->borderShown);
}

// The lobby window's shape: no chrome, not movable or resizable, opaque, the
// whole client area, one widget filling it.
TEST(GLWindowTest, AFullClientWindowGivesItsWholeAreaToItsChild) {
  test::TestDesktop d;
  GLWindow* w = d.AddWindow(1, -1, 1, 1, -1);
  w->titleBar = w->movable = w->transformable = w->footerOn = false;
  w->opaque = true;
  GLChildWindow* view = w->AddChild<GLChildWindow>(1, 1);
  double x1, y1, x2, y2;
  // With no title bar the top edge takes the border inset like the other three sides.
  w->GetChildRect(view, x1, y1, x2, y2);
  EXPECT_NEAR(x1, -1 + 10.0 / 1600, 1e-12) << "inside the border";
  EXPECT_NEAR(y1, 1 - 10.0 / 900, 1e-12);
  EXPECT_NEAR(x2, 1 - 10.0 / 1600, 1e-12);
  EXPECT_NEAR(y2, -1 + 10.0 / 900, 1e-12);
  EXPECT_EQ(view->label, "1:1:");
  EXPECT_FALSE(w->GetChromeButtonRect(ChromeClose, x1, y1, x2, y2));
}
