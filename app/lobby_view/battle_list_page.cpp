// The Battles page: the control row, the seven-column table of the open
// battles with its draggable column boundaries and scroll bar, and the
// count line. Rows record the battle's id, never their position, so a click
// acts on the battle that was drawn there even when the list has changed
// since.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/battle_list_order.h"
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/sync_state.h"

namespace draw = palvestrine::view_draw;
using palvestrine::BattleInfo;
using palvestrine::ViewAction;

namespace {

// In view units, where y grows upwards: a row's bottom is its top minus this height.
constexpr double kRowHeight = 0.05;
// Column 0 has no title because it holds only the small sync marker of each row; the header loop
// skips empty titles.
constexpr const char* kColumnTitles[7] = {"", "Host", "Map", "Game/mod", "Engine", "Players", "Sync"};

bool TransformEditOn() { return palvestrine::view_draw::Frame().transformEdit; }

// The cell texts of columns 1..6 and whether each is drawn bright.
struct RowCells {
  // Indexed by table column, so entry 0 stays empty and the row loop starts at 1.
  std::string text[7];
  bool bright[7] = {true, true, true, true, true, true, true};
};

RowCells CellsOf(const BattleInfo& battle) {
  RowCells cells;
  cells.text[1] = battle.founder;
  cells.text[2] = battle.mapName.empty() ? "(unknown)" : battle.mapName;
  cells.text[3] = battle.gameName.empty() ? "(unknown)" : battle.gameName;
  cells.text[4] = battle.engineVersion.empty() ? "(auto)" : battle.engineVersion;
  cells.text[5] = palvestrine::BattlePlayerText(battle);
  cells.text[6] = palvestrine::SyncStateName(battle.syncState);
  // Map, game and engine are bright only when present locally; host and player texts keep the
  // default and are always bright.
  cells.bright[2] = battle.mapLocal;
  cells.bright[3] = battle.gameLocal;
  cells.bright[4] = battle.engineLocal;
  cells.bright[6] = battle.syncState == palvestrine::SyncStateReady;
  return cells;
}

}  // namespace

void PalvestrineView::DrawBattleListControls(double left, double top, double right) {
  const palvestrine::BattleListModel& model = client.battleList;
  // 1. Controls.
  const double controlsBottom = top - 0.04;
  // They widen to hold their captions and end before the count line.
  const std::string sortLabel = palvestrine::BattleSortLabel(battles.sortMode);
  // As wide as the count line below can be (it shows at most every battle).
  const std::string allBattles = std::to_string(model.battles.size());
  const std::string counts = "Open battles: " + allBattles + "  Showing: " + allBattles;
  // The same formula and text size place the count line in DrawBattleListPage. Change both
  // together, or the controls may run into the text.
  const double countLeft = std::min(right - 0.26, right - controls.TextWidth(counts, 14));
  // The sort button is measured with "Sort: players", the label with the most characters, and not
  // with the current one, so its requested width stays the same while the modes are cycled. The
  // order of the entries fixes the meaning of c[0] to c[5] below.
  const std::vector<palvestrine::ViewRect> c =
      palvestrine::FlowControlRow({{left, left + 0.085, controls.ButtonWidth("Join")},
                                   {left + 0.094, left + 0.245, controls.ButtonWidth("Sync Missing")},
                                   {left + 0.254, left + 0.35, controls.ButtonWidth("Launch")},
                                   {left + 0.37, left + 0.475, controls.ToggleWidth("Synced")},
                                   {left + 0.485, left + 0.61, controls.ToggleWidth("Joinable")},
                                   {left + 0.62, left + 0.76, controls.ButtonWidth("Sort: players")}},
                                  top, controlsBottom, 0.009, countLeft - 0.012);
  // One caption size is worked out for the whole row and handed to all six controls, so their
  // texts match. Here the sort button counts with its current label, since that is what gets
  // drawn.
  const int pixels = controls.RowCaptionPixels({{"Join", controls.ButtonCaptionRoom(c[0].right - c[0].left)},
                                                {"Sync Missing", controls.ButtonCaptionRoom(c[1].right - c[1].left)},
                                                {"Launch", controls.ButtonCaptionRoom(c[2].right - c[2].left)},
                                                {"Synced", controls.ToggleCaptionRoom(c[3].right - c[3].left)},
                                                {"Joinable", controls.ToggleCaptionRoom(c[4].right - c[4].left)},
                                                {sortLabel, controls.ButtonCaptionRoom(c[5].right - c[5].left)}});
  controls.AddButton("Join", c[0].left, top, c[0].right, controlsBottom, +ViewAction::JoinBattle, 0, pixels);
  controls.AddButton("Sync Missing", c[1].left, top, c[1].right, controlsBottom, +ViewAction::SyncBattle, 0, pixels);
  controls.AddButton("Launch", c[2].left, top, c[2].right, controlsBottom, +ViewAction::LaunchBattle, 0, pixels);
  controls.AddToggle("Synced", battles.syncedOnly, c[3].left, top, c[3].right, controlsBottom,
                     +ViewAction::ToggleSynced, pixels);
  controls.AddToggle("Joinable", battles.joinableOnly, c[4].left, top, c[4].right, controlsBottom,
                     +ViewAction::ToggleJoinable, pixels);
  controls.AddButton(sortLabel, c[5].left, top, c[5].right, controlsBottom, +ViewAction::CycleBattleSort, 0, pixels);
}

