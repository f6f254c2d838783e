// Every page of the lobby, filled as a busy server fills it, drawn through the
// collected frame twice: with the layers a later opaque rectangle covers left
// out, and with everything drawn. The two pictures are the same byte for byte.
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/lobby_scene.h"
#include "framework/render/rend.h"
#include "tests/app/lobby_view/view_screen_fixture.h"
#include "tests/support/gl_test_window.h"

using palvestrine::LobbyTab;

namespace {

class CoveredLayersScreenTest : public ViewScreenTest {
 protected:
  std::vector<uint8_t> CollectedFrame(bool hideCovered) {
    Rend& rend = *core.core().rend;
    rend.hideCovered = hideCovered;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rend.StartCollecting();
    view->hitRegions.clear();
    view->Draw(-1.0, 1.0, 1.0, -1.0, 0.0, 0.0);
    rend.StopCollecting();
    rend.SubmitCollected();
    return test::ReadBackBuffer(kWidth, kHeight);
  }
};

TEST_F(CoveredLayersScreenTest, EveryPageLooksTheSameWithTheCoveredLayersLeftOut) {
  bench::FillEveryPage(window);
  size_t hiddenOverAll = 0;
  for (const LobbyTab page : {LobbyTab::Login, LobbyTab::Log, LobbyTab::Chat, LobbyTab::Battles, LobbyTab::Room,
                              LobbyTab::Sync, LobbyTab::Downloads, LobbyTab::Settings}) {
    window.activeTab = page;
    // A first frame settles what the view lays out once (wrapping, column widths).
    CollectedFrame(false);
    const std::vector<uint8_t> everything = CollectedFrame(false);
    ASSERT_EQ(core.core().rend->hiddenPrimitives, 0u);
    const std::vector<uint8_t> leftOut = CollectedFrame(true);
    hiddenOverAll += core.core().rend->hiddenPrimitives;
    size_t differing = 0;
    for (size_t i = 0; i < everything.size(); ++i) differing += everything[i] != leftOut[i];
    EXPECT_EQ(differing, 0u) << "page " << static_cast<int>(page) << ", " << core.core().rend->hiddenPrimitives
                             << " primitives left out";
  }
  // The pages do draw layers that are covered later: the rule is exercised.
  EXPECT_GT(hiddenOverAll, 0u);
  core.core().rend->hideCovered = true;
}

}  // namespace
