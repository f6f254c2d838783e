#pragma once
// The Login page: server address and presets, the credentials, the status
// line, the account commands, what the last connection's security came to
// (with its question when the login stopped there) and the server's terms
// when it sent them.

#include <string>
#include <vector>

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;
struct LobbyWindowShown;

class LoginPage {
 public:
  // Draws with the view's controls; the client and the window's state
  // are read only.
  LoginPage(ViewControls& controls, const LobbyClient& client, const LobbyWindowShown& shown);

  void Draw(double left, double top, double right, double bottom);
  // The list the wheel at (x, y) scrolls; nullptr outside the terms.
  ViewScrollList* WheelTarget(double x, double y);
  // The terms' list, for its scroll bar.
  ViewScrollList& Agreement() { return state_.agreement; }
  const LoginPageState& State() const { return state_; }

 private:
  // The chosen server's certificate, or its lack of TLS, from `top` down;
  // the y below it.
  double DrawSecurity(double left, double top, double right);
  // The server's terms as wrapped plain text down to `bottom`, scrolled by
  // the wheel and the scroll bar.
  void DrawAgreement(const std::string& text, double left, double top, double right, double bottom);
  // The terms' rows for that text, cell and width: wrapped once, not in
  // every frame that shows them.
  const std::vector<std::string>& AgreementRows(const std::string& text, double cell, double width);

  ViewControls& controls_;
  const LobbyClient& client_;
  const LobbyWindowShown& shown_;
  LoginPageState state_;
  std::string wrappedText_;
  double wrappedCell_ = 0.0;
  double wrappedWidth_ = 0.0;
  std::vector<std::string> wrappedRows_;
};

}  // namespace palvestrine
