// The battle map preview as the lobby view drives it: local map choice,
// preparation on the job system's workers, the completion on the main
// thread, stale and failed results.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#endif
#endif

#include "framework/core/job_system.h"
#include "lobby/mappreview/map_preview.h"
#include "platform/heap_release.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/lobby/mappreview/map_preview_fixture.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_time.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using test::Battle;
using test::Record;

TEST(MapPreviewChoice, ScoresNamesStemsAndFileNames) {
  const std::vector<MapRecord> maps = {Record("Other", "Other.sd7"), Record("Dune Crossing 2", "dune_crossing_2.sd7"),
                                       Record("Alpha", "alpha.sdz"), Record("Alpha", "alpha.sd7")};
  struct Row {
    const char* battleMap;
    int index;
    int score;
  };
  const Row rows[] = {
      {"Dune Crossing 2.0", 1, 900},                      // dunecrossing20 -> dunecrossing2
      {"dune_crossing_2", 1, 1000},  {"Alpha", 2, 1000},  // equal best score: the first record
      {"alpha.sd7", 3, 950},         {"Missing", -1, 0}, {"", -1, 0},
  };
  for (const Row& row : rows) {
    const LocalMapChoice choice = ChooseLocalMap(maps, row.battleMap);
    EXPECT_EQ(choice.index, row.index) << row.battleMap;
    EXPECT_EQ(choice.score, row.score) << row.battleMap;
  }
  EXPECT_EQ(ChooseLocalMap({Record("x", "Dune Crossing 2.sd7")}, "Dune Crossing 2.sd7.0").score, 850);
}

// An archive the program refuses is shown (with its refusal) only when no
// other archive holds the map, however much closer its name comes.
TEST(MapPreviewChoice, ARefusedArchiveGivesWayToAnotherOfTheMap) {
  std::vector<MapRecord> maps = {Record("Canyon", "Canyon.sd7"), Record("Other", "Other.sd7"),
                                 Record("Canyon 2.0 (2)", "Canyon 2.0 (2).sd7")};
  maps[0].map_name = maps[2].map_name = "Canyon 2.0";
  maps[0].refusal = "it would unpack to 2.0 GiB";
  EXPECT_EQ(ChooseLocalMap(maps, "Canyon 2.0").index, 2);
  maps.pop_back();
  EXPECT_EQ(ChooseLocalMap(maps, "Canyon 2.0").index, 0);
}

TEST(MapPreviewChoice, KeyAndWaterLevelComeFromTheBattlesOptions) {
  BattleInfo battle = Battle(1, "TempestV3");
  EXPECT_EQ(MapPreviewRequestKey(battle), "TempestV3|12345|waterlevel=");
  battle.scriptTags["game/modoptions/waterlevel"] = "7";
  battle.scriptTags["game/mapoptions/waterlevel"] = " 2 ";
  EXPECT_EQ(MapPreviewRequestKey(battle), "TempestV3|12345|waterlevel=2");
  SmfMap map;
  map.minHeight = -20;
  EXPECT_FLOAT_EQ(PreviewWaterHeight(battle, map), 145);
  battle.scriptTags["game/mapoptions/waterlevel"] = "1";
  EXPECT_FLOAT_EQ(PreviewWaterHeight(battle, map), -21);
  battle.scriptTags["game/mapoptions/waterlevel"] = "deep";
  EXPECT_FLOAT_EQ(PreviewWaterHeight(battle, map), 95);
  battle.mapName = "Other";
  EXPECT_FLOAT_EQ(PreviewWaterHeight(battle, map), 0);
}

// The flow with a compatibility-profile context current, so results install.
class MapPreviewFlow : public test::MapPreviewFlowBase {
 protected:
  test::GLTestWindow window_{160, 120};
};

