// Region lookup and scroll-list arithmetic of the lobby view.
#include "app/lobby_view/hit_regions.h"

#include <algorithm>
#include <cmath>

namespace palvestrine {

const char* ViewActionName(int action) {
  static const char* const names[] = {
      "",
      "SelectTab",
      "Connect",
      "Login",
      "Register",
      "ConfirmCode",
      "Logout",
      "ServerPreset",
      "ScanLocal",
      "JoinBattle",
      "LeaveBattle",
      "Ready",
      "Spectate",
      "SyncBattle",
      "LaunchBattle",
      "StartBattle",
      "RejoinAsPlayer",
      "RejoinAsSpectator",
      "ClosePopup",
      "ConfirmPopup",
      "ToggleAutoLaunch",
      "ToggleUnreadyOnGameEnd",
      "RapidRepoPreset",
      "HostBattle",
      "SendChat",
      "SelectBattleRow",
      "SelectChatTarget",
      "ToggleChatList",
      "FocusField",
      "OpenUrl",
      "TeamMenu",
      "AllyMenu",
      "ChooseTeam",
      "ChooseAlly",
      "SideMenu",
      "ChooseSide",
      "ColourMenu",
      "ChooseColour",
      "ToggleReady",
      "ToggleSpectator",
      "PlayOrSpec",
      "RateDown",
      "RateUp",
      "RefreshMirrorIndex",
      "RapidCleanup",
      "DownloadSelected",
      "DownloadBattleMap",
      "DownloadBattleEngine",
      "ToggleMissing",
      "SelectMirrorRow",
      "UseEngine",
      "FindBattleMap",
      "CopySelection",
      "CopyText",
      "ToggleSynced",
      "ToggleJoinable",
      "CycleBattleSort",
      "VoteYes",
      "VoteNo",
  };
  static_assert(sizeof(names) / sizeof(names[0]) == 59);
  return action >= 1 && action <= 58 ? names[action] : "";
}

const ViewHitRegion* TopmostRegion(const std::vector<ViewHitRegion>& regions, double x, double y,
                                   const std::function<bool(const ViewHitRegion&)>& filter) {
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (it->Contains(x, y) && (!filter || filter(*it))) return &*it;
  }
  return nullptr;
}

void ViewScrollList::RowsArrived(size_t rows) {
  if (offset > 0) offset += static_cast<int>(std::min<size_t>(rows, 1u << 30));
}

void ViewScrollList::Wheel(int lines) { offset = std::clamp(offset + lines, 0, std::max(maxOffset, 0)); }

int ViewScrollList::OffsetForThumbTop(double thumbTopY, bool bottomAnchored) const {
  const double height = std::max(track.top - track.bottom, 0.001);
  const double thumb = std::max(thumbTop - thumbBottom, 0.001);
  const double top = std::clamp(thumbTopY, track.bottom + thumb, std::max(track.top, track.bottom + thumb));
  const double f = std::clamp((track.top - top) / std::max(height - thumb, 0.001), 0.0, 1.0);
  const long value = std::lround(maxOffset * (bottomAnchored ? 1.0 - f : f));
  return static_cast<int>(std::clamp<long>(value, 0, std::max(maxOffset, 0)));
}

void ViewScrollList::DragTo(double y, bool bottomAnchored) {
  offset = OffsetForThumbTop(y + grabOffset, bottomAnchored);
}

void ViewScrollList::JumpTo(double y, bool bottomAnchored) {
  const double thumb = std::max(thumbTop - thumbBottom, 0.001);
  offset = OffsetForThumbTop(y + thumb / 2.0, bottomAnchored);
}

void ViewScrollList::PressTrack(double y, bool bottomAnchored) {
  if (thumbBottom <= y && y <= thumbTop) {
    dragging = true;
    grabOffset = thumbTop - y;
  } else {
    JumpTo(y, bottomAnchored);
  }
}

bool IsSecondClick(int lastRow, double lastTime, int row, double now) {
  // Times are sums of millisecond ticks: allow for their rounding at the limit.
  return row == lastRow && now - lastTime <= 0.4 + 1e-9;
}

bool IsSecondClick(const std::string& lastName, double lastTime, const std::string& name, double now) {
  return !name.empty() && IsSecondClick(lastName == name ? 0 : -1, lastTime, 0, now);
}

int HeldRepeat::Update(bool leftHeld, bool leftPress, int rateUnderPointer, double now) {
  if (!leftHeld) {
    action = 0;
    due = 0.0;
    return 0;
  }
  if (leftPress) {
    if (rateUnderPointer != 0) {
      action = rateUnderPointer;
      due = now + 0.35;
    }
    return 0;
  }
  if (rateUnderPointer != 0 && rateUnderPointer == action && now >= due) {
    due = now + 0.06;
    return action;
  }
  return 0;
}

}  // namespace palvestrine
