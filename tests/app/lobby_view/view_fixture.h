#pragma once
// A headless lobby window with its view attached, and the regions of the
// view's last drawing by action.

#include <vector>

#include "app/lobby_view/palvestrine_view.h"
#include "tests/app/lobby_window/lobby_window_fixture.h"

class LobbyViewTest : public LobbyWindowTest {
 protected:
  LobbyViewTest() {
    view = AttachLobbyView(window);
    window.view = view;
  }
  void DrawFrame() { view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0); }
  std::vector<palvestrine::ViewHitRegion> Regions(std::string_view action) const {
    std::vector<palvestrine::ViewHitRegion> found;
    for (const auto& r : view->hitRegions)
      if (r.action == action) found.push_back(r);
    return found;
  }
  // A left press on the middle of the region, in one pointer pass.
  void Click(const palvestrine::ViewHitRegion& r) {
    palvestrine::ViewPointer p;
    p.x = (r.x1 + r.x2) / 2;
    p.y = (r.y1 + r.y2) / 2;
    p.now = now;
    p.down[0] = true;
    view->ProcessPointer(p);
  }

  PalvestrineView* view = nullptr;
};
