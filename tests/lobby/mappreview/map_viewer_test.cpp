// The terrain on screen: a real map installed into a compatibility-profile
// context, drawn into a rectangle and read back pixel by pixel.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/core/core_sdl.h"
#include "framework/render/gl_loader.h"
#include "framework/render/rend.h"
#include "lobby/mappreview/map_archive_extraction.h"
#include "lobby/mappreview/map_preview.h"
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
constexpr size_t kAnyWork = std::numeric_limits<size_t>::max();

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

// A flat mesh of `triangles` and a texture of noise, `width` x `height`:
// what an install uploads and filters, at any size.
MapPreviewData NoiseData(int width, int height, size_t triangles = 1) {
  MapPreviewData data;
  data.vertices.assign(triangles * 3 * 8, 0.0f);
  data.indices.resize(triangles * 3);
  for (size_t i = 0; i < data.indices.size(); ++i) data.indices[i] = static_cast<uint32_t>(i);
  data.textureWidth = width;
  data.textureHeight = height;
  data.textureReady = true;
  std::mt19937 random(static_cast<uint32_t>(width * 7919 + height));
  data.texturePixels.resize(static_cast<size_t>(width) * height * 4);
  for (uint8_t& byte : data.texturePixels) byte = static_cast<uint8_t>(random());
  return data;
}

