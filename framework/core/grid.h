#pragma once
// An integer grid of equal cells.

struct Grid2I {
  int width = 0;
  int height = 0;
  int columns = 0;
  int rows = 0;
  int cellWidth = 0;
  int cellHeight = 0;

  // Columns and rows that fit the size (truncating); a zero cell size is
  // reported and changes nothing.
  void CalcGrid();
  // The size that the cells cover.
  void CalcSize();
};
