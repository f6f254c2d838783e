// Labels: font size, line budget and placement.
#include "framework/widgets/gl_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/widgets/widget_fixture.h"

namespace {

// Checks the label's layout as plain numbers, without drawing. Layout takes a box in screen units,
// where 1600 x 900 pixels span 2 units each way and y grows upwards, and returns the font size in
// pixels and the placed lines. Each test sets the label's public fields first and then lays it out
// again.
class LabelLayoutTest : public ::testing::Test {
 protected:
  LabelLayoutTest() {
    label = desk.Add<GLLabel>(1);
    label->text = "first\nsecond\nthird";
  }
  // A box of w x h pixels with its top-left corner at the screen's centre.
  LabelLayout Layout(double wPx, double hPx) {
    // The box hangs down from the centre, so its bottom edge is negative.
    return label->Layout(0.0, 0.0, desk.PxX(wPx), -desk.PxY(hPx), 1600, 900, test::TestCells());
  }
  test::WidgetDesk desk;
  GLLabel* label = nullptr;
};

TEST_F(LabelLayoutTest, FontSizeFromHeightOrFittedGivenSize) {
  label->text = "x";
  EXPECT_EQ(Layout(200, 40).px, 26);  // floor(0.65 * 40)
  label->fontSize = 16;
  EXPECT_EQ(Layout(200, 100).px, 42);  // lround(16 * 100 / 38.4)
  EXPECT_EQ(Layout(200, 10).px, 8);    // ratio 0.5 at least: 8
  // With fitting off the given size is used as it is, whatever the height.
  label->fitFontToHeight = false;
  EXPECT_EQ(Layout(200, 100).px, 16);
}

TEST_F(LabelLayoutTest, LineBudgetDropsLinesFromTheEnd) {
  label->fontSize = 20;
  label->fitFontToHeight = false;
  // (40 - 16) / (1.15 * 20) = 1 line.
  LabelLayout one = Layout(400, 40);
  ASSERT_EQ(one.lines.size(), 1u);
  EXPECT_EQ(one.lines[0].text, "first");
  // maxLines 3 overrides the budget even when the lines overflow.
  label->maxLines = 3;
  // Three lines need 69 pixels (3 * 23) in a box of 40.
  EXPECT_EQ(Layout(400, 40).lines.size(), 3u);
}

TEST_F(LabelLayoutTest, WrapsAtTheWidthWithAtLeastFourColumns) {
  label->fontSize = 20;
  label->fitFontToHeight = false;
  label->wordWrap = true;
  label->maxLines = 10;
  // No margin, so that all of the box width counts for the columns.
  label->margin = 0;
  label->text = "abcdefghijkl";
  // 40 px hold 4 cells of 10 px.
  EXPECT_EQ(Layout(40, 400).lines.size(), 3u);
  // 20 px hold 2 cells: still 4 columns.
  EXPECT_EQ(Layout(20, 400).lines.size(), 3u);
}

TEST_F(LabelLayoutTest, PlacesLinesByAlignment) {
  label->fontSize = 20;
  label->fitFontToHeight = false;
  label->text = "a\nb";
  label->margin = 8;
  const double hPx = 200;
  const double step = 1.15 * 20 * 2 / 900.0;
  const double half = 20 / 900.0, padY = 16 / 900.0;
  const double top = 0.0, bottom = -desk.PxY(hPx);

  LabelLayout middle = Layout(400, hPx);
  ASSERT_EQ(middle.lines.size(), 2u);
  // y is a line's centre, so two lines lie half a step above and below the box's middle.
  EXPECT_NEAR(middle.lines[0].y, (top + bottom) / 2 + step / 2, 1e-12);
  EXPECT_NEAR(middle.lines[1].y, (top + bottom) / 2 - step / 2, 1e-12);
  EXPECT_NEAR(middle.lines[0].x, 8 / 1600.0, 1e-12);  // half the margin in pixels
  EXPECT_EQ(middle.lines[0].align, 0);

  label->vAlign = 1;
  label->hAlign = 2;
  LabelLayout topRight = Layout(400, hPx);
  EXPECT_NEAR(topRight.lines[0].y, top - padY - half, 1e-12);
  EXPECT_NEAR(topRight.lines[0].x, desk.PxX(400) - 8 / 1600.0, 1e-12);
  EXPECT_EQ(topRight.lines[0].align, 2);

  label->vAlign = 2;
  label->hAlign = 1;
  LabelLayout bottomCentre = Layout(400, hPx);
  EXPECT_NEAR(bottomCentre.lines[1].y, bottom + padY + half, 1e-12);
  EXPECT_NEAR(bottomCentre.lines[0].x, desk.PxX(400) / 2, 1e-12);
}

TEST_F(LabelLayoutTest, InitSetsTextAndDrawStoresTheRectWithoutARenderer) {
  EXPECT_EQ(desk.Add<GLLabel>(2)->text, "Label");
  // Must work with no renderer set up; the rect is kept for later use.
  label->Draw(-0.5, 0.5, 0.5, -0.5, 0.1, 0.1);
  EXPECT_DOUBLE_EQ(label->x1, -0.5);
  EXPECT_DOUBLE_EQ(label->y2, -0.5);
  EXPECT_FALSE(label->HasState());
}

}  // namespace
