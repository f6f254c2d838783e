// The Sync page's rapid/pool/cache cleanup through the lobby window's popup.
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

// Points the window's content path at a folder below the fixture's temporary home, so the cleanup
// works on files made here. The folder does not exist until a test calls Fill or creates it, which
// the test for missing folders relies on.
class RapidCleanupPopup : public LobbyWindowTest {
 protected:
  RapidCleanupPopup() { window.client.settings.content_paths = {Data()}; }
  fs::path Data() const { return home.dir.path() / "spring"; }
  // rapid and cache hold a file each; pool two folders of three files.
  void Fill() {
    test::WriteFile(Data() / "rapid" / "repos" / "versions.gz", "v");
    test::WriteFile(Data() / "cache" / "ArchiveCache16.lua", "c");
    for (const char* sub : {"00", "ff"})
      for (const char* file : {"a", "b", "c"}) test::WriteFile(Data() / "pool" / sub / file, "x");
  }
};

}  // namespace

TEST_F(RapidCleanupPopup, TheConfirmationNamesTheEnginesDataFolderAndDeletesNothing) {
  Fill();
  // Taken before the request, so the later comparison covers both opening and dismissing the
  // popup.
  const size_t logged = window.client.lobbyState.protocolLog.size();
  window.RequestRapidCleanup();
  EXPECT_TRUE(window.popupOpen);
  EXPECT_TRUE(window.popupConfirm);
  EXPECT_TRUE(window.PopupConfirmsRapidCleanup());
  EXPECT_EQ(window.popupTitle, "Delete rapid/pool/cache?");
  EXPECT_THAT(window.popupText, HasSubstr("rapid data files under " + Data().string() + ".\n"));
  EXPECT_THAT(window.popupText, HasSubstr("Folders affected:\n" + (Data() / "rapid").string() + "\n"));

  // "No" (and Esc, Enter) deletes nothing, logs nothing and disarms the popup.
  window.CloseModalPopup();
  EXPECT_FALSE(window.popupOpen);
  EXPECT_FALSE(window.PopupConfirmsRapidCleanup());
  EXPECT_TRUE(window.popupTitle.empty());
  EXPECT_TRUE(window.popupText.empty());
  EXPECT_EQ(window.client.lobbyState.protocolLog.size(), logged);
  EXPECT_TRUE(fs::exists(Data() / "pool" / "00" / "a"));
  // The popup's confirm flag alone must not delete: closing dropped the pending cleanup, and only
  // a new RequestRapidCleanup may bring it back.
  window.popupConfirm = true;  // another confirmation later
  window.ConfirmModalDialog();
  EXPECT_TRUE(fs::exists(Data() / "pool" / "00" / "a"));
}

// Confirming replaces the question with a result popup, so the popup stays open but no longer
// asks, and a second confirmation has no cleanup left to run.
TEST_F(RapidCleanupPopup, YesEmptiesTheFoldersReportsAndQueuesAScan) {
  Fill();
  window.RequestRapidCleanup();
  window.ConfirmModalDialog();
  EXPECT_TRUE(window.popupOpen);
  EXPECT_FALSE(window.popupConfirm);
  EXPECT_FALSE(window.PopupConfirmsRapidCleanup());
  EXPECT_EQ(window.popupTitle, "Cleanup complete");
  EXPECT_EQ(window.popupText, (Data() / "rapid").string() + ": cleared\n" + (Data() / "pool").string() + ": cleared\n" +
                                  (Data() / "cache").string() + ": cleared\n");
  // Folders count as entries, the three top ones do not: repos and its file make 2, the two pool
  // folders with six files 8, the cache file 1, so 11.
  EXPECT_TRUE(LoggedLine("rapid/pool/cache cleanup removed 11 filesystem entries"));
  EXPECT_EQ(window.client.contentDownloads.StatusText(), "rapid/pool/cache cleanup removed 11 entries");
  // is_empty throws if the path is gone, so this also shows that the pool folder itself is kept.
  EXPECT_TRUE(fs::is_empty(Data() / "pool"));
  EXPECT_TRUE(LoggedLine("local scan queued"));
}

TEST_F(RapidCleanupPopup, AMissingDataFolderIsNoErrorAndALinkedFolderIs) {
  // Fill was not called, so all three folders are missing and zero entries are removed.
  window.RequestRapidCleanup();
  window.ConfirmModalDialog();
  EXPECT_EQ(window.popupTitle, "Cleanup complete");
  EXPECT_TRUE(window.Shown().popupSucceeded) << "its title says a success";
  EXPECT_THAT(window.popupText, HasSubstr((Data() / "cache").string() + ": skipped, missing\n"));
  EXPECT_TRUE(LoggedLine("rapid/pool/cache cleanup removed 0 filesystem entries"));

  const fs::path outside = home.dir.path() / "elsewhere";
  test::WriteFile(outside / "keep", "x");
  // The data folder must exist first, as creating a symbolic link does not create its parent
  // folders.
  fs::create_directories(Data());
  fs::create_directory_symlink(outside, Data() / "pool");
  // Requested again because the first confirmation used up the earlier request.
  window.RequestRapidCleanup();
  window.ConfirmModalDialog();
  EXPECT_EQ(window.popupTitle, "Cleanup completed with errors");
  EXPECT_FALSE(window.Shown().popupSucceeded);
  EXPECT_THAT(window.popupText, HasSubstr((Data() / "pool").string() + ": skipped, symbolic link not followed\n"));
  // The file behind the link must survive: following the link would delete data outside the
  // content folder.
  EXPECT_TRUE(fs::exists(outside / "keep"));
}

// Fill provides files that a wrongly started cleanup would remove; the popup here is set up by
// hand, without RequestRapidCleanup.
TEST_F(RapidCleanupPopup, ConfirmingAnyOtherPopupOnlyClosesIt) {
  Fill();
  window.popupOpen = true;
  window.popupSync = true;
  window.popupTitle = "Sync failed";
  window.popupText = "map: missing";
  window.ConfirmModalDialog();
  EXPECT_FALSE(window.popupOpen);
  EXPECT_FALSE(window.popupSync);
  EXPECT_TRUE(window.popupTitle.empty());
  EXPECT_TRUE(window.popupText.empty());
  EXPECT_TRUE(fs::exists(Data() / "pool" / "00" / "a"));
}
