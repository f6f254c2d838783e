// The sync popup as the window takes the download events: it follows them
// until the sync ends, and a failure opens the sync-failed popup. Download
// events are reported to the window's own download manager as its worker
// would.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/lobby_window/battle_room_fixture.h"
#include "tests/support/real_engine.h"
#include "tests/support/test_time.h"

using namespace palvestrine;

namespace {

class WindowSyncPopupTest : public BattleRoomTest {
 protected:
  void Event(int state, const std::string& text, bool rescan = false) {
    window.client.contentDownloads.Manager().Report({state, text, rescan});
    window.Run([&] { return window.client.contentDownloads.PumpDownloadEvents(); });
  }
  void IndexFailed(const std::string& text) {
    window.client.contentDownloads.Manager().Report(MapIndexEvent(MapIndexOutcome::Failed, text));
    window.Run([&] { return window.client.contentDownloads.PumpDownloadEvents(); });
  }
};

}  // namespace

TEST_F(WindowSyncPopupTest, TheSyncPopupFollowsItsEventsAndAFailureOpensTheSyncFailedPopup) {
  window.popupOpen = true;
  window.popupSync = true;
  Event(Running, "game download Velmarch 1.4: 10%");
  EXPECT_EQ(window.popupText, "game download Velmarch 1.4: 10%");
  Event(Complete, "sync complete; rescanning local content", true);
  EXPECT_EQ(window.popupTitle, "Battle sync complete");
  EXPECT_FALSE(window.popupSync);
  // A success never carries the failure subtitle.
  EXPECT_EQ(window.Shown().popupSyncEnd, Complete);
  EXPECT_TRUE(window.Shown().popupSucceeded) << "its title says a success";
  EXPECT_TRUE(LoggedLine("local scan queued"));
  Event(Running, "later news");
  EXPECT_EQ(window.popupText, "sync complete; rescanning local content") << "no longer following";

  window.popupSync = true;
  const size_t notes = Notes().size();
  Event(Failed, "sync failed\nmap not found on server, cannot download: Red Rock");
  EXPECT_TRUE(window.popupOpen);
  EXPECT_FALSE(window.popupSync || window.popupConfirm || window.PopupConfirmsRapidCleanup());
  EXPECT_EQ(window.popupTitle, "Sync failed");
  EXPECT_NE(window.Shown().popupSyncEnd, Complete);
  EXPECT_FALSE(window.Shown().popupSucceeded);
  EXPECT_EQ(window.popupText, "sync failed\nmap not found on server, cannot download: Red Rock");
  ASSERT_EQ(Notes().size(), notes + 1);
  EXPECT_EQ(Notes().back().level, 3);
  EXPECT_EQ(Notes().back().title, "Sync failed");

  // A failed index refresh opens the popup only when a battle map waited for
  // it.
  window.CloseModalPopup();
  IndexFailed("map mirror refresh failed: connection refused");
  EXPECT_FALSE(window.popupOpen);
  EXPECT_EQ(Notes().size(), notes + 1);
  EXPECT_EQ(window.client.contentDownloads.StatusText(), "map mirror refresh failed: connection refused");
  // A battle map that waits for the index: its refresh goes to a loopback
  // port nothing listens on.
  ListRoom();
  window.client.battleList.selected = 0;
  window.client.settings.map_mirror_url = test::kNoMapMirror;
  window.Run([&] { return window.client.contentDownloads.DownloadBattleMap(); });
  ASSERT_TRUE(window.client.contentDownloads.Progress().mapDownloadPending);
  EXPECT_FALSE(window.popupOpen);
  ASSERT_TRUE(PumpUntil(window, [&] { return window.popupOpen; }));
  EXPECT_EQ(window.popupTitle, "Sync failed");
  EXPECT_FALSE(window.client.contentDownloads.Progress().mapDownloadPending);
  // The list keeps the newest few notes: the last one says the failure.
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().back().level, 3);
  EXPECT_EQ(Notes().back().title, "Sync failed");

  window.Run([&] { return window.client.contentDownloads.ShowSyncFailedPopup(""); });
  EXPECT_EQ(window.popupText, "Unable to sync missing content.");
}