TEST_F(MapPreviewFlow, PreparesInstallsAndFramesTheBattlesMap) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  const BattleInfo battle = Battle(5, "Map2");
  EXPECT_FALSE(preview->Ensure(battle, maps, &jobs_));
  EXPECT_EQ(preview->Status(), "map viewer loading...");
  ASSERT_TRUE(Pump(*preview, battle, maps)) << preview->Status();
  EXPECT_EQ(preview->Status(), "");
  EXPECT_EQ(preview->LoadedKey(), "Map2|12345|waterlevel=");
  EXPECT_GT(preview->Camera().distance, 1000);  // framed: the map is 1024 units a side
  EXPECT_THAT(log_, ElementsAre("[Marvolund] map viewer: selected '" + test::FixtureMap(2, ".sdz") +
                                    "' score=1000 for 'Map2'\n",
                                "[Marvolund] map viewer: loaded 'Map2|12345|waterlevel='\n"));
  // Ready: later frames cost a key comparison and submit nothing.
  const uint64_t submitted = Submitted();
  EXPECT_TRUE(preview->Ensure(battle, maps, &jobs_));
  EXPECT_EQ(Submitted(), submitted);

  // Start boxes belong to their battle: another battle's boxes are not drawn.
  const PreviewRect all{-1, 1, 1, -1};
  preview->Camera().pitch = 80;
  window_.Clear();
  ASSERT_TRUE(Show(*preview, battle, maps, all, 160, 120, {}, battle.id, false)) << preview->Status();
  const std::vector<uint8_t> plain = window_.ReadAll();
  window_.Clear();
  ASSERT_TRUE(Show(*preview, battle, maps, all, 160, 120, {{0, 0, 0, 200, 200}}, battle.id + 1, false));
  EXPECT_EQ(window_.ReadAll(), plain);
  window_.Clear();
  ASSERT_TRUE(Show(*preview, battle, maps, all, 160, 120, {{0, 0, 0, 200, 200}}, battle.id, false));
  EXPECT_NE(window_.ReadAll(), plain);
}

// Without a thread of its own (the driver gives no second context), a map's
// first picture, when its terrain has more indices than a frame's share, is
// drawn over several frames: the frame that first draws it shows nothing of
// it, the next ones say the preview is loading (and go on with it) until it
// is whole, then it is shown as one call draws it. Each frame of it has a
// key of its own, so the window draws again; a frame without the preview
// drops the picture.
TEST_F(MapPreviewFlow, AMapsFirstPictureIsDrawnOverFramesWhileItSaysLoading) {
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  const BattleInfo battle = Battle(5, "Map2");
  const PreviewRect rect{-0.8, 0.8, 0.6, -0.7};
  const std::vector<StartRect> boxes = {{0, 10, 10, 90, 120}};
  auto whole = Make();
  whole->Viewer().offMainThread = false;
  whole->slicedTerrain = std::numeric_limits<int>::max();  // drawn in one call
  ASSERT_TRUE(Pump(*whole, battle, maps)) << whole->Status();
  window_.Clear();
  whole->Draw(rect, 160, 120, battle, boxes, battle.id, true);
  const std::vector<uint8_t> expected = window_.ReadAll();
  whole.reset();

  for (const bool leaveFirst : {true, false}) {
    SCOPED_TRACE(leaveFirst ? "left for a frame, then shown again" : "shown throughout");
    auto preview = Make();
    preview->Viewer().offMainThread = false;
    preview->slicedTerrain = 0;
    preview->terrainSliceIndices = 3 * 4096;
    ASSERT_TRUE(Pump(*preview, battle, maps)) << preview->Status();
    const int share = preview->terrainSliceIndices;
    const int frames = (preview->Viewer().indexCount + share - 1) / share;
    ASSERT_GE(frames, 3);
    window_.Clear();
    const std::vector<uint8_t> empty = window_.ReadAll();
    auto key = [&] { return preview->PictureKey(rect, 160, 120, battle, boxes, battle.id, true); };
    const uint64_t firstKey = key();
    preview->Draw(rect, 160, 120, battle, boxes, battle.id, true);
    preview->EndFrame();
    EXPECT_TRUE(window_.ReadAll() == empty);
    EXPECT_TRUE(preview->IsPending());
    EXPECT_NE(key(), firstKey);
    if (leaveFirst) {
      preview->EndFrame();  // a frame without the preview
      EXPECT_FALSE(preview->IsPending());
      EXPECT_FALSE(preview->Viewer().PicturePending());
      ASSERT_TRUE(preview->Ensure(battle, maps, &jobs_)) << "installed: the next draw starts the picture";
      preview->Draw(rect, 160, 120, battle, boxes, battle.id, true);
      preview->EndFrame();
    }
    int loading = 0;
    for (uint64_t last = key(); !preview->Ensure(battle, maps, &jobs_); ++loading) {
      ASSERT_LT(loading, frames);
      EXPECT_EQ(preview->Status(), "map viewer loading...");
      EXPECT_TRUE(preview->IsPending());
      EXPECT_NE(key(), last);
      last = key();
      preview->EndFrame();
    }
    EXPECT_EQ(loading, frames - 2) << "the first share was drawn by Draw, the last by the frame that shows it";
    EXPECT_EQ(preview->Status(), "");
    EXPECT_FALSE(preview->IsPending());
    EXPECT_TRUE(window_.ReadAll() == empty);
    preview->Draw(rect, 160, 120, battle, boxes, battle.id, true);
    EXPECT_TRUE(window_.ReadAll() == expected);
    EXPECT_EQ(preview->Viewer().terrainDraws, 1u);
  }
}

