/*
 * Checks the conversion between a size and a grid of whole cells, and the basic vector operations.
 * CalcGrid drops partial cells, so CalcSize afterwards gives the covered size rather than the one
 * first set.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "framework/core/core.h"
#include "framework/core/grid.h"
#include "framework/core/log.h"
#include "framework/core/vec.h"

TEST(Grid2I, CellsFromSizeAndBack) {
  Grid2I grid{1000, 600, 0, 0, 16, 32};
  grid.CalcGrid();
  // 1000 / 16 is 62.5 and 600 / 32 is 18.75; both lose the fraction, and 62 * 16 gives back only
  // 992.
  EXPECT_EQ(grid.columns, 62);
  EXPECT_EQ(grid.rows, 18);
  grid.CalcSize();
  EXPECT_EQ(grid.width, 992);
  EXPECT_EQ(grid.height, 576);

  Grid2I negative{-100, 50, 0, 0, 30, 20};
  negative.CalcGrid();
  EXPECT_EQ(negative.columns, -3) << "truncates toward zero";
  EXPECT_EQ(negative.rows, 2);
}

TEST(Grid2I, ZeroCellSizeIsReportedAndChangesNothing) {
  // Each axis is zero in turn. The counts start at 7 and 9 to show that the valid axis is not
  // computed either.
  for (const auto& cell : {std::pair{0, 16}, std::pair{16, 0}}) {
    Grid2I grid{1000, 600, 7, 9, cell.first, cell.second};
    grid.CalcGrid();
    EXPECT_EQ(grid.columns, 7);
    EXPECT_EQ(grid.rows, 9);
    const auto last = Log::GetHistory().back();
    EXPECT_EQ(last.message, "<Error> Grid2I::CalcGrid() - Invalid Cell Size");
    EXPECT_EQ(last.level, Log::Level::Error);
  }
}

TEST(Vec, Arithmetic) {
  const Vec3D c = Vec3D::Cross({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(c.x, 0.0);
  EXPECT_EQ(c.y, 0.0);
  EXPECT_EQ(c.z, 1.0);
  const Vec3D c2 = Vec3D::Cross({2, 3, 4}, {5, 6, 7});
  EXPECT_EQ(c2.x, -3.0);
  EXPECT_EQ(c2.y, 6.0);
  EXPECT_EQ(c2.z, -3.0);
  EXPECT_EQ(Vec3D::Dot({1, 2, 3}, {4, -5, 6}), 12.0);
  const Vec3D s = Vec3D::Subtract({1, 2, 3}, {4, 6, 8});
  // The weights keep the three differences apart in a single sum.
  EXPECT_EQ(s.x + s.y * 10 + s.z * 100, -3.0 - 40.0 - 500.0);
  const Vec2D a = Vec2D::Add({1, 2}, {3, 4});
  EXPECT_EQ(a.x, 4.0);
  EXPECT_EQ(a.y, 6.0);
  const Vec2D d = Vec2D::Subtract({1, 2}, {3, 5});
  EXPECT_EQ(d.x, -2.0);
  EXPECT_EQ(d.y, -3.0);

  Vec2D v{3, 4};
  v.Normalize();
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.y, 0.8);
  Vec3D w{0, 0, -2};
  w.Normalize();
  EXPECT_DOUBLE_EQ(w.z, -1.0);
  Vec3D zero;
  zero.Normalize();
  // Dividing 0 by a length of 0 gives NaN, so a zero vector does not stay zero.
  EXPECT_TRUE(std::isnan(zero.x));
}
