#pragma once
// The Log page: the protocol log, one entry a row, its own scroll state.

#include "app/lobby_view/view_state.h"

class PalvestrineView;

namespace palvestrine {

class LobbyClient;

class LogPage {
 public:
  // The view lends its drawing helpers; the client is read only.
  LogPage(PalvestrineView& view, const LobbyClient& client);

  void Draw(double left, double top, double right, double bottom);
  // The list the wheel scrolls anywhere on the page.
  ViewScrollList& Scroll() { return state_.scroll; }
  LogPageState& State() { return state_; }
  const LogPageState& State() const { return state_; }
  void Reset() { state_.Reset(); }

 private:
  PalvestrineView& view_;
  const LobbyClient& client_;
  LogPageState state_;
};

}  // namespace palvestrine
