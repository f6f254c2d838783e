// The Log page: the protocol log entries, each wrapped to the page's width
// (its later rows indented), oldest at the top, the newest at the bottom
// until the player scrolls back (wheel or bar); scrolled back, the rows stay
// put while entries arrive.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/lobby_view/pages/log_page.h"

#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "framework/core/utf8_text.h"
#include "lobby/client/lobby_client.h"

namespace palvestrine {

namespace {

// An entry shows at most this many rows: a line of a megabyte from the
// server would otherwise fill the log (and cost its wrapping each time).
constexpr unsigned kRowsPerEntry = 12;
// Later rows of an entry start this far in.
const std::string kIndent = "  ";

}  // namespace

LogPage::LogPage(ViewControls& controls, const LobbyClient& client) : controls_(controls), client_(client) {}

size_t LogPage::AppendRows(const ChatLine& entry, double width, ChatWrapCache<LogRow>::Sink& rows) const {
  const double cell = controls_.CellWidth(13);
  // Only what the rows can show is wrapped; the rest is marked cut.
  const size_t rowCells = static_cast<size_t>(std::max(std::floor(width / std::max(cell, 1e-9)), 1.0));
  const size_t shownBytes = utf8::ByteOffsetOfChar(entry.text, kRowsPerEntry * rowCells);
  std::vector<WrappedChatLine> wrapped =
      WrapChatLines(kIndent, std::string(entry.text.substr(0, shownBytes)), cell, width, kRowsPerEntry + 1);
  const bool cut = shownBytes < entry.text.size() || wrapped.size() > kRowsPerEntry;
  if (wrapped.size() > kRowsPerEntry) wrapped.resize(kRowsPerEntry);
  for (size_t i = 0; i < wrapped.size(); ++i) {
    LogRow row;
    // The first row without the indent, the later ones indented.
    row.text = i == 0 ? wrapped[i].text.substr(kIndent.size()) : kIndent + wrapped[i].text;
    if (cut && i + 1 == wrapped.size()) row.text = EllipsizeLine(row.text, cell, width);
    row.fromServer = entry.fromServer;
    rows.push_back(std::move(row));
  }
  return wrapped.size();
}

void LogPage::Draw(double left, double top, double right, double bottom) {
  const auto& pal = Palette();
  const double step = controls_.LineStep(20) + 0.006;
  const double fitting = std::floor((top - (bottom + 0.02)) / step);
  if (fitting < 0) return;
  const LobbyState& state = client_.lobbyState;
  const double barLeft = right - 0.014;
  const double width = std::max(barLeft - 0.01 - left, 0.08);
  // The rows depend on the width and the font's cell.
  const std::string layout =
      std::to_string(std::lround(1000.0 * width)) + "\n" + std::to_string(std::lround(1e6 * controls_.CellWidth(13)));
  state_.rows.Update("log", layout, state.protocolLog, [&](const ChatLine& entry, ChatWrapCache<LogRow>::Sink& rows) {
    return AppendRows(entry, width, rows);
  });
  const ChatWrapCache<LogRow>::RowList rows = state_.rows.Rows();
  const int count = static_cast<int>(rows.size());
  const int shown = static_cast<int>(fitting) + 1;
  ViewScrollList& scroll = state_.scroll;
  scroll.RowsArrived(state_.rows.RowsAdded());
  scroll.maxOffset = std::max(count - shown, 0);
  scroll.offset = std::clamp(scroll.offset, 0, scroll.maxOffset);
  scroll.wheelArea = {left, top + step / 2, right, bottom};
  controls_.DrawListScrollBar(scroll, barLeft, top + step / 2, right - 0.004, bottom + 0.02 - step / 2, shown, count,
                              0.04, true);
  const int end = count - scroll.offset;
  const int first = std::max(end - shown, 0);
  for (int i = first; i < end; ++i) {
    const LogRow& row = rows[static_cast<size_t>(i)];
    controls_.DrawText(row.text, left, top - static_cast<double>(i - first) * step, 13,
                       row.fromServer ? pal.brightText : pal.highlight);
  }
}

}  // namespace palvestrine