// Fills edges with eight x positions, column k lying between edges[k] and edges[k + 1]. It also
// stores the table and header rectangles in battles, and DrawBattleListPage places its rows from
// these, so this has to run before the rows are drawn.
void PalvestrineView::DrawBattleTableFrame(double left, double top, double right, double bottom, double edges[8]) {
  const auto& pal = palvestrine::Palette();
  // 2. Column widths: the fractions are scaled back to a sum of 1.
  double sum = 0.0;
  for (const double f : battles.columnFractions) sum += f;
  // Keeps the division below away from zero. If every fraction is 0 they all stay 0 and the
  // columns collapse onto the left edge.
  const double s = std::max(sum, 0.001);
  // The stored fractions themselves are rewritten, so the correction lasts beyond this frame. With
  // a sum of 1.25, a fraction of 0.25 becomes 0.2. The tolerance leaves them alone when only
  // rounding separates the sum from 1.
  if (std::abs(s - 1.0) > 0.0001) {
    for (double& f : battles.columnFractions) f /= s;
  }
  const double width = std::max(right - left, 0.001);
  edges[0] = left;
  double acc = 0.0;
  for (int k = 0; k < 7; ++k) {
    // A running sum gives each right edge: with left 0, width 2 and fractions 0.1 and 0.2 first,
    // edges[1] is 0.2 and edges[2] is 0.6.
    acc += battles.columnFractions[k];
    edges[k + 1] = left + width * acc;
  }
  // Only the six inner boundaries are dividers; the table's outer edges are left out. Divider k is
  // the right edge of column k.
  for (int k = 0; k < 6; ++k) battles.columnDividers[k] = edges[k + 1];
  battles.table = {left, top - 0.06, right, bottom + 0.014};
  battles.header = {left, top - 0.06, right, top - 0.106};

  // 3. Frame and header.
  draw::FillRect(left, battles.table.top, right, battles.table.bottom, pal.tables.tableFill);
  // Painted after the table fill, which covers the header band too.
  draw::FillRect(left, battles.header.top, right, battles.header.bottom, pal.tables.tableHeader);
  draw::Line(left, battles.header.top, right, battles.header.top, pal.accent, 1.0);
  draw::Line(left, battles.header.bottom, right, battles.header.bottom, pal.accent, 1.0);
  draw::Line(left, battles.table.bottom, right, battles.table.bottom, pal.tables.tableEdge, 1.0);
  for (int k = 0; k < 7; ++k) {
    draw::Line(edges[k], battles.table.top, edges[k], battles.table.bottom, pal.tables.columnLine, 1.0);
    if (kColumnTitles[k][0] == '\0') continue;
    // The 0.016 is a margin of 0.008 on both sides of the text. The lower bound keeps the width
    // positive when a column is narrower than its margins.
    const double fit = std::max(edges[k + 1] - edges[k] - 0.016, 0.001);
    controls.DrawText(controls.FitTextToWidth(kColumnTitles[k], fit), edges[k] + 0.008, top - 0.084, 13, pal.text);
  }
  draw::Line(right, battles.table.top, right, battles.table.bottom, pal.tables.columnLine, 1.0);

  // 4. Divider grips; wider ones over the body in layout edit mode.
  const bool editMode = TransformEditOn();
  for (const double x : battles.columnDividers) {
    draw::FillRect(x - 0.003, battles.header.top, x + 0.003, battles.header.bottom, pal.tables.dividerHover);
    draw::Line(x, battles.header.top, x, battles.header.bottom, pal.highlight, 1.0);
    if (editMode) {
      draw::FillRect(x - 0.004, battles.table.top, x + 0.004, battles.table.bottom, pal.tables.dividerDrag);
      draw::Line(x, battles.table.top, x, battles.table.bottom, pal.highlight, 1.2);
    }
  }
}