// A preview the driver cannot draw (no framebuffer of the size wanted) is
// dropped with its reason in the box and the log, and not prepared again
// while the same battle is shown.
TEST_F(MapPreviewFlow, APreviewThatCannotBeDrawnSaysWhyOnce) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  const BattleInfo battle = Battle(5, "Map2");
  ASSERT_TRUE(Pump(*preview, battle, maps)) << preview->Status();
  const uint64_t submitted = Submitted();
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  preview->Draw({-1, 1, 1, -1}, largest + 1, 120, battle, {}, battle.id, false);
  const std::string status = "map viewer unavailable: no framebuffer of " + std::to_string(largest + 1) +
                             "x120 pixels to draw the terrain into";
  // Drawn by the preview's thread: the frames after take up its failure.
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  while (preview->Status() != status && preview->IsPending()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << preview->Status();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    preview->Ensure(battle, maps, &jobs_);
  }
  EXPECT_EQ(preview->Status(), status);
  EXPECT_FALSE(preview->Viewer().IsLoaded());
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(preview->Ensure(battle, maps, &jobs_));
    preview->EndFrame();
  }
  EXPECT_EQ(preview->Status(), status);
  EXPECT_EQ(Submitted(), submitted);
  EXPECT_EQ(LogCount(status), 1);
}

// The prepared map is installed a slice a frame, each within the frame's
// share; until the last slice the preview says it is loading and has nothing
// to draw. A frame that no longer shows the preview abandons the install and
// frees what it made; showing it again prepares it again.
TEST_F(MapPreviewFlow, InstallsASliceAFrameAndAClosedPreviewAbandonsIt) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  const BattleInfo battle = Battle(5, "Map2");
  const auto deadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
  // Frames until the preparation is back and its install has begun.
  auto untilInstalling = [&] {
    while (!preview->Viewer().Installing() && std::chrono::steady_clock::now() < deadline) {
      EXPECT_FALSE(preview->Ensure(battle, maps, &jobs_));
      preview->EndFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      jobs_.RunMainThreadCallbacks(0);
    }
    ASSERT_TRUE(preview->Viewer().Installing()) << preview->Status();
  };
  untilInstalling();
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(preview->Ensure(battle, maps, &jobs_));
    preview->EndFrame();
  }
  ASSERT_TRUE(preview->Viewer().Installing());
  const GLuint made = preview->Viewer().vertexArray;
  ASSERT_NE(made, 0u);
  using IsFn = GLboolean(APIENTRY*)(GLuint);
  const auto isVertexArray = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsVertexArray"));
  EXPECT_TRUE(isVertexArray(made));
  preview->EndFrame();  // a frame without the preview
  EXPECT_FALSE(preview->Viewer().Installing());
  EXPECT_FALSE(preview->IsPending());
  EXPECT_FALSE(isVertexArray(made));
  EXPECT_EQ(preview->Viewer().vertexArray, 0u);
  EXPECT_EQ(LogCount("loaded"), 0);

  const uint64_t submitted = Submitted();
  untilInstalling();
  EXPECT_EQ(Submitted(), submitted + 1);
  int frames = 0;
  // A hang guard: the store is made by a thread of its own, which a loaded
  // machine may keep waiting for any number of frames.
  const auto installDeadline = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  for (bool ready = false; !ready; ++frames) {
    ASSERT_TRUE(std::chrono::steady_clock::now() < installDeadline) << "frame " << frames;
    ASSERT_FALSE(preview->Viewer().IsLoaded());
    ready = preview->Ensure(battle, maps, &jobs_);
    preview->EndFrame();
    const MapViewer::SliceReport& slice = preview->Viewer().LastSlice();
    EXPECT_TRUE(slice.work <= MapPreview::kInstallSlice.work || slice.steps == 1) << "frame " << frames;
    if (!ready) {
      EXPECT_EQ(preview->Status(), "map viewer loading...");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_GE(frames, 4);
  EXPECT_TRUE(preview->Viewer().IsLoaded());
  EXPECT_EQ(preview->Status(), "");
  EXPECT_EQ(LogCount("loaded"), 1);
  // Installed, a frame without the preview keeps it: showing it again is free.
  preview->EndFrame();
  EXPECT_TRUE(preview->Ensure(battle, maps, &jobs_));
  EXPECT_EQ(Submitted(), submitted + 1);
}

TEST_F(MapPreviewFlow, OnlyTheNewestRequestInstalls) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz")),
                                       Record("Map8", "Map8.sdz", test::FixtureMap(8, ".sdz"))};
  const BattleInfo a = Battle(1, "Map2");
  const BattleInfo b = Battle(2, "Map8");
  EXPECT_FALSE(preview->Ensure(a, maps, &jobs_));
  EXPECT_FALSE(preview->Ensure(b, maps, &jobs_));
  EXPECT_FALSE(preview->Ensure(a, maps, &jobs_));
  EXPECT_EQ(Submitted(), 3u);
  ASSERT_TRUE(Pump(*preview, a, maps)) << preview->Status();
  // Let the older preparations finish too: their results are dropped.
  jobs_.Stop(true);
  jobs_.RunMainThreadCallbacks(0);
  EXPECT_EQ(preview->LoadedKey(), MapPreviewRequestKey(a));
  EXPECT_EQ(preview->Viewer().map.width, 128);
  EXPECT_EQ(LogCount("loaded"), 1);
}

