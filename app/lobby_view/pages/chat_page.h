#pragma once
// The Chat page: the private conversations, the users online and the channel
// list, each row a chat target; the current target's messages, wrapped,
// scrollable and selectable; the message field and Send.

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;
class ViewSelection;
struct LobbyWindowShown;

class ChatPage {
 public:
  // Draws with the view's controls and adds its message rows to the view's
  // selection; the client and the window's state are read only.
  ChatPage(ViewControls& controls, ViewSelection& selection, const LobbyClient& client, const LobbyWindowShown& shown);

  void Draw(double left, double top, double right, double bottom);
  // The list the wheel at (x, y) scrolls: a target list under the pointer,
  // else the messages.
  ViewScrollList& WheelTarget(double x, double y);
  // A left press on the channel list's toggle; false for other regions.
  bool Press(const ViewHitRegion& region);
  ChatPageState& State() { return state_; }
  const ChatPageState& State() const { return state_; }

 private:
  // The page's rectangle, the step from row to row, the gap after a
  // heading, half a row's height, where the lists end and their rows' and
  // texts' edges.
  struct Geometry {
    double left, top, right, bottom;
    double rowStep, headingGap, halfRow, listsRight;
    double rowLeft, rowRight, textLeft;
  };
  // The private conversations and users; the y below them.
  double DrawUsers(const Geometry& c);
  // The channel list's toggle at y and, opened, the channels below it.
  void DrawChannels(const Geometry& c, double y);
  // The message column; the x its rows start at.
  double DrawMessages(const Geometry& c);
  // The current target's rows at that width (see ChatPageState::cache).
  ChatWrapCache<WrappedChatLine>::RowList Rows(double wrapWidth);

  ViewControls& controls_;
  ViewSelection& selection_;
  const LobbyClient& client_;
  const LobbyWindowShown& shown_;
  ChatPageState state_;
};

}  // namespace palvestrine
