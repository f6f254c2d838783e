#pragma once
// The side panel "Map / Battle Options" beside every page but the Room page:
// the selected battle, its map box, its content state, the map download bar,
// the room commands and the users of the room the user is in.

namespace palvestrine {

class LobbyClient;
class ViewControls;
class ViewMapBox;

class SidePanel {
 public:
  // Draws with the view's controls and the map box it shares with the Room
  // page; the client is read only.
  SidePanel(ViewControls& controls, ViewMapBox& mapBox, const LobbyClient& client);

  void Draw(double left, double top, double right, double bottom);

 private:
  // The list of the room's users from y down.
  void DrawRoomUsers(double left, double right, double bottom, double y);
  // The commands on the battle shown, from y down; the y below them.
  double DrawCommands(int battleId, double left, double right, double y);

  ViewControls& controls_;
  ViewMapBox& mapBox_;
  const LobbyClient& client_;
};

}  // namespace palvestrine
