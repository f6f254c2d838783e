// Scroll bars: clamping, thumb geometry, paging, jumping, dragging, wheel.
#include "framework/widgets/gl_scroll_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/framework/widgets/widget_fixture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ScrollBarValues, ClampValuesBringsEveryValueIntoRange) {
  struct Case {
    double in;
    double position, pageStep, thumbFraction;
  };
  // The same input for all three values.
  const Case cases[] = {{1.5, 1.0, 1.0, 1.0},  {-0.2, 0.0, 0.0, 0.02},  {kNaN, 0.0, 0.0, 0.02},
                        {kInf, 0.0, 1.0, 1.0}, {-kInf, 0.0, 0.0, 0.02}, {0.001, 0.001, 0.001, 0.02}};
  for (const Case& c : cases) {
    GLScrollBarV bar(1);
    bar.position = bar.pageStep = bar.thumbFraction = c.in;
    bar.ClampValues();
    EXPECT_DOUBLE_EQ(bar.position, c.position) << c.in;
    EXPECT_DOUBLE_EQ(bar.pageStep, c.pageStep) << c.in;
    EXPECT_DOUBLE_EQ(bar.thumbFraction, c.thumbFraction) << c.in;
  }
}

class ScrollBarTest : public ::testing::Test {
 protected:
  // A vertical bar 40 x 400 px and a horizontal one 400 x 40 px.
  ScrollBarTest() {
    v = desk.Add<GLScrollBarV>(1);
    v->Draw(-0.5, 0.5, -0.5 + desk.PxX(40), 0.5 - desk.PxY(400), 0, 0);
    h = desk.Add<GLScrollBarH>(2);
    h->Draw(0.0, 0.5, desk.PxX(400), 0.5 - desk.PxY(40), 0, 0);
  }
  void Thumb(const GLScrollBarBase& bar, double& l, double& t, double& r, double& b) { bar.GetThumbRect(l, t, r, b); }
  test::WidgetDesk desk;
  GLScrollBarV* v = nullptr;
  GLScrollBarH* h = nullptr;
};

TEST_F(ScrollBarTest, TheThumbIsAtLeastNinePixelsAndNeverLongerThanTheTrack) {
  double l, t, r, b, tl, tt, tr, tb;
  v->GetTrackRect(tl, tt, tr, tb);
  EXPECT_NEAR(tt - tb, desk.PxY(400 - 6), 1e-12);  // 3 px inset at both ends
  EXPECT_NEAR(tr - tl, desk.PxX(40 - 6), 1e-12);
  v->thumbFraction = 0.001;
  v->ClampValues();
  Thumb(*v, l, t, r, b);
  EXPECT_NEAR(t - b, std::max(18.0 / 900, 0.02 * (tt - tb)), 1e-12);
  // A short bar: the minimum length, at most the track.
  v->Draw(-0.5, 0.5, -0.5 + desk.PxX(40), 0.5 - desk.PxY(12), 0, 0);
  v->GetTrackRect(tl, tt, tr, tb);
  Thumb(*v, l, t, r, b);
  EXPECT_NEAR(t - b, tt - tb, 1e-12);
  // Position 1 puts the thumb at the top of the track, 0 at the bottom.
  v->Draw(-0.5, 0.5, -0.5 + desk.PxX(40), 0.5 - desk.PxY(400), 0, 0);
  v->GetTrackRect(tl, tt, tr, tb);
  v->position = 1;
  Thumb(*v, l, t, r, b);
  EXPECT_NEAR(t, tt, 1e-12);
  v->position = 0;
  Thumb(*v, l, t, r, b);
  EXPECT_NEAR(b, tb, 1e-12);
  // The horizontal bar insets half a pixel at the top and bottom.
  h->GetTrackRect(tl, tt, tr, tb);
  EXPECT_NEAR(tt - tb, desk.PxY(40 - 1), 1e-12);
}

TEST_F(ScrollBarTest, AClickOnTheTrackPagesOncePerPress) {
  v->position = 0.05;
  v->pageStep = 0.1;
  const double x = v->x1 + desk.PxX(20);
  // Below the thumb (near the bottom): 0.05 - 0.1 gives 0.
  desk.Frame(x, v->y2 + desk.PxY(8), false);
  v->MouseProcessing();
  desk.Frame(x, v->y2 + desk.PxY(8), true);
  v->MouseProcessing();
  EXPECT_DOUBLE_EQ(v->position, 0.0);
  EXPECT_TRUE(v->focused);
  EXPECT_TRUE(desk.desktop.ostrel.Pointer().inputConsumed);
  // Held: no repeat. Above the thumb after a release: one page up.
  desk.Frame(x, v->y2 + desk.PxY(8), true);
  v->MouseProcessing();
  desk.Frame(x, v->y1 - desk.PxY(20), false);
  v->MouseProcessing();
  desk.Frame(x, v->y1 - desk.PxY(20), true);
  v->MouseProcessing();
  EXPECT_NEAR(v->position, 0.1, 1e-12);
}

