// The layout dump that program tests read: the regions of the drawn frame,
// in the order recorded, with the page and the window's title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"
#include "tests/support/read_file.h"

TEST_F(LobbyWindowTest, RegionDumpHoldsEveryRegionOfTheFrame) {
  const char* path = std::getenv("MARVOLUND_VIEW_REGIONS");
  ASSERT_NE(path, nullptr);
  PalvestrineView* view = AttachLobbyView(window);
  window.SetTitle("disconnected | 0 battles");
  window.activeTab = palvestrine::LobbyTab::Log;
  view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
  std::istringstream lines(test::ReadFile(path));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("screen ", 0), 0u);
  std::getline(lines, line);
  EXPECT_EQ(line, "tab 1");
  std::getline(lines, line);
  EXPECT_EQ(line, "title disconnected | 0 battles");
  size_t n = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(n, view->hitRegions.size());
    const palvestrine::ViewHitRegion& r = view->hitRegions[n++];
    std::istringstream words(line);
    std::string kind, action;
    int arg = -1;
    double x1, y1, x2, y2;
    words >> kind >> action >> arg >> x1 >> y1 >> x2 >> y2;
    EXPECT_EQ(kind, "region");
    EXPECT_EQ(action, palvestrine::ViewActionName(r.action));
    EXPECT_EQ(arg, r.arg);
    EXPECT_NEAR(x1, r.x1, 1e-6);
    EXPECT_NEAR(y2, r.y2, 1e-6);
  }
  EXPECT_EQ(n, view->hitRegions.size());
  EXPECT_GT(n, 8u) << "tabs and the side panel's button at least";
}
