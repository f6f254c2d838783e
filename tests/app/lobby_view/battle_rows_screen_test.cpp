// The Battles page's rows in the collected frame: each row draws its body,
// its rule, its sync mark and six cells of text, and rows that share a state
// share its draws, so a list of many rows costs the GL as many draws as a
// list of few (llvmpipe copies its state at every draw). The rows drawn so
// put the pixels they put drawn one by one in order (but for llvmpipe's
// rounding of a level).
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "tests/app/lobby_view/view_screen_fixture.h"
#include "tests/support/gl_test_window.h"

using palvestrine::LobbyTab;

namespace {

class BattleRowsScreenTest : public ViewScreenTest {
 protected:
  // `count` open battles of every sync state, bright and dim cells mixed.
  void ShowBattles(int count) {
    window.client.lobbyState.battles.clear();
    for (int i = 0; i < count; ++i) {
      palvestrine::BattleInfo b;
      b.id = 500 + i;
      b.founder = "Host" + std::to_string(i);
      b.mapName = "Map " + std::to_string(i) + " of the rows";
      b.gameName = "Velmarch 1." + std::to_string(i % 9);
      b.engineVersion = "105.1." + std::to_string(i % 5);
      b.maxPlayers = 16;
      b.playerCount = i % 17;
      b.syncState = i % 6;
      b.mapLocal = b.gameLocal = b.engineLocal = i % 2 == 0;
      window.client.lobbyState.battles.push_back(std::move(b));
    }
    window.client.battleList.Assign(window.client.lobbyState.battles);
    window.activeTab = LobbyTab::Battles;
  }
  // One frame collected and drawn with its runs regrouped or in order, and
  // with covered layers left out (as the program draws) or not; its indexed
  // draws and its pixels.
  std::vector<uint8_t> CollectedFrame(bool batched, int& draws, bool hide = true) {
    Rend& rend = *core.core().rend;
    rend.hideCovered = batched && hide;
    rend.regroupRuns = batched;
    // Bodies drawn as their blend's colour differ by a level: compared apart.
    rend.flattenBodies = false;
    std::vector<uint8_t> pixels = DrawCollectedFrame();
    draws = rend.Collected().DrawCalls();
    return pixels;
  }
  int Draws(int battles) {
    ShowBattles(battles);
    int draws = 0;
    // A first frame settles what the view lays out once.
    CollectedFrame(true, draws);
    CollectedFrame(true, draws);
    return draws;
  }
  void TearDown() override {
    core.core().rend->hideCovered = true;
    core.core().rend->regroupRuns = true;
    core.core().rend->flattenBodies = true;
    ViewScreenTest::TearDown();
  }
};

TEST_F(BattleRowsScreenTest, MoreRowsCostNoMoreDraws) {
  // Glyph by glyph in every frame: a row's text drawn from the line pages in
  // one frame and glyph by glyph in the next would count other textures.
  core.core().rend->Font->cacheLines = false;
  const int one = Draws(1);
  // From a few rows to a table full of them (the 900-pixel window shows 30).
  for (const int battles : {2, 4, 8, 16, 30, 200}) {
    EXPECT_EQ(Draws(battles), one) << battles << " battles";
  }
  core.core().rend->Font->cacheLines = true;
}

TEST_F(BattleRowsScreenTest, RowsAtEveryScrollOffsetCostTheDrawsOfOneRow) {
  core.core().rend->Font->cacheLines = false;
  const int one = Draws(1);
  ShowBattles(200);
  // The rows sit on other fractions of a pixel at odd and even offsets.
  for (const int offset : {1, 2, 3, 57, 170}) {
    view->battleListPage.List().offset = offset;
    int draws = 0;
    CollectedFrame(true, draws);
    EXPECT_EQ(draws, one) << "offset " << offset;
  }
  core.core().rend->Font->cacheLines = true;
}

TEST_F(BattleRowsScreenTest, BatchedRowsPutThePixelsOfRowsDrawnInOrder) {
  ShowBattles(200);
  for (const bool cacheLines : {false, true}) {
    core.core().rend->Font->cacheLines = cacheLines;
    for (const int offset : {0, 1, 2, 57}) {
      view->battleListPage.List().offset = offset;
      int draws = 0;
      // Drawn twice first: the lines drawn earlier have their page slots in
      // both frames compared. Covered layers are kept in both: leaving them
      // out has its own tests, and bodies it flattens may differ by a level.
      CollectedFrame(false, draws);
      CollectedFrame(true, draws, false);
      const std::vector<uint8_t> inOrder = CollectedFrame(false, draws);
      const int inOrderDraws = draws;
      const std::vector<uint8_t> batched = CollectedFrame(true, draws, false);
      ASSERT_EQ(inOrder.size(), batched.size());
      // The table's pixels (read bottom up): the rows, their rules and texts.
      // llvmpipe shades a tile on an 8-bit path or in floating point by the
      // draws that reach it, so a body may land a level apart; a primitive
      // drawn out of its order would put another colour in the pixels it
      // shares (a rule under the next band, a text under its row's band).
      const palvestrine::ViewRect& table = view->battleListPage.State().table;
      const auto pixelOf = [](double at, int size) { return static_cast<int>((at + 1.0) * 0.5 * size); };
      int furthest = 0;
      const auto describe = [&] {
        return "offset " + std::to_string(offset) + (cacheLines ? ", lines from pages" : ", glyph by glyph") + ": " +
               std::to_string(inOrderDraws) + " draws in order, " + std::to_string(draws) + " batched";
      };
      for (int y = pixelOf(table.bottom, kHeight); y < pixelOf(table.top, kHeight); ++y)
        for (int x = pixelOf(table.left, kWidth); x < pixelOf(table.right, kWidth); ++x)
          for (int channel = 0; channel < 3; ++channel) {
            const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4 + channel;
            furthest = std::max(furthest, std::abs(int{inOrder[i]} - int{batched[i]}));
          }
      EXPECT_LE(furthest, 1) << describe();
      EXPECT_LT(draws, inOrderDraws);
    }
  }
  core.core().rend->Font->cacheLines = true;
}

}  // namespace
