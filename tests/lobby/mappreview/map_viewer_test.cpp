// The terrain on screen: a real map installed into a compatibility-profile
// context, drawn into a rectangle and read back pixel by pixel.
#include <SDL2/SDL_opengl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "lobby/mappreview/map_archive_extraction.h"
#include "lobby/mappreview/map_preview_camera.h"
#include "lobby/mappreview/map_viewer.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace palvestrine;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The size-2 fixture map, extracted once (with its mapinfo.lua: it has water).
std::string ExtractedSmf() {
  static test::TempDir cache;
  static std::string smf;
  if (smf.empty()) {
    MapArchiveOptions options;
    options.cacheRoot = cache.path().string();
    std::string error;
    if (!ExtractMapArchive(test::FixtureMap(2, ".sdz"), smf, error, options)) ADD_FAILURE() << error;
  }
  return smf;
}

bool IsWaterBlue(const test::Rgba& p) { return p.b > p.r + 30 && p.b > p.g; }
bool IsBackground(const test::Rgba& p) { return p.r < 12 && p.g < 14 && p.b < 16; }

class MapViewerDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = LoadMapPreviewData(ExtractedSmf(), true);
    ASSERT_TRUE(data_.error.empty()) << data_.error;
    ASSERT_TRUE(viewer_.Install(std::move(data_))) << viewer_.error;
    FitMapCamera(camera_, viewer_);
  }
  void TearDown() override { viewer_.Reset(); }

  void Draw(const std::vector<StartRect>& boxes = {}, bool highlighted = false) {
    window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
    DrawMapPreview(viewer_, camera_, {-1, 1, 1, -1}, kWidth, kHeight, boxes, highlighted);
  }

  test::GLTestWindow window_{kWidth, kHeight};
  MapPreviewData data_;
  MapViewer viewer_;
  MapPreviewCamera camera_;
};

TEST_F(MapViewerDrawing, InstallsMeshAndTexture) {
  EXPECT_TRUE(viewer_.IsLoaded());
  EXPECT_EQ(viewer_.indexCount, 128 * 128 * 6);
  EXPECT_NE(viewer_.terrainTexture, 0u);
  EXPECT_NE(viewer_.vertexArray, 0u);
  EXPECT_TRUE(viewer_.error.empty()) << viewer_.error;
  EXPECT_TRUE(viewer_.map.water);
  viewer_.Reset();
  EXPECT_FALSE(viewer_.IsLoaded());
  EXPECT_EQ(viewer_.terrainTexture, 0u);
  EXPECT_EQ(viewer_.vertexArray, 0u);
}

