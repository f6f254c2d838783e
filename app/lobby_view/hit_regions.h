#pragma once
// The lobby view's clickable rectangles, the actions they carry and the
// scroll state of its lists, with the arithmetic the pointer pass does on
// them. Window coordinates: x -1 left .. +1 right, y -1 bottom .. +1 top.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/action.h"

namespace palvestrine {

// What a click on a region does inside the view (its menus, lists, fields,
// popup and copy menu); None for a region without a command (a label, a
// panel body). The pointer pass handles each in one switch; what the player
// does to the model is an Action of the window's instead.
enum class ViewAction : int {
  None = 0,
  SelectTab = 1,
  ClosePopup = 18,
  SelectChatTarget = 26,
  ToggleChatList = 27,
  FocusField = 28,
  OpenUrl = 29,
  TeamMenu = 30,
  AllyMenu = 31,
  SideMenu = 34,
  ColourMenu = 36,
  RateDown = 41,
  RateUp = 42,
  ToggleMissing = 48,
  CopySelection = 52,
  CopyText = 53,
  ToggleSynced = 54,
  ToggleJoinable = 55,
  CycleBattleSort = 56,
};

// The name of an action ("SelectTab"); "" for None and for a value that
// names no action.
const char* ViewActionName(ViewAction action);

// A rectangle of the view: left, top, right, bottom (top > bottom).
struct ViewRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  // All four bounds inclusive.
  bool Contains(double x, double y) const { return left <= x && x <= right && bottom <= y && y <= top; }
};

// What a region holds: one of the window's actions, or one of the view's
// own. Its name is the action's stable name ("" for None).
struct RegionAction {
  ViewAction view = ViewAction::None;
  const Action* player = nullptr;

  RegionAction() = default;
  RegionAction(ViewAction action) : view(action) {}        // NOLINT: a region is written with either
  RegionAction(const Action& action) : player(&action) {}  // NOLINT
  const char* Name() const { return player ? player->Name().c_str() : ViewActionName(view); }
  bool operator==(ViewAction action) const { return !player && view == action; }
  bool operator==(const Action& action) const { return player == &action; }
  // By stable name, as the layout dump prints it.
  bool operator==(std::string_view name) const { return name == Name(); }
};

struct ViewHitRegion {
  double x1 = 0.0;  // left
  double y1 = 0.0;  // top
  double x2 = 0.0;  // right
  double y2 = 0.0;  // bottom
  RegionAction action;
  int arg = 0;
  std::string text;

  // All four bounds inclusive.
  bool Contains(double x, double y) const { return ViewRect{x1, y1, x2, y2}.Contains(x, y); }
};

// The last recorded region that contains the point and passes the filter
// (every region without one); null when none.
const ViewHitRegion* TopmostRegion(const std::vector<ViewHitRegion>& regions, double x, double y,
                                   const std::function<bool(const ViewHitRegion&)>& filter = {});

// A scrollable list as its page recorded it in the last drawing.
struct ViewScrollList {
  // Where the wheel scrolls the list, and the scroll bar's track.
  ViewRect wheelArea;
  ViewRect track;
  double thumbTop = 0.0;
  double thumbBottom = 0.0;
  bool dragging = false;
  double grabOffset = 0.0;
  int offset = 0;
  int maxOffset = 0;

  bool InWheelArea(double x, double y) const { return wheelArea.Contains(x, y); }
  bool OnTrack(double x, double y) const { return track.Contains(x, y); }
  // Moves the offset by `lines`, within 0..maxOffset.
  void Wheel(int lines);
  // `rows` new rows came at the newest end of a bottom-anchored list: one
  // scrolled back stays on the rows it shows (at the newest end it follows
  // them). The next drawing clamps to the new maxOffset.
  void RowsArrived(size_t rows);
  // The offset for a thumb whose top is at `thumbTopY` (kept on the track):
  // a bottom-anchored list (offset 0 = newest at the bottom) maps reversed.
  int OffsetForThumbTop(double thumbTopY, bool bottomAnchored) const;
  // A thumb drag to the pointer's y (the grab offset kept).
  void DragTo(double y, bool bottomAnchored);
  // A press on the track outside the thumb: the thumb's middle jumps to y.
  void JumpTo(double y, bool bottomAnchored);
  // A press on the track: inside the thumb starts a drag, elsewhere jumps.
  void PressTrack(double y, bool bottomAnchored);
};

// A click on the same row as the previous one within 0.4 s.
bool IsSecondClick(int lastRow, double lastTime, int row, double now);
// The same for rows kept by name (an empty name is never a second click).
bool IsSecondClick(const std::string& lastName, double lastTime, const std::string& name, double now);

// The held repeat of the rate buttons: the press steps once (as a click);
// held on the button it steps again after 0.35 s and then every 0.06 s; off
// the button it pauses; released it ends.
struct HeldRepeat {
  ViewAction action = ViewAction::None;
  double due = 0.0;
  // The action to step now (None: none) for this pass.
  ViewAction Update(bool leftHeld, bool leftPress, ViewAction rateUnderPointer, double now);
};

}  // namespace palvestrine
