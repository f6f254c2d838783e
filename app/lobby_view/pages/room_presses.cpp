// The Room page's share of the pointer pass: its menus, the own status
// toggles, the wheel over its lists and the split handle's drag.
#include <algorithm>

#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/view_pointer.h"
#include "app/lobby_window/view_commands.h"
#include "lobby/client/lobby_client.h"
#include "lobby/client/room/colour_palette.h"

namespace palvestrine {

namespace {

constexpr int kLeft = 0;

}  // namespace

void RoomPage::ToggleDropdown(const ViewHitRegion& region, ViewAction action) {
  state_.dropdownOpen = !state_.dropdownOpen || state_.dropdownMenu != action;
  state_.dropdownMenu = action;
  state_.dropdown.left = region.x1;
  state_.dropdown.top = region.y1 + 0.002;
  if (action == ViewAction::ColourMenu) {
    state_.dropdown.right = region.x1 + 0.16;
  } else {
    const double width = action == ViewAction::SideMenu ? 0.132 : 0.06;
    state_.dropdown.right = std::max(region.x1 + width, region.x2);
  }
}

void RoomPage::Press(const ViewHitRegion& region) {
  const int arg = region.arg;
  switch (region.action) {
    case ViewAction::TeamMenu:
    case ViewAction::AllyMenu:
      if (client_.room.EditAwaitingHost()) {
        state_.dropdownOpen = false;
      } else {
        ToggleDropdown(region, region.action);
      }
      break;
    case ViewAction::SideMenu:
    case ViewAction::ColourMenu: ToggleDropdown(region, region.action); break;
    case ViewAction::ChooseTeam:
      commands_.room.SetLocalTeam(arg);
      state_.dropdownOpen = false;
      break;
    case ViewAction::ChooseAlly:
      commands_.room.SetLocalAlly(arg);
      state_.dropdownOpen = false;
      break;
    case ViewAction::ChooseSide:
      commands_.room.SetLocalSide(arg);
      state_.dropdownOpen = false;
      break;
    case ViewAction::ChooseColour:
      if (arg >= 0 && arg < 16) commands_.room.SetLocalColour(LobbyColourPalette[arg]);
      state_.dropdownOpen = false;
      break;
    case ViewAction::ToggleReady:
      commands_.room.SetLocalBattleStatus(!client_.room.LocalReady(), client_.room.LocalSpectator());
      break;
    case ViewAction::ToggleSpectator:
      commands_.room.SetLocalBattleStatus(client_.room.LocalReady(), !client_.room.LocalSpectator());
      break;
    default: break;
  }
}

void RoomPage::RightPress(const ViewHitRegion& region) {
  if (region.action != ViewAction::SideMenu) return;
  commands_.room.CycleLocalSide(false);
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
    state_.splitFraction = std::clamp((p.y - track.bottom) / std::max(track.top - track.bottom, 0.001), 0.3, 0.7);
    return true;
  }
  state_.splitterDragActive = false;
  return false;
}

}  // namespace palvestrine
