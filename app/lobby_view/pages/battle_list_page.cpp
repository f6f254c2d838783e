// The Battles page: the control row, the seven-column table of the open
// battles with its draggable column boundaries and scroll bar, and the
// count line. Rows record the battle's id, never their position, so a click
// acts on the battle that was drawn there even when the list has changed
// since.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/pages/battle_list_page.h"

#include "app/lobby_view/battle_list_order.h"
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_pointer.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/sync_state.h"

namespace palvestrine {

namespace draw = view_draw;

namespace {

constexpr double kRowHeight = 0.05;
constexpr const char* kColumnTitles[7] = {"", "Host", "Map", "Game/mod", "Engine", "Players", "Sync"};

bool TransformEditOn() { return view_draw::Frame().transformEdit; }

// The cell texts of columns 1..6 and whether each is drawn bright.
struct RowCells {
  std::string text[7];
  bool bright[7] = {true, true, true, true, true, true, true};
};

RowCells CellsOf(const BattleInfo& battle) {
  RowCells cells;
  cells.text[1] = battle.founder;
  cells.text[2] = battle.mapName.empty() ? "(unknown)" : battle.mapName;
  cells.text[3] = battle.gameName.empty() ? "(unknown)" : battle.gameName;
  cells.text[4] = battle.engineVersion.empty() ? "(auto)" : battle.engineVersion;
  cells.text[5] = BattlePlayerText(battle);
  cells.text[6] = SyncStateName(battle.syncState);
  cells.bright[2] = battle.mapLocal;
  cells.bright[3] = battle.gameLocal;
  cells.bright[4] = battle.engineLocal;
  cells.bright[6] = battle.syncState == SyncStateReady;
  return cells;
}

}  // namespace

BattleListPage::BattleListPage(ViewControls& controls, const LobbyClient& client, const ViewCommands& commands)
    : controls_(controls), client_(client), commands_(commands) {}

double BattleListPage::DrawControls(double left, double top, double right) {
  const BattleListModel& model = client_.battleList;
  const double controlsBottom = top - 0.04;
  // The controls widen to hold their captions and end before the count line.
  const std::string sortLabel = BattleSortLabel(state_.sortMode);
  // As wide as the count line below can be (it shows at most every battle).
  const std::string allBattles = std::to_string(model.battles.size());
  const std::string counts = "Open battles: " + allBattles + "  Showing: " + allBattles;
  const std::vector<RowControl> row = {{left, left + 0.085, controls_.ButtonWidth("Join")},
                                       {left + 0.094, left + 0.245, controls_.ButtonWidth("Sync Missing")},
                                       {left + 0.254, left + 0.35, controls_.ButtonWidth("Launch")},
                                       {left + 0.37, left + 0.475, controls_.ToggleWidth("Synced")},
                                       {left + 0.485, left + 0.61, controls_.ToggleWidth("Joinable")},
                                       {left + 0.62, left + 0.76, controls_.ButtonWidth("Sort: players")}};
  constexpr double kGap = 0.009;
  double needed = kGap * static_cast<double>(row.size() - 1);
  for (const RowControl& control : row) needed += control.needed;
  // In a narrow page the count line takes a line of its own below the
  // controls, which keep their captions whole; the table starts lower.
  const double countLeft = std::min(right - 0.26, right - controls_.TextWidth(counts, 14));
  countBelow_ = left + needed > countLeft - 0.012;
  const std::vector<ViewRect> c =
      FlowControlRow(row, top, controlsBottom, kGap, countBelow_ ? right : countLeft - 0.012);
  const int pixels = controls_.RowCaptionPixels({{"Join", controls_.ButtonCaptionRoom(c[0].right - c[0].left)},
                                                 {"Sync Missing", controls_.ButtonCaptionRoom(c[1].right - c[1].left)},
                                                 {"Launch", controls_.ButtonCaptionRoom(c[2].right - c[2].left)},
                                                 {"Synced", controls_.ToggleCaptionRoom(c[3].right - c[3].left)},
                                                 {"Joinable", controls_.ToggleCaptionRoom(c[4].right - c[4].left)},
                                                 {sortLabel, controls_.ButtonCaptionRoom(c[5].right - c[5].left)}});
  controls_.AddButton("Join", c[0].left, top, c[0].right, controlsBottom, controls_.Actions().join, 0, pixels);
  controls_.AddButton("Sync Missing", c[1].left, top, c[1].right, controlsBottom, controls_.Actions().sync, 0, pixels);
  controls_.AddButton("Launch", c[2].left, top, c[2].right, controlsBottom, controls_.Actions().launch, 0, pixels);
  controls_.AddToggle("Synced", state_.syncedOnly, c[3].left, top, c[3].right, controlsBottom, ViewAction::ToggleSynced,
                      pixels);
  controls_.AddToggle("Joinable", state_.joinableOnly, c[4].left, top, c[4].right, controlsBottom,
                      ViewAction::ToggleJoinable, pixels);
  controls_.AddButton(sortLabel, c[5].left, top, c[5].right, controlsBottom, ViewAction::CycleBattleSort, 0, pixels);
  controls_.KeepToastsRightOf(c[5].right);
  return countBelow_ ? top - kCountLineHeight : top;
}

void BattleListPage::DrawTableFrame(double left, double top, double right, double bottom, double edges[8]) {
  const auto& pal = Palette();
  // The column widths: the fractions are scaled back to a sum of 1.
  double sum = 0.0;
  for (const double f : state_.columnFractions) sum += f;
  const double s = std::max(sum, 0.001);
  if (std::abs(s - 1.0) > 0.0001) {
    for (double& f : state_.columnFractions) f /= s;
  }
  const double width = std::max(right - left, 0.001);
  edges[0] = left;
  double acc = 0.0;
  for (int k = 0; k < 7; ++k) {
    acc += state_.columnFractions[k];
    edges[k + 1] = left + width * acc;
  }
  for (int k = 0; k < 6; ++k) state_.columnDividers[k] = edges[k + 1];
  state_.table = {left, top - 0.06, right, bottom + 0.014};
  state_.header = {left, top - 0.06, right, top - 0.106};

  // The frame and the header.
  draw::FillRect(left, state_.table.top, right, state_.table.bottom, pal.tables.tableFill);
  draw::FillRect(left, state_.header.top, right, state_.header.bottom, pal.tables.tableHeader);
  draw::Line(left, state_.header.top, right, state_.header.top, pal.accent, 1.0);
  draw::Line(left, state_.header.bottom, right, state_.header.bottom, pal.accent, 1.0);
  draw::Line(left, state_.table.bottom, right, state_.table.bottom, pal.tables.tableEdge, 1.0);
  for (int k = 0; k < 7; ++k) {
    draw::Line(edges[k], state_.table.top, edges[k], state_.table.bottom, pal.tables.columnLine, 1.0);
    if (kColumnTitles[k][0] == '\0') continue;
    const double fit = std::max(edges[k + 1] - edges[k] - 0.016, 0.001);
    controls_.DrawText(controls_.FitTextToWidth(kColumnTitles[k], fit), edges[k] + 0.008, top - 0.084, 13, pal.text);
  }
  draw::Line(right, state_.table.top, right, state_.table.bottom, pal.tables.columnLine, 1.0);

  // The divider grips; wider ones over the body in layout edit mode.
  const bool editMode = TransformEditOn();
  for (const double x : state_.columnDividers) {
    draw::FillRect(x - 0.003, state_.header.top, x + 0.003, state_.header.bottom, pal.tables.dividerHover);
    draw::Line(x, state_.header.top, x, state_.header.bottom, pal.highlight, 1.0);
    if (editMode) {
      draw::FillRect(x - 0.004, state_.table.top, x + 0.004, state_.table.bottom, pal.tables.dividerDrag);
      draw::Line(x, state_.table.top, x, state_.table.bottom, pal.highlight, 1.2);
    }
  }
}

void BattleListPage::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  const BattleListModel& model = client_.battleList;
  const double pageTop = top;
  // Below the controls (and the count line when it has a line of its own).
  top = DrawControls(left, top, right);
  double edges[8];
  DrawTableFrame(left, top, right, bottom, edges);

