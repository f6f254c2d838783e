#pragma once
// The Sync page: the local scan's findings, Rescan / Sync / Clean, the
// selected battle's sync state, the engine manager and the cleanup warning.
// It keeps no state of its own.

class PalvestrineView;

namespace palvestrine {

class LobbyClient;
struct ViewRect;

class SyncPage {
 public:
  // The view lends its drawing helpers; the client is read only.
  SyncPage(PalvestrineView& view, const LobbyClient& client);

  void Draw(double left, double top, double right, double bottom);

 private:
  // The default engine and the engine table with its Use buttons, from y down.
  void DrawEngineManager(double left, double right, double bottom, double y);
  // The rapid cache cleanup's warning below its button, inside the page.
  void DrawCleanupWarning(const ViewRect& button, double left, double right);

  PalvestrineView& view_;
  const LobbyClient& client_;
};

}  // namespace palvestrine
