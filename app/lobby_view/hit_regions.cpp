// Region lookup and scroll-list arithmetic of the lobby view.
#include "app/lobby_view/hit_regions.h"

#include <algorithm>
#include <cmath>

namespace palvestrine {

const char* ViewActionName(ViewAction action) {
  // No default: a new action without a name does not compile.
  switch (action) {
    case ViewAction::None: return "";
    case ViewAction::SelectTab: return "SelectTab";
    case ViewAction::ClosePopup: return "ClosePopup";
    case ViewAction::SelectChatTarget: return "SelectChatTarget";
    case ViewAction::ToggleChatList: return "ToggleChatList";
    case ViewAction::FocusField: return "FocusField";
    case ViewAction::OpenUrl: return "OpenUrl";
    case ViewAction::TeamMenu: return "TeamMenu";
    case ViewAction::AllyMenu: return "AllyMenu";
    case ViewAction::SideMenu: return "SideMenu";
    case ViewAction::ColourMenu: return "ColourMenu";
    case ViewAction::RateDown: return "RateDown";
    case ViewAction::RateUp: return "RateUp";
    case ViewAction::ToggleMissing: return "ToggleMissing";
    case ViewAction::CopySelection: return "CopySelection";
    case ViewAction::CopyText: return "CopyText";
    case ViewAction::ToggleSynced: return "ToggleSynced";
    case ViewAction::ToggleJoinable: return "ToggleJoinable";
    case ViewAction::CycleBattleSort: return "CycleBattleSort";
  }
  // Reached only by a value outside the enumerators, such as 2 cast to ViewAction.
  return "";
}

const ViewHitRegion* TopmostRegion(const std::vector<ViewHitRegion>& regions, double x, double y,
                                   const std::function<bool(const ViewHitRegion&)>& filter) {
  // Regions are searched from the last recorded to the first, so one drawn over another wins. The
  // result points into the vector and is valid only until the vector changes.
  for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
    if (it->Contains(x, y) && (!filter || filter(*it))) return &*it;
  }
  return nullptr;
}

void ViewScrollList::RowsArrived(size_t rows) {
  // At offset 5, three new rows give 8, which keeps the same rows in view. The cap keeps the cast
  // within int.
  if (offset > 0) offset += static_cast<int>(std::min<size_t>(rows, 1u << 30));
}

// The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
void ViewScrollList::Wheel(int lines) { offset = std::clamp(offset + lines, 0, std::max(maxOffset, 0)); }

int ViewScrollList::OffsetForThumbTop(double thumbTopY, bool bottomAnchored) const {
  const double height = std::max(track.top - track.bottom, 0.001);
  const double thumb = std::max(thumbTop - thumbBottom, 0.001);
  // The thumb's top can sink no lower than one thumb height above the track's bottom. The max
  // keeps the bounds in order when the thumb is taller than the track.
  const double top = std::clamp(thumbTopY, track.bottom + thumb, std::max(track.top, track.bottom + thumb));
  // The share of the free travel above the thumb. On a track from 1.0 to 0.0 with a thumb 0.2
  // high, a top at 0.6 gives 0.4 / 0.8 = 0.5, so a maxOffset of 40 becomes offset 20.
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
    // Kept for DragTo, so that the thumb does not jump under the pointer when the drag begins.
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
  // Equal names become row 0 against 0 and different ones -1 against 0, so the time limit stays in
  // one place.
  return !name.empty() && IsSecondClick(lastName == name ? 0 : -1, lastTime, 0, now);
}

ViewAction HeldRepeat::Update(bool leftHeld, bool leftPress, ViewAction rateUnderPointer, double now) {
  if (!leftHeld) {
    action = ViewAction::None;
    due = 0.0;
    return ViewAction::None;
  }
  if (leftPress) {
    if (rateUnderPointer != ViewAction::None) {
      action = rateUnderPointer;
      due = now + 0.35;
    }
    return ViewAction::None;
  }
  // The next step counts from now, not from the old due time, so a slow pass yields one step and
  // no burst. A press at 10.0 repeats at 10.35 and then at 10.41 at the earliest.
  if (rateUnderPointer != ViewAction::None && rateUnderPointer == action && now >= due) {
    due = now + 0.06;
    return action;
  }
  return ViewAction::None;
}

}  // namespace palvestrine