// Installed a slice at a time, as the preview does between frames: each call
// stops when its time is spent, the map counts as loaded only at the end, and
// the picture is the one a whole install draws.
TEST_F(MapViewerDrawing, ASlicedInstallEndsWithTheSamePicture) {
  Draw();
  const std::vector<uint8_t> whole = window_.ReadAll();
  MapViewer sliced;
  sliced.BeginInstall(LoadMapPreviewData(ExtractedSmf(), true));
  int calls = 0;
  while (!sliced.ContinueInstall(std::chrono::nanoseconds(0))) {
    ++calls;
    EXPECT_FALSE(sliced.IsLoaded()) << "call " << calls;
    ASSERT_TRUE(sliced.Installing());
    ASSERT_LT(calls, 1000);
  }
  EXPECT_GE(calls, 4) << "mesh, indices, texture, rows and mipmaps are steps of their own";
  EXPECT_FALSE(sliced.Installing());
  EXPECT_TRUE(sliced.InstallSucceeded());
  ASSERT_TRUE(sliced.IsLoaded());
  EXPECT_EQ(sliced.indexCount, viewer_.indexCount);
  window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  DrawMapPreview(sliced, camera_, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
  EXPECT_TRUE(window_.ReadAll() == whole);
  // A reset in the middle drops the rest.
  sliced.BeginInstall(LoadMapPreviewData(ExtractedSmf(), true));
  EXPECT_FALSE(sliced.ContinueInstall(std::chrono::nanoseconds(0)));
  sliced.Reset();
  EXPECT_FALSE(sliced.Installing());
  EXPECT_TRUE(sliced.ContinueInstall(std::chrono::nanoseconds(0)));
  EXPECT_FALSE(sliced.IsLoaded());
}

// Framed from nearly above: the fixture's texture paints its lake blue and
// its slopes in green and brown squares; the water plane lies over the lake
// only (the slopes rise above it) and tints it; around the map is the
// preview's clear colour.
TEST_F(MapViewerDrawing, ShowsTerrainWaterAndBackground) {
  camera_.pitch = 80;
  Draw();
  const test::Rgba wet = window_.Pixel(kWidth / 2 + 10, kHeight / 2 + 10);
  const test::Rgba slope = window_.Pixel(kWidth / 2 + 70, kHeight / 2 + 60);
  EXPECT_TRUE(IsWaterBlue(wet)) << int(wet.r) << "," << int(wet.g) << "," << int(wet.b);
  EXPECT_TRUE(slope.g > slope.b || slope.r > slope.b) << int(slope.r) << "," << int(slope.g) << "," << int(slope.b);
  EXPECT_FALSE(IsBackground(slope));
  EXPECT_TRUE(IsBackground(window_.Pixel(2, 2)));

  viewer_.showWater = false;
  Draw();
  const test::Rgba dry = window_.Pixel(kWidth / 2 + 10, kHeight / 2 + 10);
  const test::Rgba drySlope = window_.Pixel(kWidth / 2 + 70, kHeight / 2 + 60);
  EXPECT_NE(std::make_tuple(dry.r, dry.g, dry.b), std::make_tuple(wet.r, wet.g, wet.b));
  // The water's own colour (0.08, 0.46, 0.82) at 34 % pulls green up.
  EXPECT_GT(wet.g, dry.g);
  EXPECT_EQ(std::make_tuple(drySlope.r, drySlope.g, drySlope.b), std::make_tuple(slope.r, slope.g, slope.b));
}

TEST_F(MapViewerDrawing, WaterAtTheHeightLimitsIsNotDrawn) {
  camera_.pitch = 80;
  viewer_.showWater = false;
  Draw();
  const std::vector<uint8_t> dry = window_.ReadAll();
  viewer_.showWater = true;
  for (float level : {viewer_.map.minHeight, viewer_.map.maxHeight}) {
    viewer_.waterHeight = level;
    Draw();
    EXPECT_EQ(window_.ReadAll(), dry) << level;
  }
  viewer_.waterHeight = 0;
  Draw();
  EXPECT_NE(window_.ReadAll(), dry);
}

TEST_F(MapViewerDrawing, OrbitPanAndZoomChangeThePicture) {
  Draw();
  const std::vector<uint8_t> before = window_.ReadAll();
  OrbitMapCamera(camera_, 120, 0, true);
  Draw();
  const std::vector<uint8_t> orbited = window_.ReadAll();
  EXPECT_NE(orbited, before);
  PanMapCamera(camera_, 40, 0, {-1, 1, 1, -1}, kHeight);
  Draw();
  EXPECT_NE(window_.ReadAll(), orbited);
}

TEST_F(MapViewerDrawing, StartBoxesTintTheTerrainUnderThem) {
  camera_.pitch = 80;
  viewer_.showWater = false;
  Draw();
  const test::Rgba plain = window_.Pixel(kWidth / 2 - 40, kHeight / 2 + 40);
  // The first box colour is (0.12, 0.72, 1.0): the top-left quarter turns bluer.
  Draw({{0, 0, 0, 100, 100}}, true);
  const test::Rgba boxed = window_.Pixel(kWidth / 2 - 40, kHeight / 2 + 40);
  EXPECT_GT(boxed.b, plain.b);
  EXPECT_LT(boxed.r, plain.r + 1);
  // An empty box draws nothing.
  Draw({{0, 100, 0, 100, 200}}, true);
  const test::Rgba empty = window_.Pixel(kWidth / 2 - 40, kHeight / 2 + 40);
  EXPECT_EQ(empty.b, plain.b);
}

// Drawing restores what the user-interface renderer expects.
TEST_F(MapViewerDrawing, LeavesTheUserInterfaceStateAsItWas) {
  DrawMapPreview(viewer_, camera_, {-0.5, 0.5, 0.5, -0.5}, kWidth, kHeight, {}, false);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kWidth);
  EXPECT_EQ(viewport[3], kHeight);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint depth = 0;
  glGetIntegerv(GL_MATRIX_MODE, &depth);
  EXPECT_EQ(depth, GL_MODELVIEW);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  // Only the rectangle was drawn into.
  window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  DrawMapPreview(viewer_, camera_, {-0.5, 0.5, 0.5, -0.5}, kWidth, kHeight, {}, false);
  const test::Rgba outside = window_.Pixel(5, 5);
  EXPECT_NEAR(outside.r, 128, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MapViewerCoreProfile, DoesNotAttemptFixedFunctionDrawing) {
  test::GLTestWindow window(64, 64, test::GLTestWindow::Profile::Core, 3, 3);
  EXPECT_FALSE(MapViewer::CanDrawInCurrentContext());
  MapViewer viewer;
  MapPreviewData data = LoadMapPreviewData(ExtractedSmf(), true);
  ASSERT_TRUE(data.error.empty()) << data.error;
  EXPECT_FALSE(viewer.Install(std::move(data)));
  EXPECT_FALSE(viewer.IsLoaded());
  EXPECT_EQ(viewer.error, "the terrain preview needs an OpenGL compatibility profile context");
}

}  // namespace
