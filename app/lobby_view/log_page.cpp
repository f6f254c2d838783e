// The Log page: the newest protocol log entries, one line each, oldest at the top.
#include <algorithm>
#include <cmath>

#include "app/lobby_view/palvestrine_view.h"
#include "app/lobby_window/palvestrine_window.h"

void PalvestrineView::DrawLogPage(double left, double top, double right, double bottom) {
  if (!window) return;
  const auto& pal = palvestrine::Palette();
  const double step = LineStep(20) + 0.006;
  // Whole steps that fit below the first line. A room of 0.5 with a step of 0.06 gives 8, hence 9
  // lines, as the first needs no step.
  const double rows = std::floor((top - (bottom + 0.02)) / step);
  if (rows < 0) return;
  const auto& log = window->client.lobbyState.protocolLog;
  const size_t count = log.size();
  const size_t shown = static_cast<size_t>(rows) + 1;
  // With 100 entries and 9 lines, drawing starts at entry 91. The test keeps the unsigned
  // subtraction from wrapping when the log is short.
  const size_t first = count > shown ? count - shown : 0;
  const double width = std::max(right - left - 0.02, 0.08);
  for (size_t i = first; i < count; ++i) {
    const double y = top - static_cast<double>(i - first) * step;
    WrapText(log[i].text, left, y, width, 13, log[i].fromServer ? pal.brightText : pal.highlight, 1);
  }
}
