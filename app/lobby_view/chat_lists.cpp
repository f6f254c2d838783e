// The Chat page's target lists, title and help line, laid out without drawing.
#include "app/lobby_view/chat_lists.h"

#include <algorithm>
#include <cmath>

#include "framework/core/utf8_text.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/field_bounds.h"

namespace palvestrine {

// Works with a single cursor y that moves down after each row, so every section starts where the
// previous one ended and nextY is what remains for the caller.
ChatListsLayout LayoutChatTargetLists(const LobbyState& state, double top, double bottom, double rowStep, double gap,
                                      size_t userOffset) {
  ChatListsLayout layout;
  auto& lines = layout.lines;
  lines.push_back({ChatListLine::Kind::PrivateHeading, "Private", top - 0.012, {}, false, false});
  double y = top - 0.012 - gap;
  size_t privateCount = 0;
  size_t privateShown = 0;
  for (const LobbyChannel& channel : state.channels) {
    const std::string user = StripPmPrefix(channel.name);
    // An empty result marks a channel that is not a private conversation.
    if (user.empty()) continue;
    ++privateCount;
    if (privateShown >= kChatPrivateRows || y < bottom + 0.28) continue;
    ++privateShown;
    // Only the shown name is cut to 20; the target keeps the full channel name.
    lines.push_back({ChatListLine::Kind::PrivateRow, "@" + std::string(CutField(user, 20)), y, channel.name,
                     channel.name == state.currentChannel, false});
    y -= rowStep;
  }
  if (privateCount > kChatPrivateRows) {
    lines.push_back({ChatListLine::Kind::PrivateMore,
                     "+" + std::to_string(privateCount - kChatPrivateRows) + " private",
                     y,
                     {},
                     false,
                     false});
    y -= rowStep;
  }

  y -= 0.018;
  lines.push_back(
      {ChatListLine::Kind::UsersHeading, "Online " + std::to_string(state.users.size()), y, {}, false, false});
  y -= rowStep;
  layout.usersTop = y;
  const double floor = bottom + 0.22;
  // Counts the room from the geometry alone, not from the number of users. With y 0.5, a step of
  // 0.1 and a floor of 0.22, rows at 0.5, 0.4 and 0.3 fit, so the room is 3.
  for (double row = y; layout.userRowsRoom < kChatUserRows && row >= floor; row -= rowStep) ++layout.userRowsRoom;
  // The maximum with 1 stops the unsigned subtraction from wrapping when no row fits; usersBottom
  // then equals usersTop.
  layout.usersBottom = y - rowStep * static_cast<double>(std::max<size_t>(layout.userRowsRoom, 1) - 1);
  size_t listed = 0;
  size_t index = 0;
  for (const LobbyUser& user : state.users) {
    // An offset past the last user lists nobody.
    if (index++ < userOffset) continue;
    if (listed >= layout.userRowsRoom) break;
    ++listed;
    std::string text = std::string(CutField(user.name, 20));
    if (user.inGame) text += " game";
    if (user.away) text += " away";
    lines.push_back({ChatListLine::Kind::UserRow, std::move(text), y, "pm:" + user.name, false, user.away});
    y -= rowStep;
  }
  // Counts the users scrolled off above as well as those below: 25 online with 10 listed gives
  // "+15 online" at any offset that fills the rows.
  if (listed < state.users.size()) {
    lines.push_back({ChatListLine::Kind::UsersMore,
                     "+" + std::to_string(state.users.size() - listed) + " online",
                     y,
                     {},
                     false,
                     false});
    y -= rowStep;
  }
  layout.nextY = y;
  return layout;
}

// "pm:alice" gives "Private @alice", and "main" gives "Channel #main".
std::string ChatTitleText(const std::string& target) {
  const std::string user = StripPmPrefix(target);
  return user.empty() ? "Channel #" + target : "Private @" + user;
}

std::string ChatHelpText(const std::string& target) {
  const std::string user = StripPmPrefix(target);
  return user.empty() ? "Enter sends to #" + target + "." : "Enter sends private message to @" + user + ".";
}

}  // namespace palvestrine
