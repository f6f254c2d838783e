// A real pointer moves a window of the demo desktop: a drag of its title bar
// moves it by the pointer's travel, and a drop at the top edge maximizes it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/display_player.h"
#include "tests/support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

bool HasWindow(const test::Layout& l, const std::string& key) { return l.count(key) != 0; }

}  // namespace

TEST(WindowDragTest, APointerDragMovesTheWindowAndTheTopEdgeMaximizesIt) {
  test::TempDir dir;
  test::DisplayPlayer player(WINDOW_DEMO_TOOL, {"marvolund-window-demo", "--size", "1280x720"}, dir.path());
  ASSERT_TRUE(player.WaitForWindow(120s)) << player.Output();
  ASSERT_TRUE(player.WaitForLayout([](const test::Layout& l) { return HasWindow(l, "title 3"); }, 60s))
      << player.Output();
  const test::Layout start = player.CurrentLayout();
  const test::LayoutEntry window = start.at("window 3");
  const test::LayoutEntry title = start.at("title 3");

  // Drag the title strip 150 pixels left and 40 up, clear of every snap zone.
  ASSERT_TRUE(player.Drag(title.at("x"), title.at("y"), title.at("x") - 150, title.at("y") - 40)) << player.XdoLog();
  const bool moved = player.WaitForLayout(
      [&](const test::Layout& l) {
        const test::LayoutEntry& w = l.at("window 3");
        return w.at("x") == window.at("x") - 150 && w.at("y") == window.at("y") - 40;
      },
      30s);
  ASSERT_TRUE(moved) << player.Output();
  const test::LayoutEntry after = player.CurrentLayout().at("window 3");
  EXPECT_EQ(after.at("w"), window.at("w")) << "a move keeps the size";
  EXPECT_EQ(after.at("h"), window.at("h"));
  EXPECT_EQ(after.at("maximized"), 0);

  // Drop it with its top edge at the top of the desktop: it fills the desktop.
  const test::LayoutEntry grip = player.CurrentLayout().at("title 3");
  const long up = after.at("y") - 8;  // the desktop's top margin is 8 pixels
  ASSERT_TRUE(player.Drag(grip.at("x"), grip.at("y"), grip.at("x"), grip.at("y") - up)) << player.XdoLog();
  const bool maximized =
      player.WaitForLayout([](const test::Layout& l) { return l.at("window 3").at("maximized") == 1; }, 30s);
  ASSERT_TRUE(maximized) << player.Output();
  const test::LayoutEntry full = player.CurrentLayout().at("window 3");
  EXPECT_EQ(full.at("x"), 8);
  EXPECT_EQ(full.at("y"), 8);
  EXPECT_EQ(full.at("w"), 1280 - 16);
  EXPECT_EQ(full.at("h"), 720 - 8 - 77) << "77 pixels stay free at the bottom";

  EXPECT_EQ(player.KeyUntilItQuits("F10"), 0) << player.Output();
}