  // The kept battles in their order (cached while nothing changes).
  const std::vector<int>& kept = state_.order.Of(model, state_.syncedOnly, state_.joinableOnly, state_.sortMode);
  const int total = static_cast<int>(model.battles.size());
  const int shown = static_cast<int>(kept.size());

  // The count line, kept inside the page: with a wide font it starts further
  // left rather than running into the side panel.
  const std::string countLine = "Open battles: " + std::to_string(total) + "  Showing: " + std::to_string(shown);
  controls_.DrawText(countLine, std::min(right - 0.26, right - controls_.TextWidth(countLine, 14)),
                     countBelow_ ? pageTop - 0.06 : top - 0.01, 14, pal.highlight);

  // An empty list.
  if (total == 0 || shown == 0) {
    state_.list.offset = 0;
    state_.list.maxOffset = 0;
    controls_.DrawText(total == 0 ? "No battles received yet." : "No battles match the active filters.", left + 0.018,
                       top - 0.156, 14, pal.text);
    return;
  }

  // The rows: as many as fit; the rest is reached with the wheel or the bar.
  // They lie on whole pixels, from the header's bottom rounded down: a row
  // moved by whole rows sits on the same fraction of a pixel, so its texts
  // are drawn from the line pages they were drawn into before rather than
  // glyph by glyph again at every turn of the wheel.
  const double pixel = controls_.PixelHeight();
  const double pitch = std::max(std::round(kRowHeight / pixel), 1.0) * pixel;
  const double rowsTop = std::floor((state_.header.bottom + 1.0) / pixel + 1e-6) * pixel - 1.0;
  const int fitting = std::max(static_cast<int>(std::floor((rowsTop - state_.table.bottom) / pitch + 1e-9)), 0);
  state_.list.maxOffset = std::max(shown - fitting, 0);
  state_.list.offset = std::clamp(state_.list.offset, 0, state_.list.maxOffset);
  const bool scrolls = state_.list.maxOffset > 0;
  const double rowRight = scrolls ? right - 0.018 : right;
  state_.list.wheelArea = {left, state_.header.bottom, right, state_.table.bottom};
  const int first = state_.list.offset;
  const int last = std::min(first + fitting, shown);
  for (int j = first; j < last; ++j) {
    const int index = kept[static_cast<size_t>(j)];
    const BattleInfo& battle = model.battles[static_cast<size_t>(index)];
    const int drawn = j - first;
    const double rowTop = rowsTop - drawn * pitch;
    const double rowBottom = rowTop - pitch;
    draw::TableRowBand(left, rowTop, rowRight, rowBottom, drawn, index == model.selected, pal.tables.selectedBattle);
    const bool ready = battle.syncState == SyncStateReady;
    draw::FillRect(left + 0.01, rowTop - 0.015, left + 0.024, rowTop - 0.029, ready ? pal.brightText : pal.highlight);
    const RowCells cells = CellsOf(battle);
    for (int k = 1; k < 7; ++k) {
      const double fit = std::max(std::min(edges[k + 1], rowRight) - edges[k] - 0.016, 0.001);
      const GLColor* colour = cells.bright[k] ? pal.brightText : (k == 6 ? pal.highlight : pal.alert);
      controls_.DrawText(controls_.FitTextToWidth(cells.text[k], fit), edges[k] + 0.008, rowTop - 0.023, 13, colour);
    }
    controls_.AddRegion({left, rowTop, rowRight, rowBottom, controls_.Actions().selectBattle, battle.id, {}});
  }

