// The lobby panel: its section box, the tab bar and the current page.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/lobby_view/draw_primitives.h"
#include "app/lobby_view/palvestrine_view.h"
#include "lobby/client/lobby_client.h"

namespace draw = palvestrine::view_draw;
using palvestrine::Palette;
using palvestrine::ViewAction;

namespace {

// The caption of a page's tab unless the player named it (no default: a new
// page without a caption does not compile).
const char* DefaultTabLabel(palvestrine::LobbyTab tab) {
  using palvestrine::LobbyTab;
  switch (tab) {
    case LobbyTab::Login: return "Login";
    case LobbyTab::Log: return "Log";
    case LobbyTab::Chat: return "Chat";
    case LobbyTab::Battles: return "Battles";
    case LobbyTab::Room: return "Room";
    case LobbyTab::Sync: return "Sync";
    case LobbyTab::Downloads: return "Downloads";
    case LobbyTab::Settings: return "Settings";
  }
  return "";
}

}  // namespace

// Works in three passes: measure all captions, settle the widths, then draw each tab and record
// its click region. The widths must all be known first, because whether the margins shrink depends
// on their sum.
void PalvestrineView::DrawTabBar(double x, double y, double rightLimit) {
  const auto& pal = Palette();
  const int w = draw::ScreenWidth();
  // One pixel in window coordinates, whose full width is 2: 0.0015625 at 1280 pixels. The fallback
  // avoids a division by zero while the window has no width.
  const double p = 2.0 / (w > 0 ? w : 1280);
  const bool flashing = commands.window.IsPrivateMessageFlashActive() && draw::BlinkOn(260);
  const std::vector<std::string>& named = client.settings.lobby_top_buttons;
  constexpr size_t kTabs = std::size(palvestrine::kLobbyTabs);
  std::string captions[kTabs];
  double textWidths[kTabs];
  double widths[kTabs];
  const double gaps = 4 * p * (kTabs - 1);
  double natural = gaps, bare = 0.0;
  for (size_t i = 0; i < kTabs; ++i) {
    // The player's names go by tab position. A list that is too short or an empty entry falls back
    // to the default caption.
    captions[i] = i < named.size() && !named[i].empty() ? named[i] : DefaultTabLabel(palvestrine::kLobbyTabs[i]);
    textWidths[i] = controls.TextWidth(captions[i], 14);
    natural += std::max(textWidths[i] + 26 * p, 92 * p);
    bare += textWidths[i];
  }
  // Tabs as wide as their captions with a margin, at least 92 pixels; in a
  // narrow bar the margins shrink alike (to 10 pixels at least) and no
  // caption or tab is left out.
  const double room = rightLimit - x;
  // A margin of -1 marks that the natural widths fit; a shrunk margin is at least 10 pixels, so
  // the two cannot be confused. With eight tabs, captions of 400 pixels in total and 28 pixels of
  // gaps, a room of 600 leaves 172 to share, or 21.5 for each tab.
  const double margin = natural <= room ? -1.0 : std::max((room - bare - gaps) / kTabs, 10 * p);
  for (size_t i = 0; i < kTabs; ++i)
    widths[i] = margin < 0 ? std::max(textWidths[i] + 26 * p, 92 * p) : textWidths[i] + margin;
  for (size_t i = 0; i < kTabs; ++i) {
    // At the 10 pixel floor the tabs together can be wider than the room. A tab that would start
    // at or beyond the limit is neither drawn nor clickable, while one that starts before it may
    // run past it.
    if (x >= rightLimit) break;
    const palvestrine::LobbyTab tab = palvestrine::kLobbyTabs[i];
    const std::string& caption = captions[i];
    const double right = x + widths[i];
    const double bottom = y - 0.044;
    const bool hover = controls.Hovered(x, y, right, bottom);
    const bool isCurrent = tab == windowShown.page;
    // The flash takes the place of the hover, current and idle looks, but a current Chat tab still
    // gets its underline below. The flag already includes the blink phase, so between blinks the
    // tab takes its ordinary look.
    if (tab == palvestrine::LobbyTab::Chat && flashing) {
      if (hover) {
        draw::FillRect(x, y, right, bottom, pal.controls.tabFlashHover);
      } else {
        draw::FillRect(x, y, right, bottom, pal.alert);
      }
      draw::Line(x, y, right, y, pal.highlight, 1.4);
      draw::Line(x, bottom, right, bottom, pal.highlight, 1.0);
      controls.DrawText(caption, x + 0.006, y - 0.016, 14, pal.brightText);
    } else {
      if (hover) {
        draw::FillRect(x, y, right, bottom, pal.controls.tabHover);
      } else if (isCurrent) {
        draw::FillRect(x, y, right, bottom, pal.controls.tabCurrent);
      } else {
        draw::FillRect(x, y, right, bottom, pal.controls.tabIdle);
      }
      draw::Line(x, y, right, y, pal.controls.tabEdge, isCurrent ? 2.0 : 1.4);
      draw::Line(x, bottom, right, bottom, pal.controls.tabEdge, 1.0);
      draw::Line(x, y, x, bottom, pal.controls.tabEdge, 1.0);
      draw::Line(right, y, right, bottom, pal.controls.tabEdge, 1.0);
      controls.DrawText(caption, x + 0.006, y - 0.016, 14, pal.controls.tabEdge);
    }
    // The region has the same rectangle as the hover test. Its argument is the position in
    // kLobbyTabs, not the value of the LobbyTab, so whoever handles the click must look the page
    // up there.
    hitRegions.push_back({x, y, right, bottom, ViewAction::SelectTab, static_cast<int>(i), {}});
    if (isCurrent) {
      draw::Line(x + 0.006, y - 0.039, right - 0.006, y - 0.039, pal.controls.tabEdge, 2.0);
      draw::Line(x, y, right, y, pal.controls.tabEdge, 1.4);
    }
    // Called after each tab drawn, so the last call carries the right edge of the whole bar.
    controls.KeepToastsRightOf(right);
    x = right + 4 * p;
  }
}

