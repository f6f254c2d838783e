// Every page of the lobby, filled as a busy server fills it, drawn through the
// collected frame twice: with the layers a later opaque rectangle covers left
// out, and with everything drawn. The two pictures are the same byte for byte.
// With the near-opaque bodies over flat colours drawn unblended as well, they
// are within one level of 8 bits. Drawn with the runs regrouped (controls'
// primitives moved past those that keep clear of them), they are the same
// as drawn in order but for the rasteriser's rounding of each translucent layer.
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/lobby_scene.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "tests/app/lobby_view/view_screen_fixture.h"
#include "tests/support/gl_test_window.h"

using palvestrine::LobbyTab;

namespace {

class CoveredLayersScreenTest : public ViewScreenTest {
 protected:
  // Runs regrouped only where asked: each rule is compared alone, since
  // regrouping moves where the rasteriser rounds (below).
  std::vector<uint8_t> CollectedFrame(bool hideCovered, bool flattenBodies = false, bool regroupRuns = false) {
    Rend& rend = *core.core().rend;
    rend.hideCovered = hideCovered;
    rend.flattenBodies = flattenBodies;
    rend.regroupRuns = regroupRuns;
    return DrawCollectedFrame();
  }
};

TEST_F(CoveredLayersScreenTest, EveryPageLooksTheSameWithTheCoveredLayersLeftOut) {
  bench::FillEveryPage(window);
  // Text glyph by glyph in every frame: a line whose text changed just before
  // one of the two frames (a clock) would be drawn from the line pages in one
  // and glyph by glyph in the other, up to one level apart, while this
  // compares the frames byte for byte.
  core.core().rend->Font->cacheLines = false;
  size_t hiddenOverAll = 0;
  size_t rimmedOverAll = 0;
  for (const LobbyTab page : {LobbyTab::Login, LobbyTab::Log, LobbyTab::Chat, LobbyTab::Battles, LobbyTab::Room,
                              LobbyTab::Sync, LobbyTab::Downloads, LobbyTab::Settings}) {
    window.activeTab = page;
    // Beside the Battles page the side panel shows the selected battle and its map box.
    if (page == LobbyTab::Battles) {
      ASSERT_GE(window.client.battleList.selected, 0);
    }
    // A first frame settles what the view lays out once (wrapping, column widths).
    CollectedFrame(false);
    const std::vector<uint8_t> everything = CollectedFrame(false);
    ASSERT_EQ(core.core().rend->hiddenPrimitives, 0u);
    const std::vector<uint8_t> leftOut = CollectedFrame(true);
    hiddenOverAll += core.core().rend->hiddenPrimitives;
    rimmedOverAll += core.core().rend->rimmedRectangles;
    size_t differing = 0;
    for (size_t i = 0; i < everything.size(); ++i) differing += everything[i] != leftOut[i];
    EXPECT_EQ(differing, 0u) << "page " << static_cast<int>(page) << ", " << core.core().rend->hiddenPrimitives
                             << " primitives left out";
  }
  // The pages do draw layers that are covered later: the rule is exercised.
  EXPECT_GT(hiddenOverAll, 0u);
  // And plain rectangles partly under later opaque ones are drawn as their rims.
  EXPECT_GT(rimmedOverAll, 0u);
  core.core().rend->hideCovered = true;
  core.core().rend->flattenBodies = true;
  core.core().rend->Font->cacheLines = true;
}

TEST_F(CoveredLayersScreenTest, EveryPageLooksTheSameWithItsNearOpaqueBodiesDrawnUnblended) {
  bench::FillEveryPage(window);
  // Glyph by glyph in every frame, as above: a clock's line changed between
  // the two frames would add its level to the bodies' one.
  core.core().rend->Font->cacheLines = false;
  size_t flattenedOverAll = 0;
  for (const LobbyTab page : {LobbyTab::Login, LobbyTab::Log, LobbyTab::Chat, LobbyTab::Battles, LobbyTab::Room,
                              LobbyTab::Sync, LobbyTab::Downloads, LobbyTab::Settings}) {
    window.activeTab = page;
    CollectedFrame(true);
    const std::vector<uint8_t> blended = CollectedFrame(true, false);
    ASSERT_EQ(core.core().rend->flattenedBodies, 0u);
    const std::vector<uint8_t> flattened = CollectedFrame(true, true);
    flattenedOverAll += core.core().rend->flattenedBodies;
    int furthest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < blended.size(); ++i) {
      furthest = std::max(furthest, std::abs(static_cast<int>(blended[i]) - static_cast<int>(flattened[i])));
      differing += blended[i] != flattened[i];
    }
    EXPECT_LE(furthest, 1) << "page " << static_cast<int>(page) << ", " << core.core().rend->flattenedBodies
                           << " bodies flattened, " << differing << " channels differ";
  }
  // The pages do draw near-opaque bodies over flat colours: the rule is exercised.
  EXPECT_GT(flattenedOverAll, 0u);
  core.core().rend->flattenBodies = true;
  core.core().rend->Font->cacheLines = true;
}

TEST_F(CoveredLayersScreenTest, EveryPageLooksTheSameWithItsRunsRegrouped) {
  bench::FillEveryPage(window);
  // Glyph by glyph in both frames, as above.
  core.core().rend->Font->cacheLines = false;
  size_t savedOverAll = 0;
  for (const LobbyTab page : {LobbyTab::Login, LobbyTab::Log, LobbyTab::Chat, LobbyTab::Battles, LobbyTab::Room,
                              LobbyTab::Sync, LobbyTab::Downloads, LobbyTab::Settings}) {
    window.activeTab = page;
    CollectedFrame(true, true, false);
    const std::vector<uint8_t> inOrder = CollectedFrame(true, true, false);
    const int orderedRuns = core.core().rend->Collected().DrawCalls();
    const std::vector<uint8_t> regrouped = CollectedFrame(true, true, true);
    const int regroupedRuns = core.core().rend->Collected().DrawCalls();
    savedOverAll += core.core().rend->regroupedRuns;
    EXPECT_EQ(static_cast<int>(core.core().rend->regroupedRuns), orderedRuns - regroupedRuns);
    // llvmpipe shades a 64-pixel tile on its 8-bit path or in floating point
    // by the draws that reach it: a blend between two levels may round either
    // way, once per translucent layer (two stack on the Chat page; alpha, which
    // the window does not show, is left out). A primitive moved past one it
    // overlaps changes far more.
    int furthest = 0;
    size_t differing = 0;
    for (size_t i = 0; i < inOrder.size(); ++i) {
      if (i % 4 == 3) continue;
      furthest = std::max(furthest, std::abs(static_cast<int>(inOrder[i]) - static_cast<int>(regrouped[i])));
      differing += inOrder[i] != regrouped[i];
    }
    EXPECT_LE(furthest, 2) << "page " << static_cast<int>(page) << ", " << orderedRuns << " runs drawn as "
                           << regroupedRuns << ", " << differing << " channels differ";
  }
  // The pages' controls do share runs once regrouped: the rule is exercised.
  EXPECT_GT(savedOverAll, 0u);
  core.core().rend->regroupRuns = true;
  core.core().rend->Font->cacheLines = true;
}

}  // namespace
