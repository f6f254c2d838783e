// The Sync page headless: its buttons, the engine table's rows and which of
// them runs in this build, and what it leaves out when the page is short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "lobby/session/lobby_helpers.h"
#include "tests/app/lobby_window/battle_room_fixture.h"

using palvestrine::EngineRecord;
using palvestrine::ViewHitRegion;

namespace {

class SyncPageTest : public BattleRoomTest {
 protected:
  SyncPageTest() {
    view = AttachLobbyView(window);
    window.view = view;
    window.activeTab = palvestrine::LobbyTab::Sync;
    // The whole frame once: the pointer pass acts inside the view's rectangle.
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  }
  ~SyncPageTest() override { palvestrine::SetWindowsPlatform(false); }
  // The page alone, in a rectangle of the given bottom.
  void DrawPage(double bottom = -0.9) {
    view->hitRegions.clear();
    view->syncPage.Draw(-0.9, 0.8, 0.5, bottom);
  }
  std::vector<ViewHitRegion> Regions(std::string_view action) const {
    std::vector<ViewHitRegion> found;
    for (const auto& r : view->hitRegions)
      if (r.action == action) found.push_back(r);
    return found;
  }
  std::vector<int> EngineArgs() const {
    std::vector<int> args;
    for (const auto& r : Regions("UseEngine")) args.push_back(r.arg);
    return args;
  }

  PalvestrineView* view = nullptr;
};

}  // namespace

// A native engine (platform 2) runs on Linux; a Windows engine only with the
// Windows conventions; an unknown one everywhere.
TEST_F(SyncPageTest, EngineRowsAreUsableByThePlatformOfThisBuild) {
  struct Case {
    bool windows;
    int platform;
    bool usable;
  };
  const std::vector<Case> cases = {
      {false, palvestrine::EnginePlatformLinux, true},   {false, palvestrine::EnginePlatformWindows, false},
      {false, palvestrine::EnginePlatformUnknown, true}, {true, palvestrine::EnginePlatformWindows, true},
      {true, palvestrine::EnginePlatformLinux, false},   {true, palvestrine::EnginePlatformUnknown, true},
  };
  palvestrine::Settings settings;
  settings.engine_executable = "/d/engine/105.1/spring";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.windows) + " " + std::to_string(c.platform));
    palvestrine::SetWindowsPlatform(c.windows);
    const EngineRecord engine{"105.1", "/d/engine/105.1/spring", c.platform};
    EXPECT_EQ(palvestrine::SyncEngineRowState(engine, settings).usable, c.usable);
  }
  palvestrine::SetWindowsPlatform(false);
  // The default is the stored path, compared as a path.
  const struct {
    const char* stored;
    bool isDefault;
  } defaults[] = {{"/d/engine/105.1/spring", true},
                  {"/d/engine/105.1//spring", true},
                  {"/d/engine/105.1/spring2", false},
                  {"/d/engine/../engine/105.1/spring", false},
                  {"", false}};
  for (const auto& d : defaults) {
    settings.engine_executable = d.stored;
    EXPECT_EQ(palvestrine::SyncEngineRowState({"105.1", "/d/engine/105.1/spring", 2}, settings).isDefault, d.isDefault)
        << d.stored;
  }
}

