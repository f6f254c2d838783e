#pragma once
// The Log page: the protocol log, each entry wrapped to the page, its own
// scroll state.

#include <cstddef>

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;

class LogPage {
 public:
  // Draws with the view's controls; the client is read only.
  LogPage(ViewControls& controls, const LobbyClient& client);

  void Draw(double left, double top, double right, double bottom);
  // The list the wheel scrolls anywhere on the page.
  ViewScrollList& Scroll() { return state_.scroll; }
  LogPageState& State() { return state_; }
  const LogPageState& State() const { return state_; }

 private:
  // Appends the rows of one entry at that width; their number.
  size_t AppendRows(const ChatLine& entry, double width, ChatWrapCache<LogRow>::Sink& rows) const;

  ViewControls& controls_;
  const LobbyClient& client_;
  LogPageState state_;
};

}  // namespace palvestrine
