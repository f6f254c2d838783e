// The terrain texture's store made by a thread of its own while the frames
// go on, on each kind of context SDL gives: the picture and every mip level
// are the ones a store made on the main thread gives, and no install,
// however it ends, leaves a texture.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lobby/mappreview/map_preview.h"
#include "lobby/mappreview/map_preview_camera.h"
#include "lobby/mappreview/map_viewer.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/lobby/mappreview/viewer_gl.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/gl_window_systems.h"
#include "tests/support/test_time.h"

using namespace palvestrine;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A sliced install to its end, as the preview runs it between frames.
void InstallSliced(MapViewer& viewer, MapPreviewData data) {
  viewer.BeginInstall(std::move(data));
  const auto guard = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(120));
  while (!viewer.ContinueInstall(MapPreview::kInstallSlice)) {
    ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the install never ended";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int Levels(int width, int height) {
  int levels = 0;
  for (int side = std::max(width, height); side > 0; side /= 2) ++levels;
  return levels;
}

class MapViewerStoreOffThreadOn : public ::testing::TestWithParam<test::GlWindowSystemCase> {
 protected:
  const test::ScopedGlWindowSystem system_{GetParam()};
};

// The real size-2 map drawn and read back, and its texture and made-up
// oblong ones level by level: the same with the store made here or by the
// thread of its own, which then draws the pictures (where its context can be
// current; else all is made here instead).
TEST_P(MapViewerStoreOffThreadOn, GivesThePictureAndLevelsOfAStoreMadeHere) {
  test::GLTestWindow window(kWidth, kHeight);
  ASSERT_EQ(platform::CurrentGlWindowSystem(), GetParam().want);
  struct Case {
    std::string name;
    MapPreviewData data;
  };
  std::vector<Case> cases;
  cases.push_back({"size-2 map", LoadMapPreviewData(test::FixtureMap(2, ".smf"), true)});
  ASSERT_TRUE(cases[0].data.error.empty()) << cases[0].data.error;
  ASSERT_TRUE(cases[0].data.textureReady);
  cases.push_back({"512x128 noise", test::NoiseData(512, 128, 4)});
  cases.push_back({"96x200 noise", test::NoiseData(96, 200, 4)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapViewer here;
    ASSERT_TRUE(here.Install(MapPreviewData(c.data))) << here.error;
    MapViewer elsewhere;
    elsewhere.offMainThread = true;
    InstallSliced(elsewhere, c.data);
    ASSERT_TRUE(elsewhere.InstallSucceeded()) << elsewhere.error;
    ASSERT_NE(elsewhere.terrainTexture, 0u);
    EXPECT_EQ(elsewhere.IsLoaded(), here.IsLoaded());
    if (c.data.map.loaded) {
      ASSERT_TRUE(elsewhere.IsLoaded());
      EXPECT_EQ(elsewhere.DrawsElsewhere(), GetParam().threadContext) << "made there, not here instead";
      MapPreviewCamera camera;
      FitMapCamera(camera, here);
      window.Clear(0.5f, 0.5f, 0.5f, 1.0f);
      DrawMapPreview(here, camera, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
      const std::vector<uint8_t> expected = window.ReadAll();
      window.Clear(0.5f, 0.5f, 0.5f, 1.0f);
      DrawMapPreview(elsewhere, camera, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
      EXPECT_TRUE(window.ReadAll() == expected);
    }
    for (int level = 0; level < Levels(c.data.textureWidth, c.data.textureHeight); ++level)
      EXPECT_TRUE(test::TextureLevel(elsewhere.terrainTexture, level) == test::TextureLevel(here.terrainTexture, level))
          << "level " << level;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Contexts, MapViewerStoreOffThreadOn, test::AllGlWindowSystems(), test::GlWindowSystemName);

// Abandoned at any slice, while its store may still be in the making, an
// install's objects are all freed: at once when the viewer goes, once the
// thread is done after a reset. A switch to a map of another size makes a
// new store elsewhere and frees the kept one.
TEST(MapViewerStoreOffThread, NoInstallLeavesATextureBehind) {
  test::GLTestWindow window(32, 32);
  const MapPreviewData prepared = test::NoiseData(1024, 1024, 100);
  const MapViewer::InstallSlice slice{std::chrono::hours(1), size_t{64} << 10};
  for (int stop : {2, 3, 4, 5, 6, 8, 12}) {
    for (bool destroyed : {false, true}) {
      SCOPED_TRACE("after " + std::to_string(stop) + (destroyed ? " slices, destroyed" : " slices, reset"));
      auto viewer = std::make_unique<MapViewer>();
      viewer->offMainThread = true;
      viewer->BeginInstall(MapPreviewData(prepared));
      for (int i = 0; i < stop; ++i) ASSERT_FALSE(viewer->ContinueInstall(slice));
      EXPECT_GT(test::LiveGLObjects(), 0);
      if (destroyed) {
        viewer.reset();
        EXPECT_EQ(test::LiveGLObjects(), 0);
        continue;
      }
      viewer->Reset();
      EXPECT_FALSE(viewer->Installing());
      const auto guard = std::chrono::steady_clock::now() + test_time::Scaled(std::chrono::seconds(60));
      while (test::LiveGLObjects() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), guard) << "the abandoned store was never freed";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        viewer->ReleaseKeptTexture();
      }
    }
  }

  const MapPreviewData map = LoadMapPreviewData(test::FixtureMap(2, ".smf"), true);
  ASSERT_TRUE(map.textureReady) << map.error;
  MapPreviewData larger = map;
  larger.textureWidth *= 2;
  larger.textureHeight *= 2;
  larger.texturePixels.resize(larger.texturePixels.size() * 4);
  MapViewer viewer;
  viewer.offMainThread = true;
  InstallSliced(viewer, map);
  ASSERT_TRUE(viewer.InstallSucceeded()) << viewer.error;
  const GLuint first = viewer.terrainTexture;
  const int live = test::LiveGLObjects();
  viewer.ResetForNextMap();
  EXPECT_EQ(viewer.KeptTexture(), first);
  InstallSliced(viewer, std::move(larger));
  ASSERT_TRUE(viewer.InstallSucceeded()) << viewer.error;
  EXPECT_EQ(viewer.KeptTexture(), 0u);
  EXPECT_LE(test::LiveGLObjects(), live) << "the kept texture of the other size is freed";
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D, viewer.terrainTexture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(width, map.textureWidth * 2);
  viewer.Reset();
  // Deleted by the thread's context, which made them.
  viewer.AwaitThread();
  EXPECT_EQ(test::LiveGLObjects(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
