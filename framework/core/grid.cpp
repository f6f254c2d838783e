/*
 * Converts between a grid's size and its cell counts: width 100 with cells of 30 gives 3 columns,
 * from which CalcSize makes width 90.
 */
#include "framework/core/grid.h"

#include "framework/core/core.h"

void Grid2I::CalcGrid() {
  if (cellWidth == 0 || cellHeight == 0) {
    CorePrint("<Error> Grid2I::CalcGrid() - Invalid Cell Size\n");
    return;
  }
  columns = width / cellWidth;
  rows = height / cellHeight;
}

void Grid2I::CalcSize() {
  width = cellWidth * columns;
  height = cellHeight * rows;
}
