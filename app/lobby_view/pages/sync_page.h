#pragma once
// The Sync page: the local scan's findings, Rescan / Sync / Clean, the
// selected battle's sync state, the engine manager and the cleanup warning.
// It keeps no state of its own.

namespace palvestrine {

class LobbyClient;
struct EngineRecord;
struct Settings;

// An engine row of the Sync page: whether it runs in this build, and whether
// it is the stored default engine (the same file).
struct SyncEngineRow {
  bool usable = false;
  bool isDefault = false;
};
SyncEngineRow SyncEngineRowState(const EngineRecord& engine, const Settings& settings);

class ViewControls;
struct BattleInfo;
struct ViewRect;

class SyncPage {
 public:
  // Draws with the view's controls; the client is read only.
  SyncPage(ViewControls& controls, const LobbyClient& client);

  void Draw(double left, double top, double right, double bottom);

 private:
  // The selected battle's sync lines from the top of `area` down, its
  // engine's download button `sideButton` wide at the right; the y below them.
  double DrawSelectedBattle(const BattleInfo& battle, const ViewRect& area, double sideButton, double buttonHeight);
  // The default engine and the engine table with its Use buttons, from y down.
  void DrawEngineManager(double left, double right, double bottom, double y);
  // The rapid cache cleanup's warning below its button, inside the page.
  void DrawCleanupWarning(const ViewRect& button, double left, double right);

  ViewControls& controls_;
  const LobbyClient& client_;
};

}  // namespace palvestrine
