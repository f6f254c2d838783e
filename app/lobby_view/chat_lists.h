#pragma once
// The Chat page's target lists laid out without drawing: which private
// conversations and users get a row, at which height, and the lines that
// count the rest. The page draws them; tests read them.

#include <string>
#include <vector>

#include "lobby/session/lobby_state.h"

namespace palvestrine {

// At most this many rows each.
constexpr size_t kChatPrivateRows = 6;
constexpr size_t kChatUserRows = 10;

struct ChatListLine {
  enum class Kind {
    PrivateHeading,  // "Private"
    PrivateRow,      // "@alice"
    PrivateMore,     // "+3 private"
    UsersHeading,    // "Online 25"
    UserRow,         // "alice game away"
    UsersMore,       // "+15 online"
  };
  Kind kind;
  std::string text;
  double y = 0.0;
  // The chat target of a row ("pm:<user>"); "" for the other lines.
  std::string target;
  // A private row of the current chat target.
  bool current = false;
  // An away user.
  bool away = false;
};

struct ChatListsLayout {
  std::vector<ChatListLine> lines;
  // Where the channel list section starts.
  double nextY = 0.0;
  // The user rows' band (the first row's y to the last's) and how many rows
  // it holds: the users scroll through it.
  double usersTop = 0.0;
  double usersBottom = 0.0;
  size_t userRowsRoom = 0;
};

// The private conversations and the users online from `top` down, one row
// every `rowStep`, the private section closed by `gap`; rows stop above
// bottom + 0.28 (private) and bottom + 0.22 (users). The user rows start at
// the user `userOffset` (the list scrolled by that many).
ChatListsLayout LayoutChatTargetLists(const LobbyState& state, double top, double bottom, double rowStep, double gap,
                                      size_t userOffset = 0);

// The chat page's title and its help line for a chat target.
std::string ChatTitleText(const std::string& target);
std::string ChatHelpText(const std::string& target);

}  // namespace palvestrine
