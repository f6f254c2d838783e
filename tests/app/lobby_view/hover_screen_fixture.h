#pragma once
// The lobby view drawn by the renderer as the program draws it (frames
// collected, drawn in boxes, shown), one battle listed and selected, the
// player logged in and in its room, and the pointer the test places.
#include <gtest/gtest.h>

#include "framework/core/mouse.h"
#include "tests/app/lobby_view/view_screen_fixture.h"

class HoverScreenTest : public ViewScreenTest {
 protected:
  void SetUp() override {
    ViewScreenTest::SetUp();
    palvestrine::BattleInfo battle;
    battle.id = 3;
    battle.title = "A room";
    battle.founder = "Host";
    battle.mapName = "Nowhere";
    battle.gameName = "TestGame 1.0";
    battle.engineVersion = "106.0";
    battle.maxPlayers = 16;
    battle.playerCount = 2;
    window.client.lobbyState.battles = {battle};
    window.client.battleList.Assign(window.client.lobbyState.battles);
    ASSERT_TRUE(window.client.battleList.SelectId(battle.id));
    // Logged in and in its room: the side panel offers the room's buttons,
    // each of which may be used (a dimmed one has no hover to draw).
    window.client.lobbyState.connected = true;
    window.client.lobbyState.loggedIn = true;
    window.client.room.Enter(battle.id);
    core.core().mouse = MakeOwned<Mouse>();
    core.core().rend->hooks.drawOverlays = [this] { view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0); };
  }
  void TearDown() override {
    core.core().rend->hooks.drawOverlays = {};
    ViewScreenTest::TearDown();
  }
  // The window's pointer, which each frame's drawing reads.
  void PointAt(double x, double y) {
    core.core().mouse->posX = x;
    core.core().mouse->posY = y;
  }
  // Frames until nothing changes (what the page loads settles).
  void Settle() {
    Rend& rend = *core.core().rend;
    for (int i = 0; i < 20; ++i) {
      rend.RenderFrame();
      if (!rend.frameSubmitted) return;
    }
    FAIL() << "the page never stopped changing";
  }
  static int PixelX(double x) { return static_cast<int>((x + 1.0) / 2.0 * kWidth); }
  static int PixelY(double y) { return static_cast<int>((y + 1.0) / 2.0 * kHeight); }
};
