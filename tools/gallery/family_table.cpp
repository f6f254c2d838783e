// The table: 200 rows in three columns with both scroll bars; the dump tells
// where its header, rows and column borders are drawn.
#include <cmath>
#include <memory>

#include "framework/widgets/gl_scroll_bar.h"
#include "framework/widgets/gl_table.h"
#include "framework/widgets/widget_support.h"
#include "tools/gallery/gallery.h"

namespace {

// Fills a table with generated rows, ties it to two scroll bars and counts row activations. The
// report reads the table's selection, scroll position and column borders afresh at each dump and
// turns the positions from NDC into pixels.
void BuildTable(GalleryPage& page) {
  GLTable* table = page.Add<GLTable>("grid", "Table", 0.04, 0.10, 0.91,
                                     0.86);
  auto* vertical = page.Add<GLScrollBarV>("grid_v", "", 0.92, 0.10, 0.96, 0.86);
  auto* horizontal = page.Add<GLScrollBarH>("grid_h", "", 0.04, 0.88, 0.91, 0.94);
  table->SetColumns({"Action", "Key", "Note"});
  table->SetColumnFractions({0.4, 0.25, 0.35});
  std::vector<std::vector<std::string>> rows;
  // Keys cycle from F1 to F12: row 11 gets F12 and row 12 gets F1 again. The note is filled where
  // i is a multiple of 3 (0, 3, 6) and is an empty cell elsewhere.
  for (int i = 0; i < 200; ++i)
    rows.push_back({"action " + std::to_string(i), "F" + std::to_string(i % 12 + 1), i % 3 ? "" : "every third"});
  table->SetRows(std::move(rows));
  table->SetScrollBarV(vertical);
  table->SetScrollBarH(horizontal);
  auto activations = std::make_shared<long>(0);
  table->rowActivatedListeners.push_back([activations](int) { ++*activations; });
  page.Report("grid", [table, activations] {
    const double W = widgets::ScreenW(*table), H = widgets::ScreenH(*table);
    std::vector<double> edges;
    double content = 0.0;
    table->ComputeColumnEdges(edges, content);
    // NDC x runs from -1 at the left to 1 at the right: with W = 1000, x = -0.5 gives 250.
    const auto px = [W](double x) { return std::lround((x + 1) / 2 * W); };
    // NDC y points up and pixel y down, hence the flip: with H = 800, y = 0.5 gives 200.
    const auto py = [H](double y) { return std::lround((1 - y) / 2 * H); };
    // A row height is a length, not a position, so row_h is scaled by H / 2 without the flip.
    std::string out = GalleryInt("active_row", table->activeRow) + GalleryInt("active_col", table->activeCol) +
                      GalleryInt("sel_r1", table->selStartRow) + GalleryInt("sel_c1", table->selStartCol) +
                      GalleryInt("sel_r2", table->selEndRow) + GalleryInt("sel_c2", table->selEndCol) +
                      GalleryInt("scroll", table->scrollIndex) + GalleryInt("editing", table->editing ? 1 : 0) +
                      GalleryInt("activations", *activations) +
                      GalleryInt("body_top", py(table->y1 - table->HeaderHeight())) +
                      GalleryInt("header_mid", py(table->y1 - table->HeaderHeight() / 2)) +
                      GalleryValue("row_h", table->RowHeight() * H / 2);
    for (size_t i = 0; i < edges.size(); ++i) out += GalleryInt("edge" + std::to_string(i), px(edges[i]));
    // Printed in thousandths, so 0.4 comes out as 400; with no custom fractions it is 0.
    out += GalleryValue("frac0", table->customColumnFractions.empty() ? 0.0 : table->customColumnFractions[0]);
    return out;
  });
}

}  // namespace

GALLERY_FAMILY(60, "table", "Table", BuildTable);
