#pragma once
// The Settings page: the settings that matter for connecting and for
// content, the rapid repository choice and the game-end toggle.

#include <string>

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;

class SettingsPage {
 public:
  // Draws with the view's controls; the client is read only.
  SettingsPage(ViewControls& controls, const LobbyClient& client);

  void Draw(double left, double top, double right, double bottom);
  const SettingsPageState& State() const { return state_; }

 private:
  // One row at the running y, which it moves down.
  void DrawRow(const std::string& caption, const std::string& value, int maxLines, bool stacked);

  ViewControls& controls_;
  const LobbyClient& client_;
  SettingsPageState state_;
};

}  // namespace palvestrine
