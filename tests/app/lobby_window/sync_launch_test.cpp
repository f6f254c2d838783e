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

class SyncLaunchTest : public BattleRoomTest {
 protected:
  void Event(int state, const std::string& text, bool rescan = false) {
    window.client.downloads.Report({state, text, rescan});
    window.Run([&] { return window.client.PumpDownloadEvents(); });
  }
  void IndexFailed(const std::string& text) {
    window.client.downloads.Report(MapIndexEvent(MapIndexOutcome::Failed, text));
    window.Run([&] { return window.client.PumpDownloadEvents(); });
  }
};

}  // namespace

TEST_F(SyncLaunchTest, TheSyncPopupFollowsItsEventsAndAFailureOpensTheSyncFailedPopup) {
  window.popupOpen = true;
  window.popupSync = true;
  Event(Running, "game download Velmarch 1.4: 10%");
  EXPECT_EQ(window.popupText, "game download Velmarch 1.4: 10%");
  Event(Complete, "sync complete; rescanning local content", true);
  EXPECT_EQ(window.popupTitle, "Battle sync complete");
  EXPECT_FALSE(window.popupSync);
  // A success never carries the failure subtitle.
  EXPECT_TRUE(window.popupSyncSucceeded);
  EXPECT_TRUE(LoggedLine("local scan queued"));
  Event(Running, "later news");
  EXPECT_EQ(window.popupText, "sync complete; rescanning local content") << "no longer following";

  window.popupSync = true;
  const size_t notes = Notes().size();
  Event(Failed, "sync failed\nmap not found on server, cannot download: Red Rock");
  EXPECT_TRUE(window.popupOpen);
  EXPECT_FALSE(window.popupSync || window.popupConfirm || window.popupRapidCleanup);
  EXPECT_EQ(window.popupTitle, "Sync failed");
  EXPECT_FALSE(window.popupSyncSucceeded);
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
  EXPECT_EQ(window.client.mirrorStatusText, "map mirror refresh failed: connection refused");
  window.client.progress.mapDownloadPending = true;
  IndexFailed("map mirror refresh failed: connection refused");
  EXPECT_TRUE(window.popupOpen);
  EXPECT_EQ(window.popupTitle, "Sync failed");
  EXPECT_EQ(Notes().size(), notes + 2);

  window.Run([&] { return window.client.ShowSyncFailedPopup(""); });
  EXPECT_EQ(window.popupText, "Unable to sync missing content.");
}