void PalvestrineView::DrawBattleListPage(double left, double top, double right, double bottom) {
  const auto& pal = palvestrine::Palette();
  const palvestrine::BattleListModel& model = client.battleList;
  DrawBattleListControls(left, top, right);
  double edges[8];
  DrawBattleTableFrame(left, top, right, bottom, edges);

  // 5, 6. The kept battles in their order (cached while nothing changes).
  const std::vector<int>& kept = battles.order.Of(model, battles.syncedOnly, battles.joinableOnly, battles.sortMode);
  const int total = static_cast<int>(model.battles.size());
  const int shown = static_cast<int>(kept.size());

  // 7. Count line, kept inside the page: with a wide font it starts further
  // left rather than running into the side panel.
  const std::string countLine = "Open battles: " + std::to_string(total) + "  Showing: " + std::to_string(shown);
  controls.DrawText(countLine, std::min(right - 0.26, right - controls.TextWidth(countLine, 14)), top - 0.01, 14,
                    pal.highlight);

  // 10. Empty list.
  if (total == 0 || shown == 0) {
    // The early return skips the clamping further down, so the scroll state is reset here. When
    // battles show up again the list starts at its top.
    battles.list.offset = 0;
    battles.list.maxOffset = 0;
    controls.DrawText(total == 0 ? "No battles received yet." : "No battles match the active filters.", left + 0.018,
                      top - 0.156, 14, pal.text);
    return;
  }

  // 9. Rows: as many as fit; the rest is reached with the wheel or the bar.
  const int fitting =
      std::max(static_cast<int>(std::floor((battles.header.bottom - battles.table.bottom) / kRowHeight + 1e-9)), 0);
  // With 25 battles shown and room for 10, the largest offset is 15, which puts the last battle on
  // the bottom row.
  battles.list.maxOffset = std::max(shown - fitting, 0);
  // The offset is kept between frames and the list may have shrunk meanwhile: an offset of 15 with
  // 12 battles shown and room for 10 becomes 2.
  battles.list.offset = std::clamp(battles.list.offset, 0, battles.list.maxOffset);
  const bool scrolls = battles.list.maxOffset > 0;
  // Rows give up a strip of 0.018 for the scroll bar, which spans right - 0.014 to right - 0.004.
  const double rowRight = scrolls ? right - 0.018 : right;
  // The wheel area is the whole table body, including the scroll bar's strip but not the header.
  battles.list.wheelX1 = left;
  battles.list.wheelY1 = battles.header.bottom;
  battles.list.wheelX2 = right;
  battles.list.wheelY2 = battles.table.bottom;
  const int first = battles.list.offset;
  // Stops at the end of the kept list when it is shorter than the room; with no room at all, last
  // equals first and no row is drawn.
  const int last = std::min(first + fitting, shown);
  for (int j = first; j < last; ++j) {
    // j is a position in the sorted order, while index is a position in model.battles. The
    // selection below is compared with index, so the highlight follows the battle when the sorting
    // changes.
    const int index = kept[static_cast<size_t>(j)];
    const BattleInfo& battle = model.battles[static_cast<size_t>(index)];
    const int drawn = j - first;
    const double rowTop = battles.header.bottom - drawn * kRowHeight;
    const double rowBottom = rowTop - kRowHeight;
    draw::TableRowBand(left, rowTop, rowRight, rowBottom, drawn, index == model.selected, pal.tables.selectedBattle);
    const bool ready = battle.syncState == palvestrine::SyncStateReady;
    draw::FillRect(left + 0.01, rowTop - 0.015, left + 0.024, rowTop - 0.029, ready ? pal.brightText : pal.highlight);
    const RowCells cells = CellsOf(battle);
    for (int k = 1; k < 7; ++k) {
      // The last column ends at rowRight and not at its own edge when the table scrolls, which
      // keeps its text out from under the bar.
      const double fit = std::max(std::min(edges[k + 1], rowRight) - edges[k] - 0.016, 0.001);
      // A sync state other than ready takes the same highlight colour as the row's marker square;
      // a map, game or engine that is not local takes the alert colour.
      const GLColor* colour = cells.bright[k] ? pal.brightText : (k == 6 ? pal.highlight : pal.alert);
      controls.DrawText(controls.FitTextToWidth(cells.text[k], fit), edges[k] + 0.008, rowTop - 0.023, 13, colour);
    }
    // The region ends at rowRight, so a row does not claim clicks on the scroll bar's strip.
    hitRegions.push_back({left, rowTop, rowRight, rowBottom, +ViewAction::SelectBattleRow, battle.id, {}});
  }

  // The scroll bar along the table's right edge.
  if (scrolls) {
    controls.DrawListScrollBar(battles.list, right - 0.014, battles.header.bottom, right - 0.004, battles.table.bottom,
                               fitting, shown, 0.04, false);
  }
}
