// The Room page's share of the pointer pass: its menus, the own status
// toggles, the wheel over its lists and the split handle's drag.
#include <algorithm>

#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_pointer.h"
#include "app/lobby_window/lobby_actions.h"
#include "lobby/client/lobby_client.h"

namespace palvestrine {

namespace {

// Handles pointer input for the page's drop-down menus, wheel and split handle. Presses and drags
// change only fields of the page's state_, while choices reach the program through the controls'
// actions. MenuAction depends on the menu kind that ToggleDropdown stored. A drag has to begin in
// StartSplitterDrag, since ContinueSplitterDrag does nothing until splitterDragActive is set.
constexpr int kLeft = 0;

}  // namespace

void RoomPage::ToggleDropdown(const ViewHitRegion& region, ViewAction action) {
  // This must run before dropdownMenu is overwritten, because it compares the pressed button with
  // the menu shown so far. With the side menu open, a second side press gives false and closes it,
  // while a colour press gives true and switches menus.
  state_.dropdownOpen = !state_.dropdownOpen || state_.dropdownMenu != action;
  state_.dropdownMenu = action;
  state_.dropdown.left = region.x1;
  state_.dropdown.top = region.y1 + 0.002;
  if (action == ViewAction::ColourMenu) {
    state_.dropdown.right = region.x1 + 0.16;
  } else {
    const double width = action == ViewAction::SideMenu ? 0.132 : 0.06;
    // The menu is at least as wide as its button, so a wide button stretches it.
    state_.dropdown.right = std::max(region.x1 + width, region.x2);
  }
}

void RoomPage::Press(const ViewHitRegion& region) {
  switch (region.action.view) {
    case ViewAction::TeamMenu:
    case ViewAction::AllyMenu:
      // While an edit waits for the host, a team or ally press only closes whatever menu is open.
      if (client_.room.EditAwaitingHost()) {
        state_.dropdownOpen = false;
      } else {
        ToggleDropdown(region, region.action.view);
      }
      break;
    case ViewAction::SideMenu:
    case ViewAction::ColourMenu: ToggleDropdown(region, region.action.view); break;
    default: break;
  }
}

const Action* RoomPage::MenuAction() const {
  if (!state_.dropdownOpen) return nullptr;
  const LobbyActions& actions = controls_.Actions();
  switch (state_.dropdownMenu) {
    case ViewAction::TeamMenu: return &actions.chooseTeam;
    case ViewAction::AllyMenu: return &actions.chooseAlly;
    case ViewAction::SideMenu: return &actions.chooseSide;
    case ViewAction::ColourMenu: return &actions.chooseColour;
    default: return nullptr;
  }
}

void RoomPage::RightPress(const ViewHitRegion& region) {
  if (region.action != ViewAction::SideMenu) return;
  controls_.Actions().previousSide.Activate();
  state_.dropdownOpen = false;
}

ViewScrollList& RoomPage::WheelTarget(double x, double y) {
  return state_.chatScroll.InWheelArea(x, y) ? state_.chatScroll : state_.membersScroll;
}

bool RoomPage::StartSplitterDrag(const ViewPointer& p) {
  if (!p.transformEdit || !state_.splitterHandle.Contains(p.x, p.y)) return false;
  state_.splitterDragActive = true;
  state_.dropdownOpen = false;
  return true;
}

bool RoomPage::ContinueSplitterDrag(const ViewPointer& p) {
  if (!state_.splitterDragActive) return false;
  if (p.down[kLeft] && p.transformEdit) {
    const ViewRect& track = state_.splitterTrack;
    // y grows upwards, so the fraction is measured from the track's bottom. On a track from -0.5
    // to 0.5, a pointer at 0.4 gives 0.9, which is held to 0.7. The 0.001 floor avoids dividing by
    // zero on a flat track.
    state_.splitFraction = std::clamp((p.y - track.bottom) / std::max(track.top - track.bottom, 0.001), 0.3, 0.7);
    return true;
  }
  state_.splitterDragActive = false;
  return false;
}

}  // namespace palvestrine
