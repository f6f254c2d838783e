// Hovering a button, through the renderer as the program draws: the frame
// is drawn in a box around that button alone, on every page with buttons.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/job_system.h"
#include "tests/app/lobby_view/hover_screen_fixture.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/room_lines.h"
#include "tests/support/test_time.h"

namespace {

class HoverBoxScreenTest : public HoverScreenTest {
 protected:
  // Hovers each button of `actions` on the page shown and leaves it again:
  // each frame is drawn in a box within a few pixels of the button.
  void ExpectHoverBoxes(const std::vector<std::string_view>& actions) {
    Rend& rend = *core.core().rend;
    PointAt(0.999, -0.999);
    Settle();
    if (!core.core().sdl->CanPresentBox()) GTEST_SKIP() << "the window system cannot show a box of the back buffer";
    const std::vector<palvestrine::ViewHitRegion> regions = view->hitRegions;
    for (const std::string_view action : actions) {
      std::vector<const palvestrine::ViewHitRegion*> buttons;
      for (const auto& r : regions)
        if (r.action == action) buttons.push_back(&r);
      ASSERT_FALSE(buttons.empty()) << std::string(action);
      for (size_t i = 0; i < buttons.size(); ++i) {
        const palvestrine::ViewHitRegion* button = buttons[i];
        constexpr int kMargin = 4;
        const int left = PixelX(button->x1) - kMargin;
        const int right = PixelX(button->x2) + kMargin;
        const int bottom = PixelY(button->y2) - kMargin;
        const int top = PixelY(button->y1) + kMargin;
        for (const bool over : {true, false}) {
          SCOPED_TRACE(std::string(action) + " " + std::to_string(i) + (over ? " hovered" : " left"));
          const auto [x, y] = RightEnd(*button);
          if (over)
            PointAt(x, y);
          else
            PointAt(0.999, -0.999);
          const uint64_t partial = rend.framesPartial;
          rend.RenderFrame();
          ASSERT_TRUE(rend.frameSubmitted) << "the button's look changes";
          EXPECT_EQ(rend.framesPartial - partial, 1u) << "drawn in a box, not the whole window";
          EXPECT_GE(rend.lastBox[0], left);
          EXPECT_LE(rend.lastBox[0] + rend.lastBox[2], right);
          EXPECT_GE(rend.lastBox[1], bottom);
          EXPECT_LE(rend.lastBox[1] + rend.lastBox[3], top);
          Settle();
        }
      }
    }
  }
};

TEST_F(HoverBoxScreenTest, TheBattlesPagesButtonsRedrawTheirBoxes) {
  window.activeTab = palvestrine::LobbyTab::Battles;
  // The list's row of buttons and the panel of the selected battle, the
  // player's room (the last of an action is the panel's).
  ExpectHoverBoxes(
      {"JoinBattle", "LeaveBattle", "LaunchBattle", "Ready", "Spectate", "SyncBattle", "HostBattle", "SelectTab"});
}

// With the battle's map local, its preview drawn in the side panel.
TEST_F(HoverBoxScreenTest, TheBattlesPagesButtonsRedrawTheirBoxesBesideAMapPreview) {
  core.core().jobs = MakeOwned<JobSystem>();
  core.core().jobs->Start(2);
  palvestrine::MapRecord map;
  map.name = "Map2";
  map.file_name = "Map2.sdz";
  map.path = test::FixtureMap(2, ".sdz");
  test::EditLocalContent(window.client.localContent, [&](palvestrine::LocalContentDatabase& db) { db.maps = {map}; });
  window.client.lobbyState.battles[0].mapName = "Map2";
  window.client.lobbyState.battles[0].mapLocal = true;
  window.client.battleList.Assign(window.client.lobbyState.battles);
  window.activeTab = palvestrine::LobbyTab::Battles;
  Rend& rend = *core.core().rend;
  const palvestrine::MapPreview& shown = view->mapBox.State().map;
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  while (!(shown.Viewer().IsLoaded() && !shown.IsPending())) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << shown.Status();
    core.core().jobs->RunMainThreadCallbacks(0);
    rend.RenderFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ExpectHoverBoxes({"JoinBattle", "LeaveBattle", "LaunchBattle", "Ready", "Spectate", "SyncBattle", "HostBattle"});
  core.core().jobs->Stop(false);
  core.core().jobs->RunMainThreadCallbacks(0);
}

// In the full-window mode the frame-rate figure is refreshed by a frame drawn
// anyway, such as a hover's after a pause: it changes in the next frame
// collected, in a box of its own, so the hover still redraws only its button.
TEST_F(HoverBoxScreenTest, AHoverAfterAPauseRedrawsItsButtonAndTheFrameRateApart) {
  window.fullWindow = true;
  window.activeTab = palvestrine::LobbyTab::Battles;
  Rend& rend = *core.core().rend;
  PointAt(0.999, 0.0);
  Settle();
  if (!core.core().sdl->CanPresentBox()) GTEST_SKIP() << "the window system cannot show a box of the back buffer";
  const palvestrine::ViewHitRegion* join = nullptr;
  bool rateShown = false;
  for (const auto& r : view->hitRegions) {
    if (r.action == "JoinBattle" && !join) join = &r;
    rateShown = rateShown || r.action == "RateUp";
  }
  ASSERT_TRUE(join && rateShown);
  const palvestrine::ViewHitRegion button = *join;
  // Longer than the figure's shortest count.
  now += 0.25;
  const auto [x, y] = RightEnd(button);
  PointAt(x, y);
  const uint64_t partial = rend.framesPartial;
  rend.RenderFrame();
  ASSERT_TRUE(rend.frameSubmitted);
  EXPECT_EQ(rend.framesPartial - partial, 1u) << "drawn in a box, not the whole window";
  EXPECT_LE(rend.lastBox[0] + rend.lastBox[2], PixelX(button.x2) + 4);
  EXPECT_GE(rend.lastBox[1], PixelY(button.y2) - 4);
  // The figure asks for no frame of its own (an idle caret's blink would
  // cost two); the next frame collected draws it in its own box, below the
  // button.
  EXPECT_FALSE(rend.FrameDue()) << "the new figure asked for a frame";
  rend.RenderFrame();
  ASSERT_TRUE(rend.frameSubmitted) << "the new figure was not drawn";
  EXPECT_EQ(rend.framesPartial - partial, 2u) << "drawn in a box, not the whole window";
  EXPECT_LT(rend.lastBox[1] + rend.lastBox[3], PixelY(button.y2));
}

TEST_F(HoverBoxScreenTest, TheSyncPagesButtonsRedrawTheirBoxes) {
  window.activeTab = palvestrine::LobbyTab::Sync;
  // (The cleanup button's hover also shows its warning over the page.)
  ExpectHoverBoxes({"ScanLocal", "SyncBattle"});
}

}  // namespace
