/*
 * Derives cell sizes by integer arithmetic, so size 11 is 5 wide and 11 high.
 */
#include "tests/framework/widgets/widget_fixture.h"

namespace test {

widgets::CellMetrics TestCells() {
  widgets::CellMetrics m;
  m.width = [](int size) { return size / 2; };
  m.height = [](int size) { return size; };
  return m;
}

}  // namespace test
