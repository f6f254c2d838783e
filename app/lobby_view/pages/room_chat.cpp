// The room page's battle chat: the room channel's messages wrapped to the
// panel (cached until the chat, the width or the battle changes), coloured
// times and authors, the own name marked, links clickable, a scrollbar and
// the message line.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/pages/room_page.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_selection.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "framework/core/ascii_text.h"
#include "framework/core/utf8_text.h"
#include "framework/render/gl_color.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/field_bounds.h"

namespace draw = palvestrine::view_draw;
using palvestrine::RoomChatLine;
using palvestrine::ViewAction;

namespace {

// Finds the room's channel by its exact name. The result points into `state.channels`, so it holds
// only until that container changes; nullptr when there is no such channel, which RefreshChatLines
// turns into an empty history.
const palvestrine::LobbyChannel* BattleChannel(const palvestrine::LobbyState& state) {
  for (const palvestrine::LobbyChannel& channel : state.channels)
    if (channel.name == "battle") return &channel;
  return nullptr;
}

}  // namespace

namespace palvestrine {

// Wraps one message and appends its rows, returning how many were appended. A single `line` is
// refilled for each row: founder and system marks are set once and carry over to every row, while
// prefix, time and author are cleared from the second row on.
size_t RoomPage::AppendChatRows(const palvestrine::ChatLine& message, const std::string& founder, double wrapWidth,
                                palvestrine::ChatWrapCache<RoomChatLine>::Sink& rows) {
  RoomChatLine line;
  line.fromFounder = message.author == founder;
  line.system = message.fromServer || message.author == "system";
  // The clock stands in for a missing time when the rows are built, not when they are drawn, so
  // the stamp stands still while the rows stay cached.
  line.time = message.time.empty() ? palvestrine::ClockTimeText() : std::string(message.time);
  line.author = CutField(message.author, 16);
  // Has to match the pieces DrawChatRow draws one after another: "[", time, "] ", author, ": ".
  // With time "12:05" and author "Ann" it is "[12:05] Ann: ", 13 bytes. If the two differ, the
  // message text no longer lines up behind its prefix.
  line.prefix = "[" + line.time + "] " + line.author + ": ";
  size_t count = 0;
  for (palvestrine::WrappedChatLine& row :
       controls_.WrapChatLine(line.prefix, std::string(message.text), wrapWidth, 13, 0)) {
    // A later row holds no prefix, time or author; the first the prefix as
    // the wrap kept it (cut in a room too narrow for it).
    if (row.continuation) {
      line.prefix = line.time = line.author = std::string();
    } else {
      // Copied out of `row.text` before that string is moved into `line.text` below; after the
      // move its content can't be relied on.
      line.prefix = row.text.substr(0, row.prefixBytes);
    }
    line.text = std::move(row.text);
    line.link = std::move(row.link);
    line.linkBytes = row.linkBytes;
    line.continuation = row.continuation;
    rows.push_back(line);
    ++count;
  }
  return count;
}

// Run by DrawChat before it reads the cached rows. The layout key holds the width in rounded
// thousandths, so 0.7314 and 0.7312 both give 731 and share one key. The newline keeps the number
// and the founder's name apart.
void RoomPage::RefreshChatLines(const palvestrine::BattleInfo& battle, double wrapWidth) {
  static const palvestrine::ChatHistory kNoMessages;
  const palvestrine::LobbyChannel* channel = BattleChannel(client_.lobbyState);
  // The rows depend on the width and on who founded the room (their colour).
  const std::string layout = std::to_string(std::llround(1000.0 * wrapWidth)) + "\n" + battle.founder;
  // Without a battle channel the cache gets an empty name and the static empty history, which
  // outlives the call. The lambda refers to this call's parameters, so it is good only while the
  // call runs.
  state_.chatCache.Update(
      channel ? "battle" : "", layout, channel ? channel->messages : kNoMessages,
      [&](const palvestrine::ChatLine& message, palvestrine::ChatWrapCache<RoomChatLine>::Sink& rows) {
        return AppendChatRows(message, battle.founder, wrapWidth, rows);
      });
}

// Registers the row for text selection, then draws it piece by piece from left to right. `y` is
// the middle of the row and grows upwards. `ownName` must already be in lower case, as DrawChat
// passes it.
void RoomPage::DrawChatRow(const RoomChatLine& line, int rowId, double y, double lineHeight, double left, double x0,
                           double r1, const std::string& ownName) {
  const auto& pal = palvestrine::Palette();
  palvestrine::SelectableLine selectable;
  selectable.id = rowId;
  selectable.x1 = left;
  // The selectable area reaches 0.46 of a line up and down, 0.92 in all, so neighbouring rows
  // don't overlap.
  selectable.y1 = y + 0.46 * lineHeight;
  selectable.x2 = r1 - 0.022;
  selectable.y2 = y - 0.46 * lineHeight;
  // What the row shows: a later row of a message without its prefix.
  selectable.textX = line.continuation ? x0 + controls_.ChatContinuationIndent() : x0;
  // AppendChatRows leaves the prefix of a later row empty, so the cut removes nothing there and
  // the whole text is selectable. The `std::min` keeps `substr` from throwing should a prefix be
  // longer than its text.
  selectable.text = line.continuation ? line.text.substr(std::min(line.prefix.size(), line.text.size())) : line.text;
  selection_.AddLine(selectable);

  const GLColor* colour = line.fromFounder || line.system ? pal.highlight : pal.brightText;
  // A message's later rows are indented and carry no time or author.
  double x = x0 + controls_.ChatContinuationIndent();
  if (!line.continuation) {
    x = x0;
    const std::string stamp = "[" + line.time + "] ";
    controls_.DrawLinkedText(x, y, stamp, 13, pal.blue, {});
    x += controls_.TextWidth(stamp, 13);
    // The empty check keeps a message with an empty author from passing as our own while no own
    // name is known.
    const bool ownAuthor = !ownName.empty() && AsciiLower(line.author) == ownName;
    controls_.DrawLinkedText(x, y, line.author, 13, ownAuthor ? pal.alert : pal.blue, {});
    x += controls_.TextWidth(line.author, 13);
    controls_.DrawLinkedText(x, y, ": ", 13, pal.blue, {});
  }
  controls_.DrawChatRowPart(line.continuation ? x : x + controls_.TextWidth(": ", 13), y, line.text, line.prefix.size(),
                            line.link, line.linkBytes, colour, ownName);
}

void RoomPage::DrawChat(const palvestrine::BattleInfo& battle, const Geometry& g) {
  const auto& pal = palvestrine::Palette();
  const double left = g.left;
  const double r1 = g.r1;
  const double s = g.split;
  // Just below the status bar, clear of its labels.
  controls_.DrawText("Battle chat", left, s - 0.002, 15, pal.text);
  const double yt = s - 0.026;
  const double yb = g.bottom + 0.141;
  draw::FillRect(left, yt, r1, yb, pal.chat.roomChatFill);
  draw::Line(left, yt, r1, yt, pal.chat.panelLine, 1.0);
  draw::Line(left, yb, r1, yb, pal.chat.panelLine, 1.0);

  const double x0 = left + 0.008;
  // Ends at r1 - 0.028, the same edge the clip below uses, so wrapped text and the visible area
  // agree. A panel too narrow gives 0 rather than a negative width.
  const double wrap = std::max(r1 - 0.028 - x0, 0.0);
  const double lineHeight = controls_.LineStep(13) + 0.006;
  // The first line a line below the heading.
  const double y0 = std::min(s - 0.035, s - 0.002 - controls_.LineStep(15));
  const double rows = (y0 - (g.bottom + 0.169)) / lineHeight;
  // The row at `y0` itself comes on top of the whole steps below it: 9.7 steps give k = 9 and 10
  // rows shown. A negative value is tested first because the cast would round -0.4 to 0 and show a
  // row that has no room.
  const int k = rows < 0.0 ? -1 : static_cast<int>(rows);
  const int shown = k + 1;
  RefreshChatLines(battle, wrap);

  const palvestrine::ChatWrapCache<RoomChatLine>::RowList roomChatLines = state_.chatCache.Rows();
  const int n = static_cast<int>(roomChatLines.size());
  palvestrine::ViewScrollList& scroll = state_.chatScroll;
  // Comes before the clamp below, so whatever the new rows do to the offset is still brought into
  // range in the same frame.
  scroll.RowsArrived(state_.chatCache.RowsAdded());
  selection_.UseSelectableRowsOf(palvestrine::LobbyTab::Room, state_.chatCache.Generation());
  const int maxOffset = std::max(n - shown, 0);
  scroll.maxOffset = maxOffset;
  scroll.offset = std::clamp(scroll.offset, 0, maxOffset);
  // The offset counts back from the newest row. With 50 rows, 10 shown and offset 3, rows 37 to 46
  // are drawn, and offset 0 ends at row 49. With 4 rows `first` is held at 0 and `last` is 3; with
  // none `last` is -1 and the loop doesn't run.
  const int first = std::max(n - shown - scroll.offset, 0);
  const int last = std::min(first + shown, n) - 1;
  scroll.wheelArea = {left, yt, r1, yb};

  const std::string ownName = AsciiLower(client_.OwnName());
  {
    // Lives just for this block, so the scrollbar, which lies to the right of the clipped area, is
    // drawn after the clip is gone.
    draw::ScissorClip clip(x0, yt, r1 - 0.028, yb);
    for (int i = 0; first + i <= last; ++i) {
      const RoomChatLine& line = roomChatLines[static_cast<size_t>(first + i)];
      // The id is the row's running number rather than its place on screen, so scrolling doesn't
      // change it: first row number 200, `first` 37 and i = 2 give 239.
      DrawChatRow(line, static_cast<int>(state_.chatCache.FirstRowNumber() + static_cast<uint64_t>(first + i)),
                  y0 - i * lineHeight, lineHeight, left, x0, r1, ownName);
    }
  }

  // Scrollbar.
  const double trackLeft = r1 - 0.018;
  const double trackRight = r1 - 0.004;
  draw::FillRect(trackLeft, yt - 0.006, trackRight, yb + 0.006, pal.tables.track);
  controls_.DrawListScrollBar(scroll, trackLeft, yt - 0.01, trackRight, yb + 0.01, shown, n, 0.04, true);

  controls_.AddTextField("Message", shown_.chatInput, false, palvestrine::FocusField::ChatInput, left, g.bottom + 0.074,
                         r1 - 0.105);
  controls_.AddButton("Send", r1 - 0.095, g.bottom + 0.074, r1, g.bottom + 0.03, controls_.Actions().sendChat, 0);
  selection_.DrawCopyMenu();
}

}  // namespace palvestrine
