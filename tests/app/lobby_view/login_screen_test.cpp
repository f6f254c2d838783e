// The view drawn in a real 1600x900 window: the Login page's palette at
// places taken from the view's own regions, and the clipboard keys.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/lobby_view/palvestrine_view.h"
#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/core/timer.h"
#include "framework/render/draw_list.h"
#include "framework/render/rend.h"
#include "platform/system_font.h"
#include "tests/app/lobby_view/view_screen_fixture.h"

using palvestrine::FocusField;
using palvestrine::ViewHitRegion;

namespace {

class LoginScreenTest : public ViewScreenTest {};

}  // namespace

TEST_F(LoginScreenTest, PaletteWhereTheRegionsSay) {
  window.client.settings.server_host = "h";
  window.SetFocusField(FocusField::Password);
  DrawFrame();
  ExpectColour(At(-0.995, 0.0), 0.01f, 0.016f, 0.024f, "the view's margin");
  auto [tabX, tabY] = RightEnd(Region("SelectTab", 0));
  ExpectColour(At(tabX, tabY), 0.8f, 0.1f, 0.1f, "the current tab");
  std::tie(tabX, tabY) = RightEnd(Region("SelectTab", 3));
  ExpectColour(At(tabX, tabY), 0.5f, 0.02f, 0.02f, "another tab");
  auto [bx, by] = RightEnd(Region("Logout"));
  ExpectColour(At(bx, by), 0.055f, 0.09f, 0.13f, "a button");
  auto [hx, hy] = RightEnd(Region("FocusField", static_cast<int>(FocusField::Host)));
  ExpectColour(At(hx - 0.03, hy), 0.012f, 0.02f, 0.028f, "a field without the focus");
  // Left of the placeholder's first glyph: smaller text reaches further right.
  const ViewHitRegion& password = Region("FocusField", static_cast<int>(FocusField::Password));
  ExpectColour(At(password.x1 + 2.0 * 2.0 / kWidth, (password.y1 + password.y2) / 2.0), 0.025f, 0.055f, 0.06f,
               "the focused field");
  // The status line is drawn in the alert colour while not connected.
  const ViewHitRegion& connect = Region("Connect");
  bool red = false;
  for (int dx = 0; dx < 300 && !red; ++dx) {
    for (int dy = -6; dy <= 6 && !red; ++dy) {
      const Pixel p = At(connect.x1 + 0.1 + dx * 2.0 / kWidth, connect.y1 + 0.056 + dy * 2.0 / kHeight);
      red = p.r > 200 && p.g < 110 && p.b < 100;
    }
  }
  EXPECT_TRUE(red) << "red status text";
}

TEST_F(LoginScreenTest, PasteCleansAndCapsAndCopyNeverTakesAField) {
  window.client.settings.username = "a";
  window.SetFocusField(FocusField::Username);
  SDL_SetClipboardText("\n\tb\t\tc\r\n");
  EXPECT_TRUE(window.EventKeyPressed(SDLK_INSERT, true, false, false));
  EXPECT_EQ(window.client.settings.username, "ab c ");
  window.SetFocusField(FocusField::Port);
  window.client.settings.server_port = 8;
  SDL_SetClipboardText("port 20-01 9");
  EXPECT_TRUE(window.EventKeyPressed(SDLK_v, true, true, false)) << "Ctrl+Shift+V pastes too";
  EXPECT_EQ(window.client.settings.server_port, 65535) << "82001 clamps";
  window.SetFocusField(FocusField::Password);
  SDL_SetClipboardText("before");
  EXPECT_FALSE(window.EventKeyPressed(SDLK_c, false, true, false));
  char* clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "before");
  SDL_free(clip);
  // Ctrl+C copies the view's selection.
  view->selection.State().lines = {{0, -1, 0.9, 1, 0.8, -1.0, "chat line"}};
  view->selection.BeginSelection(0, 5);
  view->selection.ExtendSelection(0, 9);
  EXPECT_TRUE(window.EventKeyPressed(SDLK_c, false, true, false));
  clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "line");
  SDL_free(clip);
}

// A caption wider than its button is drawn smaller or cut, never over the
// next button: the gaps between the Login page's buttons stay background.
TEST_F(LoginScreenTest, CaptionsStayInsideTheirButtons) {
  window.ShowPage(palvestrine::LobbyTab::Login);
  DrawFrame();
  const std::string_view row[] = {"Connect", "Login", "Logout", "ScanLocal"};
  for (size_t i = 0; i + 1 < std::size(row); ++i) {
    const ViewHitRegion left = Region(row[i]);
    const ViewHitRegion right = Region(row[i + 1]);
    ASSERT_LT(left.x2, right.x1);
    int textPixels = 0;
    for (double x = left.x2 + 1.5 * 2.0 / kWidth; x < right.x1 - 0.5 * 2.0 / kWidth; x += 2.0 / kWidth) {
      for (double y = left.y2; y <= left.y1; y += 2.0 / kHeight) {
        if (At(x, y).g > 120) ++textPixels;
      }
    }
    EXPECT_EQ(textPixels, 0) << "caption of " << row[i] << " spills into the gap";
  }
}

// On an idle page only the frame-rate figure changes: the same figure
// collects the same frame (nothing is drawn again), another figure changes
// the frame inside the overlay's panel only (that box alone is drawn again).
// The figure is the frames drawn a second, taken again only after 200 ms.
TEST_F(LoginScreenTest, TheRateFigureChangesTheFrameOnlyInsideTheOverlay) {
  window.fullWindow = true;
  Rend& rend = *core.core().rend;
  double seconds = 10.0;
  window.SetClock([&seconds] { return seconds; });
  auto collect = [&] {
    rend.StartCollecting();
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    rend.StopCollecting();
    return rend.Collected();
  };
  // Lines that stay are drawn from the text pages from their second frame on.
  collect();
  const DrawList first = collect();
  rend.framesDrawn += 3;
  seconds += 0.1;
  EXPECT_TRUE(collect() == first) << "within 200 ms the figure stays";
  rend.framesDrawn += 97;
  seconds += 0.9;
  // A frame drawn anyway takes the new figure; the next frame, which the
  // figure asks for, shows it.
  EXPECT_TRUE(collect() == first) << "the figure waits for the next frame";
  const DrawList changed = collect();
  ASSERT_TRUE(changed != first);
  EXPECT_DOUBLE_EQ(view->rate.shown, 100.0) << "100 frames drawn in the last second";
  PixelBoxes boxes;
  ASSERT_TRUE(changed.ChangedBoxes(first, kWidth, kHeight, boxes));
  ASSERT_EQ(boxes.size(), 1u);
  const auto& box = boxes[0];
  // The box holds the figure (just left of the text's right end, 0.102 left
  // of the panel's right edge, which is 0.01 right of the "+" button) and
  // stays in the overlay's corner: a small part of the window's lower right.
  const ViewHitRegion& plus = Region("RateUp");
  const double figureX = (plus.x2 + 0.01 - 0.102 - 0.01 + 1.0) / 2.0 * kWidth;
  const double figureY = ((plus.y1 + plus.y2) / 2.0 + 1.0) / 2.0 * kHeight;
  EXPECT_LE(box[0], figureX);
  EXPECT_GE(box[0] + box[2], figureX);
  EXPECT_LE(box[1], figureY);
  EXPECT_GE(box[1] + box[3], figureY);
  EXPECT_GE(box[0], kWidth / 2);
  EXPECT_LE(box[1] + box[3], kHeight / 10);
  EXPECT_LT(box[2] * box[3], kWidth * kHeight / 100);
  EXPECT_GT(box[2] * box[3], 0);
}
