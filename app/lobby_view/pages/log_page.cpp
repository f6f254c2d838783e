// The Log page: the protocol log entries, one line each, oldest at the top,
// the newest at the bottom until the player scrolls back (wheel or bar);
// scrolled back, the rows stay put while entries arrive.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/pages/log_page.h"

#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "lobby/client/lobby_client.h"

namespace palvestrine {

LogPage::LogPage(ViewControls& controls, const LobbyClient& client) : controls_(controls), client_(client) {}

void LogPage::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  const double step = controls_.LineStep(20) + 0.006;
  const double rows = std::floor((top - (bottom + 0.02)) / step);
  if (rows < 0) return;
  const LobbyState& state = client_.lobbyState;
  const auto& entries = state.protocolLog;
  const int count = static_cast<int>(entries.size());
  const int shown = static_cast<int>(rows) + 1;
  ViewScrollList& scroll = state_.scroll;
  scroll.RowsArrived(state.protocolLogAppended - std::min(state_.appendedSeen, state.protocolLogAppended));
  state_.appendedSeen = state.protocolLogAppended;
  scroll.maxOffset = std::max(count - shown, 0);
  scroll.offset = std::clamp(scroll.offset, 0, scroll.maxOffset);
  scroll.wheelArea = {left, top + step / 2, right, bottom};
  const double barLeft = right - 0.014;
  controls_.DrawListScrollBar(scroll, barLeft, top + step / 2, right - 0.004, bottom + 0.02 - step / 2, shown, count,
                              0.04, true);
  const int end = count - scroll.offset;
  const int first = std::max(end - shown, 0);
  const double width = std::max(barLeft - 0.01 - left, 0.08);
  for (int i = first; i < end; ++i) {
    const auto& entry = entries[static_cast<size_t>(i)];
    const double y = top - static_cast<double>(i - first) * step;
    controls_.WrapText(entry.text, left, y, width, 13, entry.fromServer ? pal.brightText : pal.highlight, 1);
  }
}

}  // namespace palvestrine
