/*
 * Checks how pixel sizes follow two process-wide factors, a base scale and a zoom. The setters
 * clamp and return what they stored, and the scaling functions then read those stored factors, so
 * each test sets them before it computes. The fixture restores both around each test, since a
 * leftover factor would change the results of the next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/render/ui_scale.h"

namespace {

// The factors are process-wide; every test starts from 1 and puts them back.
class UIScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    UIScale::SetBaseScale(1.0);
    UIScale::SetZoom(1.0);
  }
};

TEST_F(UIScaleTest, StartsAtOne) {
  EXPECT_EQ(UIScale::GetBaseScale(), 1.0);
  EXPECT_EQ(UIScale::GetZoom(), 1.0);
}

TEST_F(UIScaleTest, SettersClampAndReturnTheStoredValue) {
  struct Row {
    double in, zoom, base;
  } rows[] = {{5.0, 3.0, 4.0},
              {0.1, 0.2, 0.25},
              {1.5, 1.5, 1.5},
              {-2.0, 0.2, 0.25},
              {std::numeric_limits<double>::quiet_NaN(), 0.2, 0.25}};
  // Zoom is held to 0.2..3 and the base scale to 0.25..4. NaN must become the minimum: if stored,
  // it would spread into every scaled size.
  for (const Row& r : rows) {
    EXPECT_EQ(UIScale::SetZoom(r.in), r.zoom) << r.in;
    EXPECT_EQ(UIScale::GetZoom(), r.zoom) << r.in;
    EXPECT_EQ(UIScale::SetBaseScale(r.in), r.base) << r.in;
    EXPECT_EQ(UIScale::GetBaseScale(), r.base) << r.in;
  }
}

TEST_F(UIScaleTest, ScalePxFollowsZoomAndBounds) {
  struct Row {
    double base, zoom;
    int px, min, max, expect;
  } rows[] = {
      {1.0, 0.2, 20, 8, 256, 8},                                   // 4 -> raised to min
      {1.0, 3.0, 20, 8, 256, 60},   {1.0, 1.0, 20, 30, 10, 30},    // max below min: min
      {1.0, 1.0, 500, 0, -5, 1},                                   // both bounds below 1: 1
      {1.0, 1.0, -7, -100, 100, 1},                                // lower bound is at least 1
      {2.5, 1.0, 1, 1, 100, 3},                                    // 2.5 rounds away from zero
      {1.0, 2.5, 1, 1, 100, 3},     {4.0, 3.0, 100, 1, 256, 256},  // 1200 capped
  };
  for (const Row& r : rows) {
    UIScale::SetBaseScale(r.base);
    UIScale::SetZoom(r.zoom);
    // The size is px * base * zoom, rounded and then bounded. The minimum is first raised to 1 and
    // the maximum to the minimum, so bounds of 0 and -5 both become 1.
    EXPECT_EQ(UIScale::ScalePx(r.px, r.min, r.max), r.expect) << r.base << " " << r.zoom << " " << r.px;
  }
}

TEST_F(UIScaleTest, UnzoomedIgnoresTheZoom) {
  UIScale::SetZoom(3.0);
  UIScale::SetBaseScale(2.0);
  EXPECT_EQ(UIScale::ScalePxUnzoomed(10, 1, 100), 20);
  // 10 * 2 * 3 = 60, while the unzoomed call above stops at 10 * 2 = 20.
  EXPECT_EQ(UIScale::ScalePx(10, 1, 100), 60);
}

TEST_F(UIScaleTest, ZoomValueAndClamp) {
  UIScale::SetZoom(2.0);
  EXPECT_DOUBLE_EQ(UIScale::ZoomValue(0.01, 0.0, 1.0), 0.02);
  // 0.8 * 2 = 1.6 is cut to the upper bound. When the bounds are crossed, as in two cases below,
  // the lower one wins.
  EXPECT_DOUBLE_EQ(UIScale::ZoomValue(0.8, 0.0, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(UIScale::ZoomValue(0.5, 0.3, 0.1), 0.3);  // hi below lo: lo
  EXPECT_DOUBLE_EQ(UIScale::Clamp(-1.0, 0.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(UIScale::Clamp(0.4, 0.0, 1.0), 0.4);
  EXPECT_DOUBLE_EQ(UIScale::Clamp(7.0, 2.0, 1.0), 2.0);
}

}  // namespace
