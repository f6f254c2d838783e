// A hover after a pause on the Battles page, with the frame-rate figure
// refreshed in the hover's frame: the frame is drawn in two boxes apart, the
// button's and the figure's, and the window, read from the X server, then
// shows what a whole frame of the same state shows, pixel for pixel. It runs
// on a display of its own: no other test's window may cover this one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/render/ttf.h"
#include "tests/app/lobby_view/hover_screen_fixture.h"
#include "tests/support/shown_window.h"

namespace {

class HoverApartScreenTest : public HoverScreenTest {
 protected:
  // The window as shown now, then as shown once the same state is drawn
  // whole: how many pixels differ, and the box around them.
  std::string DifferenceFromAWholeFrame(size_t& differing) {
    Rend& rend = *core.core().rend;
    const std::vector<uint8_t> shown = test::ShownWindowPixels();
    rend.Invalidate();
    const uint64_t partial = rend.framesPartial;
    rend.RenderFrame();
    const std::vector<uint8_t> whole = test::ShownWindowPixels();
    differing = 0;
    if (!rend.frameSubmitted || rend.framesPartial != partial) return "the frame after was not drawn whole";
    const size_t size = static_cast<size_t>(kWidth) * kHeight * 3;
    if (shown.size() != size || whole.size() != size) return "the window could not be read";
    int left = kWidth, right = -1, bottom = kHeight, top = -1;
    for (size_t p = 0; p < size; p += 3) {
      if (std::equal(&shown[p], &shown[p] + 3, &whole[p])) continue;
      ++differing;
      // Rows top first; boxes count from the bottom.
      const int x = static_cast<int>(p / 3 % kWidth);
      const int y = kHeight - 1 - static_cast<int>(p / 3 / kWidth);
      left = std::min(left, x);
      right = std::max(right, x);
      bottom = std::min(bottom, y);
      top = std::max(top, y);
    }
    std::ostringstream where;
    where << differing << " pixels differ, from " << left << "," << bottom << " to " << right << "," << top;
    return where.str();
  }
};

TEST_F(HoverApartScreenTest, AHoverAndTheFigureDrawnApartShowAWholeFramesPixels) {
  window.fullWindow = true;
  window.activeTab = palvestrine::LobbyTab::Battles;
  Rend& rend = *core.core().rend;
  rend.changesApart = true;
  // Text glyph by glyph in every frame: the new figure, drawn glyph by glyph
  // in its first frame and from the line pages after, would otherwise be a
  // level apart in the whole frame for a reason of its own.
  rend.Font->cacheLines = false;
  const std::pair<double, double> away[2] = {{0.999, 0.0}, {0.999, 0.01}};
  PointAt(away[0].first, away[0].second);
  Settle();
  if (!core.core().sdl->CanPresentBox()) GTEST_SKIP() << "the window system cannot show a box of the back buffer";
  const std::vector<palvestrine::ViewHitRegion> regions = view->hitRegions;
  ASSERT_TRUE(std::any_of(regions.begin(), regions.end(), [](const auto& r) { return r.action == "RateUp"; }))
      << "the frame-rate overlay is shown";
  // The figure: in the overlay, low in the window's right half.
  const int figureTop = kHeight / 10;
  const int figureLeft = kWidth / 2;
  int hovers = 0;
  for (const std::string_view action :
       {"JoinBattle", "LeaveBattle", "LaunchBattle", "Ready", "Spectate", "SyncBattle", "HostBattle", "SelectTab"}) {
    for (const auto& button : regions) {
      if (button.action != action) continue;
      SCOPED_TRACE(std::string(action) + " " + std::to_string(button.arg));
      // A pause, its length new each time so that the figure changes; a
      // frame drawn anyway (the pointer moved over nothing) takes the figure,
      // which the next frame, the hover's, shows.
      now += 0.25 + 0.01 * ++hovers;
      PointAt(away[1].first, away[1].second);
      rend.RenderFrame();
      const double figure = view->rate.shown;
      const auto [x, y] = RightEnd(button);
      PointAt(x, y);
      const uint64_t partial = rend.framesPartial;
      rend.RenderFrame();
      ASSERT_TRUE(rend.frameSubmitted);
      ASSERT_NE(view->rate.shown, figure) << "the figure changes in the hover's frame";
      ASSERT_EQ(rend.framesPartial - partial, 1u) << "drawn in boxes, not the whole window";
      // One box about the button, one about the figure, none between.
      constexpr int kMargin = 4;
      bool buttonBox = false;
      bool figureBox = false;
      for (const auto& box : rend.lastBoxes) {
        const bool aboutButton =
            box[0] >= PixelX(button.x1) - kMargin && box[0] + box[2] <= PixelX(button.x2) + kMargin &&
            box[1] >= PixelY(button.y2) - kMargin && box[1] + box[3] <= PixelY(button.y1) + kMargin;
        const bool aboutFigure = box[0] >= figureLeft && box[1] + box[3] <= figureTop;
        EXPECT_TRUE(aboutButton || aboutFigure)
            << "a box at " << box[0] << "," << box[1] << " " << box[2] << "x" << box[3] << " holds neither";
        buttonBox = buttonBox || aboutButton;
        figureBox = figureBox || aboutFigure;
      }
      EXPECT_TRUE(buttonBox && figureBox) << rend.lastBoxes.size() << " boxes";
      size_t differing = 0;
      const std::string hovered = DifferenceFromAWholeFrame(differing);
      EXPECT_EQ(differing, 0u) << "hovered: " << hovered;
      // Left again: the button's box alone.
      PointAt(away[0].first, away[0].second);
      rend.RenderFrame();
      ASSERT_TRUE(rend.frameSubmitted);
      ASSERT_EQ(rend.framesPartial - partial, 2u) << "drawn in a box, not the whole window";
      const std::string left = DifferenceFromAWholeFrame(differing);
      EXPECT_EQ(differing, 0u) << "left: " << left;
      Settle();
    }
  }
  EXPECT_GE(hovers, 8);
}

}  // namespace
