// The Chat page: private conversations, users online and the channel list on
// the left, each row a chat target; the current target's messages, wrapped
// and scrollable, with the input line on the right.
#include "app/lobby_view/pages/chat_page.h"

#include <algorithm>
#include <cmath>

#include "app/lobby_view/chat_lists.h"
#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/view_controls.h"
#include "app/lobby_view/view_palette.h"
#include "app/lobby_view/view_selection.h"
#include "app/lobby_window/lobby_actions.h"
#include "app/lobby_window/view_commands.h"
#include "framework/core/ascii_text.h"
#include "framework/core/utf8_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/field_bounds.h"

namespace palvestrine {

namespace draw = view_draw;

namespace {

// The row's text, ellipsized when it would run past `width`.
std::string Fitted(const ViewControls& controls, const std::string& text, int size, double width) {
  // The 1e-9 tolerance keeps text that exactly fills its room from being ellipsized over a
  // rounding error in the measured width.
  return controls.TextWidth(text, size) <= width + 1e-9 ? text : controls.EllipsizeLine(text, size, width);
}

// Rows that fit between `from` and `to` one `step` apart, as the page counts
// them: the truncated quotient plus one, and none (0) below that.
int RowsBetween(double from, double to, double step) {
  // The cast truncates toward zero, so a gap of 4.5 steps gives 4 and thus 5 rows, both ends
  // counted. A start less than one step below the end, say -0.5 steps, also truncates to 0 and
  // still counts one row; from a full step below on, the result is 0.
  const int k = static_cast<int>((from - to) / step);
  return (k < 0 ? -1 : k) + 1;
}

}  // namespace

ChatPage::ChatPage(ViewControls& controls, ViewSelection& selection, const LobbyClient& client,
                   const LobbyWindowShown& shown)
    : controls_(controls), selection_(selection), client_(client), shown_(shown) {}

// Handles the channel list toggle alone. A press on a chat target row returns false here, like any
// other region.
bool ChatPage::Press(const ViewHitRegion& region) {
  if (region.action != ViewAction::ToggleChatList) return false;
  state_.listCollapsed = !state_.listCollapsed;
  return true;
}

// Goes by the areas the last drawing recorded. The messages are the fallback for every point
// outside the two lists, so there is always a list to scroll.
ViewScrollList& ChatPage::WheelTarget(double x, double y) {
  return state_.channelsScroll.InWheelArea(x, y) ? state_.channelsScroll
         : state_.usersScroll.InWheelArea(x, y)  ? state_.usersScroll
                                                 : state_.messagesScroll;
}

// Lays out and draws the private conversations and the users, and returns the y at which the
// layout ended, from which Draw places the channel heading.
double ChatPage::DrawUsers(const Geometry& c) {
  const auto& pal = Palette();
  const LobbyState& state = client_.lobbyState;
  // The names bind by position, not by name: they must keep the order of Geometry's members, or a
  // value silently lands under the wrong name.
  const auto& [left, top, right, bottom, rowStep, headingGap, halfRow, listsRight, rowLeft, rowRight, textLeft] = c;
  // Private conversations and users; the users scroll through their rows.
  ViewScrollList& users = state_.usersScroll;
  // A negative offset would turn into a huge number in the cast to size_t below.
  users.offset = std::max(users.offset, 0);
  ChatListsLayout lists =
      LayoutChatTargetLists(state, top, bottom, rowStep, headingGap, static_cast<size_t>(users.offset));
  // Taking the minimum first keeps the unsigned subtraction from wrapping: 30 users with room for
  // 12 give 18, and 5 users with room for 12 give 0.
  users.maxOffset = static_cast<int>(state.users.size() - std::min(state.users.size(), lists.userRowsRoom));
  // The offset can lie past the end once users have left or the room has grown. The lines were
  // laid out for the old offset, so clamping it calls for a second layout.
  if (users.offset > users.maxOffset) {
    users.offset = users.maxOffset;
    lists = LayoutChatTargetLists(state, top, bottom, rowStep, headingGap, static_cast<size_t>(users.offset));
  }
  // With a scroll bar the user rows end 0.006 short of its left edge, so neither their fill nor
  // their click regions reach under it.
  const double userRight = users.maxOffset > 0 ? listsRight - 0.032 : rowRight;
  // Reaches to rowRight rather than userRight, so the wheel also works with the pointer over the
  // scroll bar.
  users.wheelArea = {rowLeft, lists.usersTop + halfRow, rowRight, lists.usersBottom - halfRow};
  if (users.maxOffset > 0) {
    controls_.DrawListScrollBar(users, listsRight - 0.026, lists.usersTop + halfRow, listsRight - 0.014,
                                lists.usersBottom - halfRow, static_cast<int>(lists.userRowsRoom),
                                static_cast<int>(state.users.size()), 0.03, false);
  } else {
    // No bar is drawn, so the track of an earlier drawing must not stay behind.
    users.track = {};
  }
  for (const ChatListLine& line : lists.lines) {
    using Kind = ChatListLine::Kind;
    switch (line.kind) {
      case Kind::PrivateHeading: controls_.DrawText(line.text, left, line.y, 15, pal.highlight); break;
      case Kind::UsersHeading: controls_.DrawText(line.text, left, line.y, 13, pal.text); break;
      case Kind::PrivateMore:
      case Kind::UsersMore: controls_.DrawText(line.text, textLeft, line.y, 12, pal.text); break;
      case Kind::PrivateRow:
      case Kind::UserRow: {
        // Only user rows make room for the bar, which runs beside them alone; private rows keep
        // the full width.
        const double end = line.kind == Kind::UserRow ? userRight : rowRight;
        if (line.current) draw::FillRect(rowLeft, line.y + halfRow, end, line.y - halfRow, pal.chat.currentRow);
        // The current target's highlight wins over the away colour.
        const GLColor* colour = line.current ? pal.highlight : line.away ? pal.text : pal.brightText;
        controls_.DrawText(Fitted(controls_, line.text, 13, end - textLeft), textLeft, line.y, 13, colour);
        // The region carries the line's target rather than its drawn text, which may be
        // ellipsized.
        controls_.AddRegion(
            {rowLeft, line.y + halfRow, end, line.y - halfRow, ViewAction::SelectChatTarget, 0, line.target});
        break;
      }
    }
  }

  return lists.nextY;
}

// Draws the channel heading centred on y and, unless collapsed, the channels below it down to just
// above the help line.
void ChatPage::DrawChannels(const Geometry& c, double y) {
  const auto& pal = Palette();
  const LobbyState& state = client_.lobbyState;
  const std::string& current = client_.lobbyState.currentChannel;
  const auto& [left, top, right, bottom, rowStep, headingGap, halfRow, listsRight, rowLeft, rowRight, textLeft] = c;
  // The channel list toggle.
  const bool collapsed = state_.listCollapsed;
  draw::FillRect(left, y + halfRow, left + 0.026, y - halfRow, collapsed ? pal.button : pal.buttonHover);
  draw::Line(left, y + halfRow, left + 0.026, y + halfRow, pal.accent, 1.0);
  draw::Line(left, y - halfRow, left + 0.026, y - halfRow, pal.accent, 1.0);
  controls_.DrawText(collapsed ? "+" : "-", left + 0.008, y - 0.003, 14, pal.highlight);
  // Pointers into the client's channel list, good only while this call runs. The heading's count
  // and the scroll range both come from this filtered list, so they agree with the rows.
  std::vector<const LobbyChannel*> channels;
  for (const LobbyChannel& channel : state.channels) {
    if (IsListedChatChannel(channel.name)) channels.push_back(&channel);
  }
  // A character's width after the sign at any text size.
  const double titleX = std::max(left + 0.034, left + 0.008 + controls_.TextWidth("+", 14) + controls_.CellWidth(15));
  controls_.DrawText("Channels " + std::to_string(channels.size()), titleX, y - 0.001, 15, pal.highlight);
  // The whole heading row toggles, not just the sign's box, and it is registered in both states so
  // that a collapsed list can be opened again.
  controls_.AddRegion({rowLeft, y + halfRow, rowRight, y - halfRow, ViewAction::ToggleChatList, 0, {}});
  y -= headingGap;

  // The channel list.
  ViewScrollList& list = state_.channelsScroll;
  list.wheelArea = {rowLeft, y + halfRow, rowRight, bottom + 0.02};
  list.track = {listsRight - 0.026, y + halfRow, listsRight - 0.014, bottom + 0.02};
  if (collapsed) {
    // A collapsed list has nothing to scroll, and it opens again at its top.
    list.offset = 0;
    list.maxOffset = 0;
  } else {
    const int count = static_cast<int>(channels.size());
    const int shown = RowsBetween(y, bottom + 0.02, rowStep);
    // With 20 channels and 8 rows shown the largest offset is 12, which puts channels 12 to 19 on
    // the page. The clamp below also catches a list that has shrunk since the last drawing.
    list.maxOffset = std::max(count - shown, 0);
    list.offset = std::clamp(list.offset, 0, list.maxOffset);
    const double channelRight = list.maxOffset > 0 ? listsRight - 0.032 : rowRight;
    const int last = std::min(list.offset + shown, count);
    for (int i = list.offset; i < last; ++i) {
      const LobbyChannel& channel = *channels[static_cast<size_t>(i)];
      const double rowY = y - static_cast<double>(i - list.offset) * rowStep;
      const bool isCurrent = channel.name == current;
      if (isCurrent) draw::FillRect(rowLeft, rowY + halfRow, channelRight, rowY - halfRow, pal.chat.currentRow);
      // The name is cut before the member count is added, so a long name leaves the count its
      // place; the whole text may still be ellipsized to the row. The click region below keeps the
      // full name.
      const std::string text =
          "#" + std::string(CutField(channel.name, 19)) + " (" + std::to_string(channel.members.size()) + ")";
      controls_.DrawText(Fitted(controls_, text, 13, channelRight - textLeft), textLeft, rowY, 13,
                         isCurrent ? pal.highlight : pal.brightText);
      controls_.AddRegion(
          {rowLeft, rowY + halfRow, channelRight, rowY - halfRow, ViewAction::SelectChatTarget, 0, channel.name});
    }
    if (list.maxOffset > 0) {
      controls_.DrawListScrollBar(list, list.track.left, list.track.top, list.track.right, list.track.bottom, shown,
                                  count, 0.04, false);
    }
  }
}

// Draws the title, the panel and the visible rows of the current target, and returns the column's
// left edge so that Draw can line up the input field with it.
double ChatPage::DrawMessages(const Geometry& c) {
  const auto& pal = Palette();
  const std::string& current = client_.lobbyState.currentChannel;
  const auto& [left, top, right, bottom, rowStep, headingGap, halfRow, listsRight, rowLeft, rowRight, textLeft] = c;
  // The message column.
  const double x0 = listsRight + 0.026;
  controls_.DrawText(Fitted(controls_, ChatTitleText(current), 16, right - x0), x0, top - 0.01, 16, pal.highlight);
  // The 0.022 keeps wrapped text clear of the scroll bar, which starts 0.014 from the right edge;
  // a very narrow page gives 0, never a negative width.
  const double wrapWidth = std::max(right - 0.022 - x0, 0.0);
  // Must come before the cache is asked for its added rows, generation or first row number: this
  // call updates it.
  const ChatWrapCache<WrappedChatLine>::RowList rows = Rows(wrapWidth);
  const int n = static_cast<int>(rows.size());
  // The centre of the lowest row; the panel ends 0.012 below it, still above the input field's top
  // at bottom + 0.08.
  const double lowest = bottom + 0.112;
  const int shown = RowsBetween(top - 0.042, lowest, rowStep);
  ViewScrollList& scroll = state_.messagesScroll;
  // Comes before the clamp below, so whatever offset it leaves is brought into the new range.
  scroll.RowsArrived(state_.cache.RowsAdded());
  selection_.UseSelectableRowsOf(LobbyTab::Chat, state_.cache.Generation());
  // The offset counts rows back from the newest: 0 shows the end of the conversation, maxOffset
  // its beginning.
  scroll.maxOffset = std::max(n - shown, 0);
  scroll.offset = std::clamp(scroll.offset, 0, scroll.maxOffset);

  // The panel first; the rows lie on top.
  draw::FillRect(x0 - 0.006, top - 0.024, right, lowest - 0.012, pal.chat.chatListFill);
  draw::Line(x0 - 0.006, top - 0.024, right, top - 0.024, pal.chat.panelLine, 1.0);
  draw::Line(x0 - 0.006, lowest - 0.012, right, lowest - 0.012, pal.chat.panelLine, 1.0);
  scroll.wheelArea = {x0 - 0.006, top - 0.024, right, lowest - 0.012};
  controls_.DrawListScrollBar(scroll, right - 0.014, top - 0.03, right - 0.004, lowest - 0.006, shown, n, 0.04, true);

  // The shown rows, newest at the lowest line. A row's id is its number in
  // the list, so a selection stays on its text while rows arrive and ids
  // (and a copied selection) follow reading order.
  const std::string ownName = AsciiLower(client_.OwnName());
  // With 100 rows, 20 shown and offset 5, newest is 94 and the loop draws row 75 at the top down
  // to row 94 at the bottom. An empty list gives newest -1 and drawn 0, so nothing is indexed.
  // Fewer rows than fit gather at the bottom.
  const int newest = n - 1 - scroll.offset;
  const int drawn = std::min(shown, newest + 1);
  for (int j = drawn - 1; j >= 0; --j) {
    const WrappedChatLine& row = rows[static_cast<size_t>(newest - j)];
    const int rowId = static_cast<int>(state_.cache.FirstRowNumber() + static_cast<uint64_t>(newest - j));
    const double rowY = lowest + static_cast<double>(j) * rowStep;
    // What the row shows: a later row of a message without its prefix.
    if (row.continuation) {
      // A continuation's text still holds prefixBytes bytes that are not drawn; they are left out
      // here and the line starts at the indent, so that the selectable text matches what is seen.
      selection_.AddLine({rowId, x0 - 0.006, rowY + halfRow, right - 0.018, rowY - halfRow,
                          x0 + controls_.ChatContinuationIndent(), row.text.substr(row.prefixBytes)});
    } else {
      selection_.AddLine({rowId, x0 - 0.006, rowY + halfRow, right - 0.018, rowY - halfRow, x0, row.text});
    }
    // The prefix on a message's first row only; its later rows are indented.
    // The own name is marked in rows that hold a URL.
    const std::string& mark = ContainsUrl(row.text) ? ownName : std::string();
    double x = x0 + controls_.ChatContinuationIndent();
    if (!row.continuation) {
      const std::string prefix = row.text.substr(0, row.prefixBytes);
      // Drawn apart from the message; its measured width then sets where the rest of the row
      // starts.
      controls_.DrawText(prefix, x0, rowY, 13, pal.brightText);
      x = x0 + controls_.TextWidth(prefix, 13);
    }
    controls_.DrawChatRowPart(x, rowY, row.text, row.prefixBytes, row.link, row.linkBytes, pal.brightText, mark);
  }
  return x0;
}

// Fills the shared geometry, then draws the lists from the top down, the messages and the input
// line. The selection's lines are cleared first because DrawMessages registers them anew at each
// drawing.
void ChatPage::Draw(double left, double top, double right, double bottom) {
  selection_.ClearLines();
  const auto& pal = Palette();
  const std::string& current = client_.lobbyState.currentChannel;
  Geometry c;
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  const double step = controls_.LineStep(20);
  c.rowStep = step + 0.006;
  c.headingGap = step + 0.008;
  // Slightly under half a step, so bands and click regions of neighbouring rows never touch: a
  // step of 0.05 gives bands 0.046 high with 0.004 between them.
  c.halfRow = 0.46 * c.rowStep;
  // About a quarter of the page within limits: a width of 1.0 gives 0.26, 0.6 gives 0.22 and 2.0
  // gives 0.34.
  c.listsRight = left + std::clamp(0.26 * (right - left), 0.22, 0.34);
  c.rowLeft = left - 0.004;
  c.rowRight = c.listsRight - 0.012;
  c.textLeft = left + 0.006;
  // DrawUsers runs first, as its result decides where the channel heading goes.
  DrawChannels(c, DrawUsers(c) - 0.018);
  const double x0 = DrawMessages(c);

  // Input, Send and the help line.
  controls_.AddTextField("Message", shown_.chatInput, false, FocusField::ChatInput, x0, bottom + 0.08, right - 0.11);
  controls_.AddButton("Send", right - 0.1, bottom + 0.08, right, bottom + 0.036, controls_.Actions().sendChat, 0);
  controls_.DrawText(Fitted(controls_, ChatHelpText(current), 13, right - left), left, bottom + 0.02, 13, pal.text);
  // Last, so that the menu lies over everything else on the page.
  selection_.DrawCopyMenu();
}

// Finds the current target's messages and brings the wrap cache up to date with them.
ChatWrapCache<WrappedChatLine>::RowList ChatPage::Rows(double wrapWidth) {
  const LobbyState& state = client_.lobbyState;
  const std::string& current = state.currentChannel;
  const LobbyChannel* channel = nullptr;
  for (const LobbyChannel& c : state.channels) {
    if (c.name == current) {
      channel = &c;
      break;
    }
  }
  // A target without a channel of its own shows the whole chat log.
  const auto& messages = channel ? channel->messages : client_.chat.Messages();
  // The leading word keeps the log's rows apart from a channel's under the same target name, for
  // instance once that channel appears in the list.
  const std::string list = (channel ? "channel\n" : "log\n") + current;
  // Wrapping depends on the column's width and the character width, so both are in the key. They
  // are rounded, so a width change from 1.2341 to 1.2343 gives the same 1234 and no new layout.
  const std::string layout = std::to_string(std::lround(1000.0 * wrapWidth)) + "\n" +
                             std::to_string(std::lround(1e6 * controls_.CellWidth(13)));
  const bool isPrivate = IsPrivateTarget(current);
  // Wraps one message and returns how many rows it added. The lambda captures locals by reference,
  // so it must not be kept beyond this call.
  state_.cache.Update(list, layout, messages, [&](const ChatLine& message, ChatWrapCache<WrappedChatLine>::Sink& rows) {
    // Outside private conversations the prefix names the message's own channel, not the current
    // target, as the log can hold messages of several.
    const std::string prefix = (isPrivate ? std::string("[PM] ") : "[" + std::string(message.channel) + "] ") +
                               std::string(message.author) + ": ";
    std::vector<WrappedChatLine> wrapped = controls_.WrapChatLine(prefix, std::string(message.text), wrapWidth, 13, 0);
    // Moving the rows out leaves the vector's length as it was, so the size returned below still
    // counts them.
    for (auto& row : wrapped) rows.push_back(std::move(row));
    return wrapped.size();
  });
  return state_.cache.Rows();
}

}  // namespace palvestrine
