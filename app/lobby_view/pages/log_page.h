#pragma once
// The Log page: the protocol log, one entry a row, its own scroll state.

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
  void Reset() { state_.Reset(); }

 private:
  ViewControls& controls_;
  const LobbyClient& client_;
  LogPageState state_;
};

}  // namespace palvestrine
