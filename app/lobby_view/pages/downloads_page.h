#pragma once
// The Downloads page: the map mirror index with its search and Missing
// filter, the selection, and the newest download job.

#include "app/lobby_view/view_state.h"

namespace palvestrine {

class LobbyClient;
class ViewControls;
struct LobbyWindowShown;
struct ViewCommands;
struct ViewPointer;

class DownloadsPage {
 public:
  // Draws with the view's controls; the client and the window's state
  // are read only, changes go through the commands.
  DownloadsPage(ViewControls& controls, const LobbyClient& client, const LobbyWindowShown& shown,
                const ViewCommands& commands);

  void Draw(double left, double top, double right, double bottom);
  // A left press on the missing maps' filter; false for other regions.
  bool Press(const ViewHitRegion& region, const ViewPointer& pointer);
  // A left press on a map's row: its map is selected (Ctrl and Shift as in
  // a list), and a second press on it downloads the selection; false for
  // other regions.
  bool PressRow(const ViewHitRegion& region, const ViewPointer& pointer);
  // The map list, which the wheel scrolls anywhere on the page.
  ViewScrollList& List() { return state_.list; }
  DownloadsPageState& State() { return state_; }
  const DownloadsPageState& State() const { return state_; }

 private:
  // The buttons, search field and status line below the title; the bottom
  // of the button row.
  double DrawControls(double left, double top, double right);
  // The newest download job and the tail of its log, below the map list.
  void DrawJob(double left, double listBottom, double right, double bottom);

  ViewControls& controls_;
  const LobbyClient& client_;
  const LobbyWindowShown& shown_;
  const ViewCommands& commands_;
  DownloadsPageState state_;
};

}  // namespace palvestrine