TEST_F(MapPreviewFlow, NoLocalMapOrNoJobSystemSaysSo) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(preview->Ensure(Battle(1, "Elsewhere"), maps, &jobs_));
  EXPECT_EQ(preview->Status(), "map viewer unavailable: local map not found");
  EXPECT_THAT(log_, ElementsAre("[Marvolund] map viewer: no local archive for 'Elsewhere'\n"));

  EXPECT_FALSE(preview->Ensure(Battle(1, "Map2"), maps, nullptr));
  EXPECT_EQ(preview->Status(), "map viewer unavailable: background job system is not running");
  jobs_.Stop(false);
  EXPECT_FALSE(preview->Ensure(Battle(1, "Map2"), maps, &jobs_));
  EXPECT_EQ(preview->Status(), "map viewer unavailable: background job system is not running");
  EXPECT_EQ(Submitted(), 0u);
}

TEST(MapPreviewCoreProfile, SaysThePreviewIsUnavailable) {
  test::GLTestWindow window(64, 64, test::GLTestWindow::Profile::Core, 3, 3);
  JobSystem jobs;
  jobs.Start(1);
  std::vector<std::string> log;
  MapPreview preview([&](const std::string& line) { log.push_back(line); });
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz"))};
  EXPECT_FALSE(preview.Ensure(Battle(1, "Map2"), maps, &jobs));
  EXPECT_EQ(preview.Status(),
            "map viewer unavailable: the terrain preview needs an OpenGL compatibility profile context");
  EXPECT_EQ(jobs.GetStats().submitted, 0u);
  jobs.Stop(false);
}

}  // namespace

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAP_PREVIEW_TEST_ASAN 1
#endif
#endif

// The memory the process holds, in bytes: under the address sanitizer its
// allocator's live bytes (it keeps freed blocks in quarantine, so the
// resident set says nothing there), otherwise the resident set.
size_t HeldBytes() {
#ifdef MAP_PREVIEW_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return static_cast<size_t>(std::atol(line.c_str() + 6)) * 1024;
  return 0;
#endif
}

int LiveTextures() {
  int live = 0;
  for (GLuint name = 1; name <= 256; ++name) live += glIsTexture(name) ? 1 : 0;
  return live;
}