std::vector<uint8_t> TextureLevel(GLuint texture, int level) {
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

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

  // With a depth buffer, as the program's window once had: the terrain drawn
  // straight into it is the picture the preview's own framebuffer must give.
  test::GLTestWindow window_{kWidth, kHeight, test::GLTestWindow::Profile::Compatibility, 3, 3, 24};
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

// An empty mesh is refused the same way by the one-call upload and by the
// sliced install, and nothing of the refused install stays alive.
TEST_F(MapViewerDrawing, AnEmptyMeshIsRefusedByEveryUploadPath) {
  MapViewer direct;
  EXPECT_FALSE(direct.UploadMesh({}, {1, 2, 3}));
  EXPECT_EQ(direct.error, "Spring map mesh is empty");

  MapPreviewData empty = LoadMapPreviewData(ExtractedSmf(), true);
  ASSERT_TRUE(empty.error.empty()) << empty.error;
  empty.indices.clear();
  MapViewer sliced;
  EXPECT_FALSE(sliced.Install(std::move(empty)));
  EXPECT_EQ(sliced.error, "Spring map mesh is empty");
  EXPECT_FALSE(sliced.IsLoaded());
  EXPECT_EQ(sliced.vertexArray, 0u);
  EXPECT_EQ(sliced.terrainTexture, 0u);
}

// What the viewer showed before installs were sliced: mesh and texture in
// one call each, the mip levels generated by the driver in one call.
void InstallUnsliced(MapViewer& viewer, const MapPreviewData& data) {
  viewer.map = data.map;
  ASSERT_TRUE(viewer.UploadMesh(data.vertices, data.indices)) << viewer.error;
  ASSERT_TRUE(viewer.UploadTexture(data.texturePixels, data.textureWidth, data.textureHeight));
}

// Installed a slice at a time, as the preview does between frames: a slice
// with no time takes one step, the map counts as loaded only at the end,
// and the picture is the one the unsliced uploads draw.
TEST_F(MapViewerDrawing, ASlicedInstallDrawsWhatTheUnslicedUploadsDraw) {
  const MapPreviewData prepared = LoadMapPreviewData(ExtractedSmf(), true);
  ASSERT_TRUE(prepared.textureReady);
  const int side = std::max(prepared.textureWidth, prepared.textureHeight);
  MapViewer whole;
  InstallUnsliced(whole, prepared);
  window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  DrawMapPreview(whole, camera_, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
  const std::vector<uint8_t> expected = window_.ReadAll();

  MapViewer sliced;
  MapPreviewData data = prepared;
  sliced.BeginInstall(std::move(data));
  int calls = 0;
  while (!sliced.ContinueInstall({std::chrono::nanoseconds(0), kAnyWork})) {
    ++calls;
    EXPECT_EQ(sliced.LastSlice().steps, 1) << "call " << calls;
    EXPECT_FALSE(sliced.IsLoaded()) << "call " << calls;
    ASSERT_TRUE(sliced.Installing());
    ASSERT_LT(calls, 1000);
  }
  EXPECT_GE(calls, 8) << "stores, vertices, indices, texture rows and mip levels are steps of their own";
  EXPECT_FALSE(sliced.Installing());
  EXPECT_TRUE(sliced.InstallSucceeded());
  ASSERT_TRUE(sliced.IsLoaded());
  EXPECT_EQ(sliced.indexCount, whole.indexCount);
  window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  DrawMapPreview(sliced, camera_, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
  EXPECT_TRUE(window_.ReadAll() == expected);
  for (int level = 0; side >> level > 0; ++level)
    EXPECT_TRUE(TextureLevel(sliced.terrainTexture, level) == TextureLevel(whole.terrainTexture, level))
        << "level " << level;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A slice stops at its work bound; only a step that cannot be split (here
// a store allocated in one call) passes it, and then alone. A larger bound
// takes fewer slices; every store is made once. The mesh and texture have
// the size of a small map's.
TEST(MapViewerSlices, EachSliceKeepsToItsWorkBound) {
  test::GLTestWindow window(32, 32);
  const MapPreviewData prepared = NoiseData(1024, 512, 128 * 128 * 2);
  size_t stores = prepared.vertices.size() * sizeof(float) + prepared.indices.size() * sizeof(uint32_t);
  for (int level = 0; (1024 >> level) > 0; ++level)
    stores += static_cast<size_t>(1024 >> level) * static_cast<size_t>(std::max(512 >> level, 1)) * 4;
  int fewer = 1 << 30;
  for (size_t bound : {size_t{8} << 20, size_t{16} << 20, MapPreview::kInstallSlice.work}) {
    SCOPED_TRACE("bound " + std::to_string(bound));
    MapPreviewData data = prepared;
    MapViewer sliced;
    sliced.BeginInstall(std::move(data));
    size_t stored = 0;
    int slices = 0;
    for (bool done = false; !done; ++slices) {
      ASSERT_LT(slices, 100000);
      done = sliced.ContinueInstall({std::chrono::hours(1), bound});
      const MapViewer::SliceReport& report = sliced.LastSlice();
      EXPECT_GE(report.steps, 1);
      if (report.work > bound) {
        EXPECT_EQ(report.steps, 1) << "slice " << slices;
        EXPECT_GT(report.stored, 0u) << "slice " << slices;
      }
      stored += report.stored;
    }
    EXPECT_TRUE(sliced.InstallSucceeded()) << sliced.error;
    EXPECT_EQ(stored, stores);
    EXPECT_GE(slices, 6);
    EXPECT_LT(slices, fewer);
    fewer = slices;
  }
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

// The terrain drawn straight into the window, with the window's own depth
// buffer: what the preview's picture must equal, bit for bit.
std::vector<uint8_t> DrawnStraightIntoTheWindow(test::GLTestWindow& window, MapViewer& viewer,
                                                const MapPreviewCamera& camera, const PreviewRect& rect,
                                                const std::vector<StartRect>& boxes) {
  window.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  const PixelRect px = PreviewPixelRect(rect, window.width(), window.height());
  glViewport(px.left, px.bottom, px.width, px.height);
  glScissor(px.left, px.bottom, px.width, px.height);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.025f, 0.03f, 0.04f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  PushPreviewMatrices(viewer, camera, px.width, px.height, false);
  viewer.DrawTerrain(false);
  viewer.DrawStartBoxes(boxes, true);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  std::vector<uint8_t> pixels = window.ReadAll();
  glViewport(0, 0, window.width(), window.height());
  return pixels;
}

// Made in the preview's own framebuffer and copied in, the picture is the
// one drawn straight into the window, wherever the box lies.
TEST_F(MapViewerDrawing, EqualsTheTerrainDrawnStraightIntoTheWindow) {
  const std::vector<StartRect> boxes = {{0, 0, 0, 100, 100}, {1, 120, 30, 190, 180}};
  struct Case {
    PreviewRect rect;
    double pitch, yaw;
  };
  const Case cases[] = {{{-1, 1, 1, -1}, 52, 35},
                        {{-0.63, 0.71, 0.37, -0.45}, 30, 100},
                        {{0.1, 0.9, 0.8, 0.3}, 10, 200},
                        {{-0.9, -0.2, -0.1, -0.95}, 70, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rect.x1) + "," + std::to_string(c.rect.y1));
    camera_.pitch = c.pitch;
    camera_.yaw = c.yaw;
    const std::vector<uint8_t> straight = DrawnStraightIntoTheWindow(window_, viewer_, camera_, c.rect, boxes);
    window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_TRUE(DrawMapPreview(viewer_, camera_, c.rect, kWidth, kHeight, boxes, true));
    const std::vector<uint8_t> preview = window_.ReadAll();
    size_t differ = 0;
    for (size_t i = 0; i < preview.size(); ++i) differ += preview[i] != straight[i];
    EXPECT_EQ(differ, 0u);
  }
}

// A framebuffer with a colour buffer only, as a window without a depth or
// stencil buffer has; bound for drawing and reading while it lives.
class ColourOnlyFramebuffer {
 public:
  ColourOnlyFramebuffer(int width, int height) : width_(width), height_(height) {
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLLoader::GenFramebuffers(1, &framebuffer_);
    GLLoader::BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GLLoader::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    complete_ = GLLoader::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~ColourOnlyFramebuffer() {
    GLLoader::BindFramebuffer(GL_FRAMEBUFFER, 0);
    GLLoader::DeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &colour_);
  }
  ColourOnlyFramebuffer(const ColourOnlyFramebuffer&) = delete;
  ColourOnlyFramebuffer& operator=(const ColourOnlyFramebuffer&) = delete;

  bool complete() const { return complete_; }
  GLuint name() const { return framebuffer_; }
  // Its pixels, copied into `window` (of its size) and read from there.
  std::vector<uint8_t> ReadThrough(const test::GLTestWindow& window) const {
    GLLoader::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    GLLoader::BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    GLLoader::BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    GLLoader::BindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<uint8_t> pixels = window.ReadAll();
    GLLoader::BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return pixels;
  }

 private:
  int width_;
  int height_;
  GLuint colour_ = 0;
  GLuint framebuffer_ = 0;
  bool complete_ = false;
};

// The picture does not come from the window's depth buffer: drawn into a
// framebuffer that has none, it is the one the window (which has one) gets,
// and the framebuffer bound for drawing stays bound. The scissor box in force
// clips it, and the scissor is left as it was found. Checked in both, with
// the box partly off the window and the scissor across, around, beside and
// inside it.
TEST_F(MapViewerDrawing, DrawsTheSamePicturesWithoutADepthBufferClippedByTheScissor) {
  const PreviewRect rect{-0.6, 0.7, 1.3, -0.4};  // pixels 64..319 x 72..203
  struct Clip {
    const char* name;
    bool on;
    GLint box[4];
  };
  const Clip clips[] = {{"none", false, {0, 0, kWidth, kHeight}}, {"across", true, {40, 100, 150, 200}},
                        {"around", true, {10, 10, 310, 230}},     {"beside", true, {0, 0, 60, 240}},
                        {"inside", true, {100, 120, 1, 1}},       {"empty", true, {100, 120, 0, 10}}};
  camera_.pitch = 30;
  const std::vector<StartRect> boxes = {{0, 0, 0, 100, 100}, {1, 120, 30, 190, 180}};
  window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  DrawMapPreview(viewer_, camera_, rect, kWidth, kHeight, boxes, true);
  const std::vector<uint8_t> whole = window_.ReadAll();
  const std::vector<uint8_t> grey = [&] {
    window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
    return window_.ReadAll();
  }();
  ASSERT_NE(whole, grey);

  for (bool depthless : {false, true}) {
    std::unique_ptr<ColourOnlyFramebuffer> target;
    if (depthless) {
      target = std::make_unique<ColourOnlyFramebuffer>(kWidth, kHeight);
      ASSERT_TRUE(target->complete());
    }
    for (const Clip& clip : clips) {
      SCOPED_TRACE(std::string(depthless ? "no depth buffer, " : "window, ") + "scissor " + clip.name);
      glDisable(GL_SCISSOR_TEST);
      glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glScissor(clip.box[0], clip.box[1], clip.box[2], clip.box[3]);
      if (clip.on) glEnable(GL_SCISSOR_TEST);
      EXPECT_TRUE(DrawMapPreview(viewer_, camera_, rect, kWidth, kHeight, boxes, true));

      EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), clip.on ? GL_TRUE : GL_FALSE);
      GLint box[4] = {};
      glGetIntegerv(GL_SCISSOR_BOX, box);
      EXPECT_THAT(box, ::testing::ElementsAreArray(clip.box));
      GLint draw = -1, read = -1;
      glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
      glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
      EXPECT_EQ(draw, depthless ? static_cast<GLint>(target->name()) : 0);
      EXPECT_EQ(read, draw);
      glDisable(GL_SCISSOR_TEST);

      const std::vector<uint8_t> got = depthless ? target->ReadThrough(window_) : window_.ReadAll();
      size_t wrong = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const int glY = kHeight - 1 - y;
          const bool inside = !clip.on || (x >= clip.box[0] && x < clip.box[0] + clip.box[2] && glY >= clip.box[1] &&
                                           glY < clip.box[1] + clip.box[3]);
          const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
          wrong += !std::equal(got.begin() + at, got.begin() + at + 4, (inside ? whole : grey).begin() + at);
        }
      EXPECT_EQ(wrong, 0u);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Filtered a band of rows at a time, every mip level holds what the driver's
// own generation puts there, texel for texel: square and oblong textures,
// sides that halve to an odd number (filtered whole). (The map's own texture:
// ASlicedInstallDrawsWhatTheUnslicedUploadsDraw.)
TEST(MapViewerMipLevels, FilteredInBandsTheyEqualTheDriversOwn) {
  test::GLTestWindow window(32, 32);
  struct Case {
    int width, height;
    size_t work;
  };
  const size_t band = MapViewer::kFilterStepWork + MapViewer::kFilterWorkPerByte * 2 * 4 * 256 * 3;
  const Case cases[] = {{256, 256, band}, {96, 40, band}, {40, 96, 0}, {7, 100, 0}, {100, 7, band}, {1, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    MapPreviewData data = NoiseData(c.width, c.height);
    MapViewer reference;
    ASSERT_TRUE(reference.UploadTexture(data.texturePixels, c.width, c.height));
    MapViewer sliced;
    sliced.BeginInstall(std::move(data));
    int slices = 0;
    while (!sliced.ContinueInstall({std::chrono::hours(1), c.work})) {
      ASSERT_LT(++slices, 100000);
    }
    ASSERT_TRUE(sliced.InstallSucceeded()) << sliced.error;
    if (c.width > 1) {
      EXPECT_GE(slices, 6);
    }
    GLint levels = 0;
    for (int size = std::max(c.width, c.height); size > 0; size /= 2) ++levels;
    for (int level = 0; level < levels; ++level)
      EXPECT_TRUE(TextureLevel(sliced.terrainTexture, level) == TextureLevel(reference.terrainTexture, level))
          << "level " << level;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// OpenGL objects of any kind alive in the current context, among the first
// names a context hands out.
int LiveGLObjects() {
  using IsFn = GLboolean(APIENTRY*)(GLuint);
  static const auto isBuffer = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsBuffer"));
  static const auto isVertexArray = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsVertexArray"));
  static const auto isFramebuffer = reinterpret_cast<IsFn>(SDL_GL_GetProcAddress("glIsFramebuffer"));
  int live = 0;
  for (GLuint name = 1; name <= 64; ++name)
    live += glIsTexture(name) + isBuffer(name) + isVertexArray(name) + isFramebuffer(name);
  return live;
}

// Abandoned at any point (another map chosen, the preview closed, the viewer
// gone with its window), an install leaves no OpenGL object behind.
TEST(MapViewerAbandoned, AnInstallStoppedAnywhereLeavesNoGLObjects) {
  test::GLTestWindow window(32, 32);
  const MapPreviewData prepared = NoiseData(128, 128, 1000);
  const MapViewer::InstallSlice slice{std::chrono::hours(1), size_t{64} << 10};
  int total = 0;
  {
    MapViewer viewer;
    MapPreviewData data = prepared;
    viewer.BeginInstall(std::move(data));
    for (total = 1; !viewer.ContinueInstall(slice); ++total) {
    }
  }
  ASSERT_EQ(LiveGLObjects(), 0);
  ASSERT_GE(total, 8);
  for (int stop : {2, 4, total / 4, total / 2, total - 2, total - 1}) {
    for (bool destroyed : {false, true}) {
      SCOPED_TRACE("after " + std::to_string(stop) + " of " + std::to_string(total) +
                   (destroyed ? " slices, destroyed" : " slices, reset"));
      auto viewer = std::make_unique<MapViewer>();
      MapPreviewData data = prepared;
      viewer->BeginInstall(std::move(data));
      for (int i = 0; i < stop; ++i) ASSERT_FALSE(viewer->ContinueInstall(slice));
      EXPECT_GT(LiveGLObjects(), 0);
      EXPECT_FALSE(viewer->IsLoaded());
      if (destroyed) {
        viewer.reset();
      } else {
        viewer->Reset();
        EXPECT_FALSE(viewer->Installing());
        EXPECT_TRUE(viewer->ContinueInstall(slice)) << "nothing is left to do";
        EXPECT_FALSE(viewer->IsLoaded());
      }
      EXPECT_EQ(LiveGLObjects(), 0);
    }
  }
}

// Switching to a map whose texture has the size of the one shown fills that
// texture again instead of making a store: the picture and every mip level
// are the ones a fresh install gives, so nothing of the map before shows
// through. Another size makes its own store and frees the one kept; Reset
// frees everything.
TEST_F(MapViewerDrawing, AMapOfTheSameSizeFillsTheTextureOfTheMapBefore) {
  const MapPreviewData prepared = LoadMapPreviewData(ExtractedSmf(), true);
  ASSERT_TRUE(prepared.textureReady);
  const int side = std::max(prepared.textureWidth, prepared.textureHeight);
  const size_t meshBytes = prepared.vertices.size() * sizeof(float) + prepared.indices.size() * sizeof(uint32_t);
  viewer_.Reset();
  ASSERT_EQ(LiveGLObjects(), 0);
  {
    MapPreviewData data = prepared;
    ASSERT_TRUE(viewer_.Install(std::move(data))) << viewer_.error;
  }
  Draw();
  const std::vector<uint8_t> expected = window_.ReadAll();
  std::vector<std::vector<uint8_t>> levels;
  for (int level = 0; side >> level > 0; ++level) levels.push_back(TextureLevel(viewer_.terrainTexture, level));

  // The map before: the same size, other texels.
  MapPreviewData before = NoiseData(prepared.textureWidth, prepared.textureHeight);
  before.map = prepared.map;
  before.vertices = prepared.vertices;
  before.indices = prepared.indices;
  ASSERT_TRUE(viewer_.Install(std::move(before))) << viewer_.error;
  Draw();
  ASSERT_NE(window_.ReadAll(), expected);
  const GLuint texture = viewer_.terrainTexture;

  viewer_.ResetForNextMap();
  EXPECT_EQ(viewer_.terrainTexture, 0u);
  EXPECT_EQ(viewer_.KeptTexture(), texture);
  MapPreviewData data = prepared;
  viewer_.BeginInstall(std::move(data));
  size_t stored = 0;
  for (int slices = 0; !viewer_.ContinueInstall({std::chrono::hours(1), size_t{1} << 20}); ++slices) {
    stored += viewer_.LastSlice().stored;
    ASSERT_LT(slices, 100000);
  }
  stored += viewer_.LastSlice().stored;
  ASSERT_TRUE(viewer_.InstallSucceeded()) << viewer_.error;
  EXPECT_EQ(stored, meshBytes) << "no texture store made";
  EXPECT_EQ(viewer_.terrainTexture, texture);
  EXPECT_EQ(viewer_.KeptTexture(), 0u);
  Draw();
  EXPECT_TRUE(window_.ReadAll() == expected);
  for (int level = 0; side >> level > 0; ++level)
    EXPECT_TRUE(TextureLevel(viewer_.terrainTexture, level) == levels[static_cast<size_t>(level)]) << "level " << level;

  // Another size: a store of its own, the kept one freed.
  MapPreviewData smaller = prepared;
  smaller.textureWidth /= 2;
  smaller.textureHeight /= 2;
  smaller.texturePixels.resize(smaller.texturePixels.size() / 4);
  const int live = LiveGLObjects();
  viewer_.BeginInstall(std::move(smaller));
  EXPECT_EQ(viewer_.KeptTexture(), texture);
  while (!viewer_.ContinueInstall({std::chrono::hours(1), kAnyWork})) {
  }
  ASSERT_TRUE(viewer_.InstallSucceeded()) << viewer_.error;
  EXPECT_EQ(viewer_.KeptTexture(), 0u);
  EXPECT_LE(LiveGLObjects(), live) << "one texture for the other";
  GLint width = 0;
  glBindTexture(GL_TEXTURE_2D, viewer_.terrainTexture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(width, prepared.textureWidth / 2);

  viewer_.ResetForNextMap();
  EXPECT_NE(viewer_.KeptTexture(), 0u);
  viewer_.Reset();
  EXPECT_EQ(viewer_.KeptTexture(), 0u);
  EXPECT_EQ(LiveGLObjects(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The drawing target reaches from the window's top-left corner to the box
// and follows it; a size the driver cannot make draws nothing, says so and
// keeps nothing; Reset and the viewer's end free the target with the rest.
TEST_F(MapViewerDrawing, TheDrawingTargetFollowsTheBoxAndIsFreedWithTheViewer) {
  EXPECT_EQ(viewer_.drawTarget.Framebuffer(), 0u) << "made when first drawn";
  DrawMapPreview(viewer_, camera_, {-0.5, 0.5, 0.25, -0.5}, kWidth, kHeight, {}, false);  // 80..199 x 60..179
  EXPECT_NE(viewer_.drawTarget.Framebuffer(), 0u);
  EXPECT_EQ(viewer_.drawTarget.Width(), 200);
  EXPECT_EQ(viewer_.drawTarget.Height(), 180);
  DrawMapPreview(viewer_, camera_, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
  EXPECT_EQ(viewer_.drawTarget.Width(), kWidth);
  EXPECT_EQ(viewer_.drawTarget.Height(), kHeight);

  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  window_.Clear(0.5f, 0.5f, 0.5f, 1.0f);
  EXPECT_FALSE(DrawMapPreview(viewer_, camera_, {-1, 1, 1, -1}, largest + 1, kHeight, {}, false));
  EXPECT_EQ(viewer_.error, "no framebuffer of " + std::to_string(largest + 1) + "x240 pixels to draw the terrain into");
  EXPECT_EQ(viewer_.drawTarget.Framebuffer(), 0u);
  EXPECT_NEAR(window_.Pixel(kWidth / 2, kHeight / 2).r, 128, 1);
  GLint draw = -1;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  EXPECT_EQ(draw, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  DrawMapPreview(viewer_, camera_, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
  viewer_.Reset();
  EXPECT_EQ(LiveGLObjects(), 0);
  {
    MapViewer gone;
    ASSERT_TRUE(gone.Install(LoadMapPreviewData(ExtractedSmf(), true)));
    DrawMapPreview(gone, camera_, {-1, 1, 1, -1}, kWidth, kHeight, {}, false);
    EXPECT_NE(gone.drawTarget.Framebuffer(), 0u);
  }
  EXPECT_EQ(LiveGLObjects(), 0);
}

// A frame changed in a small box over the preview (a caret, a figure) is
// drawn in that box only and copies the preview's kept picture there: the
// terrain is drawn again only when the preview itself changed, and the
// screen holds what a frame drawing the terrain anew holds.
TEST_F(MapViewerDrawing, AFrameChangedInABoxOverAnUnchangedPreviewCopiesItsKeptPicture) {
  Rend rend;
  rend.viewportWidth = kWidth;
  rend.viewportHeight = kHeight;
  ASSERT_TRUE(rend.modern->Setup());
  // The test's window, not the core's own: left to the test's window to close.
  CoreSDL sdl;
  struct Lend {
    CoreSDL& sdl;
    ~Lend() { sdl.window = nullptr; }
  } lend{sdl};
  sdl.window = window_.window();
  sdl.width = kWidth;
  sdl.height = kHeight;
  RendServices services;
  services.sdl = &sdl;
  rend.Attach(services);
  const PreviewRect rect{-0.6, 0.6, 0.6, -0.6};
  const GLColor backdrop(0.3f, 0.3f, 0.35f, 1.0f);
  const GLColor caretColour(1.0f, 0.9f, 0.2f, 1.0f);
  struct Scene {
    uint64_t key = 11;    // the preview's picture key (0: none given)
    float caret = -0.2f;  // a small box over the preview, moving
  } scene;
  rend.hooks.drawOverlays = [&] {
    rend.FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &backdrop);
    const uint64_t key = scene.key;
    rend.DrawCustom(key == 0 ? 99 : key,
                    [this, rect, key] { DrawMapPreview(viewer_, camera_, rect, kWidth, kHeight, {}, false, key); });
    rend.FillRect(scene.caret, 0.1f, scene.caret + 0.02f, -0.1f, &caretColour);
  };
  rend.RenderFrame();
  rend.RenderFrame();
  if (!sdl.CanPresentBox()) {
    GTEST_SKIP() << "the window system cannot show a box of the back buffer";
  }
  EXPECT_EQ(viewer_.terrainDraws, 1u) << "drawn once, then the unchanged frame submitted nothing";
  const struct {
    const char* what;
    std::function<void()> change;
    bool partial;
    uint64_t terrainDraws;
  } steps[] = {
      {"the caret moved over the preview", [&] { scene.caret = 0.1f; }, true, 0},
      {"the caret moved again", [&] { scene.caret = 0.3f; }, true, 0},
      {"the window was exposed", [&] { rend.Invalidate(); }, false, 0},
      {"the camera turned", [&] { camera_.yaw += 20.0f, scene.key = 12; }, false, 1},
      {"the caret moved after the turn", [&] { scene.caret = -0.3f; }, true, 0},
  };
  for (const auto& step : steps) {
    step.change();
    const uint64_t partialBefore = rend.framesPartial;
    const uint64_t terrainBefore = viewer_.terrainDraws;
    rend.RenderFrame();
    EXPECT_TRUE(rend.frameSubmitted) << step.what;
    EXPECT_EQ(rend.framesPartial - partialBefore, step.partial ? 1u : 0u) << step.what;
    EXPECT_EQ(viewer_.terrainDraws - terrainBefore, step.terrainDraws) << step.what;
    if (step.partial) {
      const PixelRect px = PreviewPixelRect(rect, kWidth, kHeight);
      const PixelRect overlap = Intersect(px, {rend.lastBox[0], rend.lastBox[1], rend.lastBox[2], rend.lastBox[3]});
      EXPECT_GT(overlap.width * overlap.height, 0) << step.what << ": the box reaches into the preview";
      EXPECT_LT(rend.lastBox[2] * rend.lastBox[3], px.width * px.height / 4) << step.what;
    }
    const std::vector<uint8_t> drawn = window_.ReadAll();
    // The same frame drawn whole, the terrain drawn anew.
    viewer_.keptPicture = {};
    rend.Invalidate();
    rend.RenderFrame();
    EXPECT_EQ(viewer_.terrainDraws - terrainBefore, step.terrainDraws + 1) << step.what;
    EXPECT_EQ(drawn, window_.ReadAll()) << step.what;
  }
  // Without a key the preview cannot tell it is unchanged: every frame draws
  // its terrain, as before.
  scene.key = 0;
  rend.RenderFrame();
  const uint64_t before = viewer_.terrainDraws;
  scene.caret = 0.0f;
  rend.RenderFrame();
  EXPECT_EQ(viewer_.terrainDraws - before, 1u);
  EXPECT_EQ(rend.frameSubmitted && rend.framesPartial > 0, true);
  rend.modern->Release();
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