  // The scroll bar along the table's right edge.
  if (scrolls) {
    controls_.DrawListScrollBar(state_.list, right - 0.014, state_.header.bottom, right - 0.004, state_.table.bottom,
                                fitting, shown, 0.04, false);
  }
}

bool BattleListPage::PressRow(const ViewHitRegion& region, const ViewPointer& p) {
  const LobbyActions& actions = commands_.actions;
  if (!(region.action == actions.selectBattle)) return false;
  // Rows carry battle ids: a battle that closed or moved since the drawing
  // is never taken for the one now in its row.
  const int id = region.arg;
  const bool second = IsSecondClick(state_.lastRowClick, state_.lastRowClickTime, id, p.now);
  actions.selectBattle.Activate(id);
  const bool listed = client_.battleList.SelectedId() == id;
  state_.lastRowClick = id;
  state_.lastRowClickTime = p.now;
  if (second && listed) {
    state_.lastRowClick = -1;  // a third click starts a new pair
    actions.join.Activate();
  }
  return true;
}

bool BattleListPage::Press(const ViewHitRegion& region, const ViewPointer&) {
  switch (region.action.view) {
    case ViewAction::ToggleSynced: state_.syncedOnly = !state_.syncedOnly; return true;
    case ViewAction::ToggleJoinable: state_.joinableOnly = !state_.joinableOnly; return true;
    case ViewAction::CycleBattleSort: state_.sortMode = (state_.sortMode + 1) % 5; return true;
    default: return false;
  }
}

ViewScrollList* BattleListPage::WheelTarget(double x, double y) {
  return state_.list.InWheelArea(x, y) ? &state_.list : nullptr;
}

bool BattleListPage::StartColumnDrag(const ViewPointer& p) {
  if (!state_.header.Contains(p.x, p.y) && !(p.transformEdit && state_.table.Contains(p.x, p.y))) return false;
  for (int i = 0; i < 6; ++i) {
    if (std::abs(p.x - state_.columnDividers[i]) <= 0.01) {
      state_.columnDragActive = true;
      state_.columnDragIndex = i;
      return true;
    }
  }
  return false;
}

bool BattleListPage::ContinueColumnDrag(const ViewPointer& p, bool shown) {
  if (!state_.columnDragActive) return false;
  if (p.down[0] && shown && state_.columnDragIndex >= 0 && state_.columnDragIndex <= 5) {
    const double l = state_.table.left;
    const double w = std::max(state_.table.right - l, 0.001);
    double before = 0.0;
    for (int i = 0; i < state_.columnDragIndex; ++i) before += state_.columnFractions[i];
    double& a = state_.columnFractions[state_.columnDragIndex];
    double& b = state_.columnFractions[state_.columnDragIndex + 1];
    const double pair = a + b;
    a = std::clamp((p.x - l) / w - before, 0.045, std::max(pair - 0.045, 0.045));
    b = pair - a;
    return true;
  }
  state_.columnDragActive = false;
  state_.columnDragIndex = -1;
  return false;
}

}  // namespace palvestrine
