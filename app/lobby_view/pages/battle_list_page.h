#pragma once
// The Battles page: the control row, the table of open battles with its
// draggable column boundaries, its scroll bar and the count line.

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;
struct ViewCommands;
struct ViewPointer;

class BattleListPage {
 public:
  // Draws with the view's controls; the client is read only, changes go
  // through the commands.
  BattleListPage(ViewControls& controls, const LobbyClient& client, const ViewCommands& commands);

  void Draw(double left, double top, double right, double bottom);
  // A left press on a row: its battle is selected, and a second press on
  // it joins; false for other regions.
  bool PressRow(const ViewHitRegion& region, const ViewPointer& pointer);
  // A left press on the filters or the sort; false for other regions.
  bool Press(const ViewHitRegion& region, const ViewPointer& pointer);
  // The table's rows, which the wheel scrolls over the table.
  ViewScrollList& List() { return state_.list; }
  // The list the wheel at (x, y) scrolls; nullptr outside the table.
  ViewScrollList* WheelTarget(double x, double y);
  // A press on a column boundary (in the header, or anywhere on the table in
  // layout edit mode) starts dragging it; false elsewhere.
  bool StartColumnDrag(const ViewPointer& pointer);
  // Moves the dragged boundary while the left button is held on the shown
  // page; true while a drag goes on, which otherwise ends.
  bool ContinueColumnDrag(const ViewPointer& pointer, bool shown);
  BattlesPageState& State() { return state_; }
  const BattlesPageState& State() const { return state_; }

 private:
  // The row of buttons and toggles along the top; the top of what follows.
  double DrawControls(double left, double top, double right);
  // The table's columns (their edges into `edges`), frame, header and
  // divider grips; records the table's rectangles.
  void DrawTableFrame(double left, double top, double right, double bottom, double edges[8]);

  ViewControls& controls_;
  const LobbyClient& client_;
  const ViewCommands& commands_;
  BattlesPageState state_;
  // The count line has a line of its own below the toolbar (a narrow page).
  bool countBelow_ = false;
  static constexpr double kCountLineHeight = 0.04;
};

}  // namespace palvestrine