TEST_F(ScrollBarTest, DraggingTheThumbPastTheTopGivesExactlyOne) {
  double l, t, r, b;
  Thumb(*v, l, t, r, b);
  const double x = (l + r) / 2, y = (t + b) / 2;
  desk.Frame(x, y, false);
  v->MouseProcessing();
  EXPECT_TRUE(v->thumbHovered);
  desk.Frame(x, y, true);
  v->MouseProcessing();
  EXPECT_TRUE(v->dragging);
  desk.Frame(x, y + desk.PxY(100), true);
  v->MouseProcessing();
  EXPECT_GT(v->position, 0.2);
  EXPECT_LT(v->position, 0.4);
  desk.Frame(x, 0.99, true);
  v->MouseProcessing();
  EXPECT_DOUBLE_EQ(v->position, 1.0);
  desk.Frame(x, 0.99, false);
  v->MouseProcessing();
  EXPECT_FALSE(v->dragging);
  EXPECT_FALSE(v->pressed);
}

TEST_F(ScrollBarTest, AThumbFillingTheTrackDragsToZero) {
  v->thumbFraction = 1.0;
  v->position = 0.7;
  double l, t, r, b;
  Thumb(*v, l, t, r, b);
  desk.Frame((l + r) / 2, (t + b) / 2, false);
  v->MouseProcessing();
  desk.Frame((l + r) / 2, (t + b) / 2, true);
  v->MouseProcessing();
  desk.Frame((l + r) / 2, (t + b) / 2 + 0.01, true);
  v->MouseProcessing();
  EXPECT_DOUBLE_EQ(v->position, 0.0);
}

TEST_F(ScrollBarTest, TheHorizontalBarJumpsToThePointerAndTellsItsListeners) {
  std::vector<double> changes, starts, ends;
  h->onChange.push_back([&](double p) { changes.push_back(p); });
  h->onChange.push_back(nullptr);  // skipped
  h->onDragStart.push_back([&](double p) { starts.push_back(p); });
  h->onDragEnd.push_back([&](double p) { ends.push_back(p); });
  const double y = (h->y1 + h->y2) / 2;
  desk.Frame(h->x2, y, false);
  h->MouseProcessing();
  desk.Frame(h->x2, y, true);  // the right end
  EXPECT_NO_THROW(h->MouseProcessing());
  EXPECT_DOUBLE_EQ(h->position, 1.0);
  EXPECT_TRUE(h->dragging);
  EXPECT_EQ(starts, std::vector<double>{1.0});
  EXPECT_EQ(changes, std::vector<double>{1.0});
  desk.Frame(h->x2, y, true);  // not moved: no change told
  h->MouseProcessing();
  EXPECT_EQ(changes.size(), 1u);
  desk.Frame(h->x1 - 0.2, y, true);  // dragged past the left end
  h->MouseProcessing();
  EXPECT_DOUBLE_EQ(h->position, 0.0);
  EXPECT_EQ(changes, (std::vector<double>{1.0, 0.0}));
  desk.Frame(h->x1 - 0.2, y, false);
  h->MouseProcessing();
  EXPECT_EQ(ends, std::vector<double>{0.0});
  EXPECT_FALSE(h->dragging);
}

TEST_F(ScrollBarTest, TheWheelStepsAPageOverTheBar) {
  v->position = 0.5;
  h->position = 0.5;
  desk.Frame(v->x1 + desk.PxX(20), v->y1 - desk.PxY(20), false);
  desk.Wheel(3);
  v->MouseProcessing();
  EXPECT_NEAR(v->position, 0.6, 1e-12);  // up raises the vertical bar
  desk.Frame((h->x1 + h->x2) / 2, (h->y1 + h->y2) / 2, false);
  desk.Wheel(3);
  h->MouseProcessing();
  EXPECT_NEAR(h->position, 0.4, 1e-12);  // up moves the horizontal bar left
  // Away from the bar the wheel does nothing.
  desk.Frame(0.9, -0.9, false);
  desk.Wheel(4);
  v->MouseProcessing();
  EXPECT_NEAR(v->position, 0.6, 1e-12);
}

TEST_F(ScrollBarTest, AnEmptyHorizontalBarClearsItsFlags) {
  h->dragging = h->pressed = h->thumbHovered = true;
  h->Draw(0.2, 0.1, 0.1, 0.0, 0, 0);  // inverted
  h->MouseProcessing();
  EXPECT_FALSE(h->dragging || h->pressed || h->thumbHovered);
}

}  // namespace
