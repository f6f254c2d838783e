// The layout dump that program tests read: the regions of the drawn frame,
// in the order recorded, with the page and the window's title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/read_file.h"

// The dump is read back in step with the view's own list: three header lines in fixed order
// (screen, tab, title), then the nth "region" line against hitRegions[n]. A region missing, added
// or out of order therefore fails.
TEST_F(LobbyWindowTest, RegionDumpHoldsEveryRegionOfTheFrame) {
  const char* path = std::getenv("MARVOLUND_VIEW_REGIONS");
  ASSERT_NE(path, nullptr);
  PalvestrineView* view = AttachLobbyView(window);
  window.SetTitle("disconnected | 0 battles");
  window.activeTab = palvestrine::LobbyTab::Log;
  // The page and title are set before this call, since the dump read next describes the frame
  // drawn here.
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  std::istringstream lines(test::ReadFile(path));
  std::string line;
  std::getline(lines, line);
  // rfind with position 0 matches only at the line's start, so this is a prefix test.
  EXPECT_EQ(line.rfind("screen ", 0), 0u);
  std::getline(lines, line);
  EXPECT_EQ(line, "tab 1");
  std::getline(lines, line);
  EXPECT_EQ(line, "title disconnected | 0 battles");
  size_t n = 0;
  bool host = false;
  while (std::getline(lines, line)) {
    if (line.rfind("region ", 0) != 0) continue;  // the frame's named parts
    // Fatal, because the next line indexes the list: a dump with too many regions stops here,
    // while one with too few is caught by the count after the loop.
    ASSERT_LT(n, view->hitRegions.size());
    const palvestrine::ViewHitRegion& r = view->hitRegions[n++];
    std::istringstream words(line);
    std::string kind, action;
    int arg = -1;
    double x1, y1, x2, y2;
    words >> kind >> action >> arg >> x1 >> y1 >> x2 >> y2;
    EXPECT_EQ(kind, "region");
    EXPECT_EQ(action, r.action.Name());
    host = host || action == "HostBattle";
    EXPECT_EQ(arg, r.arg);
    EXPECT_NEAR(x1, r.x1, 1e-6);
    EXPECT_NEAR(y2, r.y2, 1e-6);
  }
  EXPECT_EQ(n, view->hitRegions.size());
  EXPECT_GT(n, 8u) << "tabs and the side panel's button at least";
  EXPECT_TRUE(host) << "a window's action by its stable name";
}

TEST_F(LobbyWindowTest, RegionDumpNamesTheMapPreviewsBoxWhenOneIsShown) {
  const char* path = std::getenv("MARVOLUND_VIEW_REGIONS");
  ASSERT_NE(path, nullptr);
  PalvestrineView* view = AttachLobbyView(window);
  window.activeTab = palvestrine::LobbyTab::Battles;
  // Reads the file afresh on each call, so it tells of the latest Draw; an empty string means that
  // no line starts with "preview ".
  auto previewLine = [&] {
    std::istringstream lines(test::ReadFile(path));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("preview ", 0) == 0) return line;
    return std::string();
  };
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  EXPECT_EQ(previewLine(), "") << "no battle selected: no box";
  palvestrine::BattleInfo battle;
  battle.id = 4;
  battle.mapName = "Somewhere";
  window.client.battleList.Assign({battle});
  // A position in the list, not an id: 0 selects the only battle, whose id is 4.
  window.client.battleList.selected = 0;
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  std::istringstream words(previewLine());
  std::string kind;
  double box[4] = {};
  words >> kind >> box[0] >> box[1] >> box[2] >> box[3];
  // Without a preview line nothing is parsed and kind stays empty, so the test ends here instead
  // of comparing zeros.
  ASSERT_EQ(kind, "preview");
  const palvestrine::ViewRect& rect = view->mapBox.State().rect;
  const double drawn[4] = {rect.left, rect.top, rect.right, rect.bottom};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(box[i], drawn[i], 1e-6) << i;
  EXPECT_LT(box[0], box[2]);
  // The view's y grows upwards (Draw gets 1.0 as top and -1.0 as bottom), so the top edge is the
  // larger number.
  EXPECT_GT(box[1], box[3]);
}

// Captions drawn fitted to their controls are in the texts beside the
// regions like every other text.
TEST_F(LobbyWindowTest, RegionDumpTextsHoldFittedCaptions) {
  const char* path = std::getenv("MARVOLUND_VIEW_REGIONS");
  ASSERT_NE(path, nullptr);
  PalvestrineView* view = AttachLobbyView(window);
  window.activeTab = palvestrine::LobbyTab::Battles;
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  const std::string texts = test::ReadFile(std::string(path) + ".texts");
  // The space before and the line break after make the caption match only as the end of a line, so
  // a shortened one is not found.
  EXPECT_NE(texts.find(" Synced\n"), std::string::npos) << texts;
  // Wider than its toggle even headless (a hundredth of a unit a byte).
  EXPECT_NE(texts.find(" Joinable\n"), std::string::npos) << texts;
}