void PalvestrineView::DrawLobbyPanel(double left, double top, double right, double bottom) {
  controls.DrawSectionBox(left, top, right, bottom, "Lobby");
  const double pageLeft = left + 0.02;
  const double pageTop = top - 0.075;
  const double pageRight = right - 0.02;
  const double pageBottom = bottom + 0.018;
  controls.MarkDumpArea("lobby", left, top, right, bottom);
  // The page may use everything below the tab bar.
  controls.MarkDumpArea("page", pageLeft, top - 0.056, pageRight, pageBottom);
  double limit = right - 0.01;
  // On the Room page the tabs stop short of a strip at the right, 34% of the page wide but kept
  // within 0.46 to 0.62. A page 1.6 wide reserves 0.544 plus the 0.014 gap; one 1.0 wide would
  // give 0.34 and reserves 0.46. The outer max keeps the limit from passing the page's left edge.
  if (windowShown.page == palvestrine::LobbyTab::Room)
    limit = std::max(pageRight - std::clamp((pageRight - pageLeft) * 0.34, 0.46, 0.62) - 0.014, pageLeft);
  // The tabs start right of the "Lobby" heading, which they would cover.
  DrawTabBar(left + 0.02 + controls.TextWidth("Lobby", 14), top - 0.012, limit);
  // No default: a new page that is not drawn here does not compile.
  using palvestrine::LobbyTab;
  // Exactly one page is drawn per call, after the tab bar, so its regions are recorded later than
  // the tabs' and would win where they overlap.
  switch (windowShown.page) {
    case LobbyTab::Login: loginPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case LobbyTab::Log: logPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case LobbyTab::Chat: chatPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case LobbyTab::Battles: battleListPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case LobbyTab::Room: roomPage.Draw(pageLeft, pageTop, pageRight, pageBottom, rightColumnBottom); break;
    case LobbyTab::Sync: syncPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case LobbyTab::Downloads: downloadsPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
    case LobbyTab::Settings: settingsPage.Draw(pageLeft, pageTop, pageRight, pageBottom); break;
  }
}
