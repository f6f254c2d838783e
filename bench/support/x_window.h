#pragma once
// The real program's window as xdotool sees it: its X window id and the
// pixel at the centre of a control, read from the view's own layout.

#include <iterator>
#include <string>
#include <vector>

#include "app/lobby_view/hit_regions.h"
#include "framework/core/core.h"
#include "framework/core/core_sdl.h"
#include "lobby/client/services/lobby_tab.h"
#include "tests/support/view_dump.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <SDL2/SDL_syswm.h>

namespace bench {

// The X window of the program's SDL window ("" without one).
inline std::string WindowId() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!g_core || !g_core->sdl || !g_core->sdl->window || !SDL_GetWindowWMInfo(g_core->sdl->window, &info) ||
      info.subsystem != SDL_SYSWM_X11)
    return "";
  return std::to_string(info.info.x11.window);
}

// The centre of a hit region in window pixels.
inline void RegionCentre(const palvestrine::ViewHitRegion& r, long& x, long& y) {
  test::DumpedRegion region;
  region.x1 = r.x1;
  region.y1 = r.y1;
  region.x2 = r.x2;
  region.y2 = r.y2;
  test::RegionCentrePixels(region, g_core->sdl->width, g_core->sdl->height, x, y);
}

// The centre of a page's tab in window pixels, from a frame's layout; false
// when the layout has no such tab.
inline bool TabCentre(const std::vector<palvestrine::ViewHitRegion>& regions, palvestrine::LobbyTab tab, long& x,
                      long& y) {
  for (const palvestrine::ViewHitRegion& r : regions) {
    if (r.action != palvestrine::ViewAction::SelectTab || r.arg < 0 ||
        static_cast<size_t>(r.arg) >= std::size(palvestrine::kLobbyTabs) ||
        palvestrine::kLobbyTabs[static_cast<size_t>(r.arg)] != tab)
      continue;
    RegionCentre(r, x, y);
    return true;
  }
  return false;
}

}  // namespace bench