// Switching between maps, as clicking through battles does, keeps what one
// preview needs and no more: its OpenGL objects, and the memory of the maps
// shown before (prepared on workers of their own, as the program's job
// system does) given back.
TEST_F(MapPreviewFlow, SwitchingBetweenMapsKeepsOnlyThePreviewShown) {
  platform::SetHeapReturnPolicy();  // as the program does at start
  jobs_.Stop(false);
  jobs_.Start(JobSystem::DefaultWorkerCount());
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map4", "Map4.sdz", test::FixtureMap(4, ".sdz")),
                                       Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz")),
                                       Record("Other4", "Other4.sdz", test::FixtureMap(4, ".sdz"))};
  const int before = LiveTextures();
  size_t settled = 0;
  size_t most = 0;
#ifdef MAP_PREVIEW_TEST_ASAN
  // Live bytes are exact (they vary by some KiB between switches): a leak of
  // a few hundred KiB a switch shows within a few switches.
  constexpr int kSwitches = 20;
  constexpr size_t kSlack = size_t{4} << 20;
#else
  // The resident set shows a heap that keeps what was freed only once the
  // workers have each prepared maps, and it moves by pages.
  constexpr int kSwitches = 50;
  constexpr size_t kSlack = size_t{30} << 20;
#endif
  for (int i = 0; i < kSwitches; ++i) {
    const BattleInfo battle = Battle(5, maps[static_cast<size_t>(i) % maps.size()].name);
    ASSERT_TRUE(Pump(*preview, battle, maps)) << preview->Status();
    preview->Draw({-1, 1, 1, -1}, 160, 120, battle, {}, battle.id, false);
    preview->EndFrame();
    // What the preview's thread made it deletes, once it is done with it.
    preview->Viewer().AwaitThread();
    glFinish();
    // The terrain, the colour and depth of the picture shown, and those of
    // the one the preview's thread draws the next into.
    EXPECT_LE(LiveTextures() - before, 5) << "after switch " << i;
    if (i == 5) settled = HeldBytes();
    if (i > 5) most = std::max(most, HeldBytes());
  }
  ASSERT_GT(settled, 0u);
  EXPECT_LT(most, settled + kSlack) << "settled at " << (settled >> 20) << " MiB, up to " << (most >> 20)
                                    << " MiB after " << kSwitches << " switches";
  preview->Reset();
  preview->Viewer().AwaitThread();
  EXPECT_EQ(LiveTextures(), before);
}

// A switch between maps of the same size fills the texture of the map shown
// before; a frame that shows no preview frees a texture kept that way.
TEST_F(MapPreviewFlow, ASwitchToAMapOfTheSameSizeKeepsItsTextureOnlyWhileShown) {
  auto preview = Make();
  const std::vector<MapRecord> maps = {Record("Map2", "Map2.sdz", test::FixtureMap(2, ".sdz")),
                                       Record("Other2", "Other2.sdz", test::FixtureMap(2, ".sdz"))};
  const BattleInfo first = Battle(5, "Map2");
  const BattleInfo second = Battle(6, "Other2");
  ASSERT_TRUE(Pump(*preview, first, maps)) << preview->Status();
  preview->EndFrame();
  const GLuint texture = preview->Viewer().terrainTexture;
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(preview->Viewer().KeptTexture(), 0u);

  EXPECT_FALSE(preview->Ensure(second, maps, &jobs_));
  EXPECT_EQ(preview->Viewer().KeptTexture(), texture) << "kept from the request on";
  preview->EndFrame();
  ASSERT_TRUE(Pump(*preview, second, maps)) << preview->Status();
  preview->EndFrame();
  EXPECT_EQ(preview->Viewer().terrainTexture, texture);
  EXPECT_EQ(preview->Viewer().KeptTexture(), 0u);

  EXPECT_FALSE(preview->Ensure(first, maps, &jobs_));
  preview->EndFrame();
  EXPECT_EQ(preview->Viewer().KeptTexture(), texture);
  preview->EndFrame();  // a frame without the preview
  EXPECT_EQ(preview->Viewer().KeptTexture(), 0u);
  preview->Viewer().AwaitThread();
  EXPECT_FALSE(glIsTexture(texture)) << "deleted by the preview's thread, which made it";
}

}  // namespace