TEST_F(SyncPageTest, ButtonsEngineRowsAndTheEngineDownload) {
  test::EditLocalContent(window.client.localContent, [](palvestrine::LocalContentDatabase& db) {
    db.engines = {{"105.1", "/d/engine/105.1/spring", palvestrine::EnginePlatformLinux},
                  {"2025.04.10", "/d/engine/2025/recoil.exe", palvestrine::EnginePlatformWindows},
                  {"104", "/d/engine/104/spring", palvestrine::EnginePlatformUnknown}};
  });
  DrawPage();
  for (std::string_view a : {"ScanLocal", "SyncBattle", "RapidCleanup"})
    EXPECT_EQ(Regions(a).size(), 1u) << std::string(a);
  // Every row has its button, the other platform's too (the window refuses it).
  EXPECT_EQ(EngineArgs(), (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(Regions("DownloadBattleEngine").empty()) << "no selected battle";

  // A selected battle whose engine is not here shows the engine download.
  ListRoom();
  Feed({OpenedLine(13, "alice", "Red Rock", "Velmarch 1.4", "106.0")});
  window.client.battleList.selected = 1;
  ASSERT_EQ(window.client.battleList.At(1)->syncState, palvestrine::SyncStateMissingEngine);
  DrawPage();
  EXPECT_EQ(Regions("DownloadBattleEngine").size(), 1u);
  window.client.battleList.selected = 0;
  DrawPage();
  EXPECT_TRUE(Regions("DownloadBattleEngine").empty()) << "its engine is local";

  // A short page draws only whole rows.
  const double fullBottom = Regions("UseEngine").back().y2;
  DrawPage(fullBottom + 0.01);
  EXPECT_EQ(EngineArgs(), (std::vector<int>{0, 1}));
  DrawPage(0.3);
  EXPECT_TRUE(EngineArgs().empty());
}

// While a download runs its cancel stands beside its progress, above the
// battle's engine download; pressed, the job ends as cancelled and the
// button goes with it.
TEST_F(SyncPageTest, TheRunningDownloadsCancelStandsBesideItsProgress) {
  ListRoom();
  Feed({OpenedLine(13, "alice", "Red Rock", "Velmarch 1.4", "106.0")});
  window.client.battleList.selected = 1;
  DrawPage();
  EXPECT_TRUE(Regions("CancelDownload").empty()) << "nothing runs";
  HoldDownloadManager();
  window.client.contentDownloads.SetStatusText("sync queued for battle 99");
  DrawPage();
  const std::vector<ViewHitRegion> cancel = Regions("CancelDownload");
  ASSERT_EQ(cancel.size(), 1u);
  const ViewHitRegion engine = Regions("DownloadBattleEngine").at(0);
  EXPECT_DOUBLE_EQ(cancel[0].x2, 0.5) << "at the page's right edge";
  EXPECT_DOUBLE_EQ(cancel[0].x1, engine.x1) << "in the engine download's column";
  EXPECT_LT(engine.y1, cancel[0].y2) << "the engine download lies below it";

  palvestrine::ViewPointer p;
  p.x = (cancel[0].x1 + cancel[0].x2) / 2;
  p.y = (cancel[0].y1 + cancel[0].y2) / 2;
  p.now = now;
  p.down[0] = true;
  view->ProcessPointer(p);
  EXPECT_TRUE(LoggedLine("cancelling battle sync: battle 99"));
  ASSERT_TRUE(PumpUntil(window, [&] { return window.client.contentDownloads.StatusText() == "sync cancelled"; }));
  EXPECT_EQ(window.client.contentDownloads.Manager().State(), palvestrine::Cancelled);
  DrawPage();
  EXPECT_TRUE(Regions("CancelDownload").empty());
}

TEST_F(SyncPageTest, ItsButtonsAndTheUnreadyToggleReachTheWindow) {
  DrawPage();
  const ViewHitRegion sync = Regions("SyncBattle").at(0);
  const ViewHitRegion clean = Regions("RapidCleanup").at(0);
  auto press = [&](const ViewHitRegion& r) {
    palvestrine::ViewPointer p;
    p.x = (r.x1 + r.x2) / 2;
    p.y = (r.y1 + r.y2) / 2;
    p.now = now;
    p.down[0] = true;
    view->hitRegions = {r};
    view->ProcessPointer(p);
  };
  press(sync);
  ASSERT_FALSE(Logged().empty());
  EXPECT_EQ(Logged().back(), "sync blocked: no current or selected battle");
  press(clean);
  EXPECT_TRUE(window.popupOpen && window.popupConfirm && window.PopupConfirmsRapidCleanup());
  window.CloseModalPopup();

  const bool before = window.client.settings.unready_on_game_end;
  press({-0.5, 0.5, 0.5, -0.5, window.actions.unreadyOnGameEnd, 0, {}});
  EXPECT_EQ(window.client.settings.unready_on_game_end, !before);
  EXPECT_EQ(Logged().back(), std::string("unready on game end ") + (before ? "disabled" : "enabled"));
}
