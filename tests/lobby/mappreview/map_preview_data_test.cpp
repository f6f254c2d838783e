// Mesh and texture preparation, and the camera's framing and limits: plain
// numbers, no OpenGL.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/mappreview/files/map_preview_data.h"
#include "lobby/mappreview/files/map_preview_kept.h"
#include "lobby/mappreview/files/smf_map.h"
#include "lobby/mappreview/map_preview.h"
#include "lobby/mappreview/map_preview_camera.h"
#include "lobby/mappreview/map_viewer.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/lobby/mappreview/smf_builder.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

using namespace palvestrine;

namespace {

size_t VertexCount(const MapPreviewData& data) { return data.vertices.size() / 8; }

TEST(MapPreviewData, SmallMapsUseEverySample) {
  test::TempDir temp;
  test::WriteFile(temp.path() / "tiles.smt", test::BuildSmt(1));
  test::WriteFile(temp.path() / "m.smf", test::BuildSmf({}));
  const MapPreviewData data = LoadMapPreviewData((temp.path() / "m.smf").string(), true);
  ASSERT_TRUE(data.error.empty()) << data.error;
  EXPECT_EQ(VertexCount(data), 17u * 17u);
  EXPECT_EQ(data.indices.size(), 512u * 3);
  EXPECT_TRUE(data.textureReady);
  EXPECT_EQ(data.textureWidth, 128);
  // First vertex: the map's top-left corner, raw height 0 at -50.
  EXPECT_FLOAT_EQ(data.vertices[0], -64.0f);
  EXPECT_FLOAT_EQ(data.vertices[1], -50.0f);
  EXPECT_FLOAT_EQ(data.vertices[2], -64.0f);
  // Normals have unit length.
  for (size_t v = 0; v < VertexCount(data); v += 37) {
    const float* n = &data.vertices[v * 8 + 3];
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-5f);
  }
  // The last vertex sits on the far corner with texture coordinates (1, 1).
  const float* last = &data.vertices[data.vertices.size() - 8];
  EXPECT_FLOAT_EQ(last[0], 64.0f);
  EXPECT_FLOAT_EQ(last[2], 64.0f);
  EXPECT_FLOAT_EQ(last[6], 1.0f);
  EXPECT_FLOAT_EQ(last[7], 1.0f);
}

struct MeshCase {
  int size;
  size_t side;  // vertices along a side
  int textureSide;
};

class RealMapMesh : public ::testing::TestWithParam<MeshCase> {};

// 129 samples a side take step 1; 513 take step 2 and 257 cells.
TEST_P(RealMapMesh, StepRuleBoundsTheMesh) {
  const MeshCase c = GetParam();
  const MapPreviewData data = LoadMapPreviewData(test::FixtureMap(c.size, ".smf"), true);
  ASSERT_TRUE(data.error.empty()) << data.error;
  EXPECT_EQ(VertexCount(data), c.side * c.side);
  EXPECT_EQ(data.indices.size(), (c.side - 1) * (c.side - 1) * 6);
  EXPECT_TRUE(data.textureReady);
  EXPECT_EQ(data.textureWidth, c.textureSide);
  EXPECT_EQ(data.texturePixels.size(), static_cast<size_t>(c.textureSide) * c.textureSide * 4);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealMapMesh, ::testing::Values(MeshCase{2, 129, 1024}, MeshCase{8, 257, 4096}));

// What the preview must hold, worked out from the map with every sample
// read: each vertex's height and normal from the samples at its corner and
// one step away (clamped to the map), the kept grid, and the texture.
void ExpectSameAsFullMap(const std::string& smf) {
  SmfMap full;
  ASSERT_TRUE(full.Load(smf)) << full.message;
  ASSERT_EQ(full.heightStep, 1);
  const MapPreviewData data = LoadMapPreviewData(smf, true);
  ASSERT_TRUE(data.error.empty()) << data.error;
  const int w = full.width, h = full.height, s = data.map.heightStep;
  const int cx = (w + s - 1) / s, cz = (h + s - 1) / s;
  ASSERT_EQ(VertexCount(data), static_cast<size_t>(cx + 1) * (cz + 1));
  ASSERT_EQ(data.map.heights.size(), static_cast<size_t>(cx + 1) * (cz + 1));
  const float sq = static_cast<float>(full.squareSize);
  size_t wrong = 0;
  for (int r = 0; r <= cz; ++r) {
    for (int c = 0; c <= cx; ++c) {
      const int i = std::min(c * s, w), j = std::min(r * s, h);
      const float* v = &data.vertices[(static_cast<size_t>(r) * (cx + 1) + c) * 8];
      const float dx = full.HeightAt(std::min(i + s, w), j) - full.HeightAt(std::max(i - s, 0), j);
      const float dz = full.HeightAt(i, std::min(j + s, h)) - full.HeightAt(i, std::max(j - s, 0));
      const float ny = 2.0f * static_cast<float>(s) * sq;
      const float length = std::sqrt(dx * dx + ny * ny + dz * dz);
      if (v[1] != full.HeightAt(i, j) || v[3] != -dx / length || v[4] != ny / length || v[5] != -dz / length) ++wrong;
      // Each kept sample is the one at its grid corner.
      if (data.map.heights[static_cast<size_t>(r) * (cx + 1) + c] != full.heights[static_cast<size_t>(j) * (w + 1) + i])
        ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
  std::vector<uint8_t> pixels;
  int tw = 0, th = 0;
  if (full.BuildTileTexture(pixels, tw, th)) {
    EXPECT_EQ(data.textureWidth, tw);
    EXPECT_EQ(data.textureHeight, th);
    EXPECT_TRUE(data.texturePixels == pixels);
  } else {
    EXPECT_TRUE(data.texturePixels == full.minimap);
  }
  EXPECT_EQ(data.map.tileIndices, full.tileIndices);
  EXPECT_EQ(data.map.minHeight, full.minHeight);
  EXPECT_EQ(data.map.maxHeight, full.maxHeight);
}

// Reading only the mesh's rows and columns gives what reading every sample
// gave: on a real map, and on maps whose sides are no multiple of the step
// (the last row's and column's normals reach back a full step, between grid
// lines).
TEST(MapPreviewData, ReadingOnlyTheMeshRowsChangesNothing) {
  ExpectSameAsFullMap(test::FixtureMap(8, ".smf"));
  test::TempDir temp;
  struct Side {
    int width, height;
  };
  for (const Side side : {Side{1029, 1027}, Side{700, 1300}, Side{300, 20}}) {
    SCOPED_TRACE(std::to_string(side.width) + "x" + std::to_string(side.height));
    test::SmfRecipe recipe;
    recipe.width = side.width;
    recipe.height = side.height;
    recipe.tileFiles = {};
    recipe.sample = [](int i, int j) {
      return static_cast<uint16_t>((i * 7919u + j * 104729u + (i * j) % 977u) & 0xffffu);
    };
    const std::string smf = (temp.path() / ("m" + std::to_string(side.width) + ".smf")).string();
    test::WriteFile(smf, test::BuildSmf(recipe));
    ExpectSameAsFullMap(smf);
  }
}

void ExpectSamePreview(const MapPreviewData& got, const MapPreviewData& want) {
  EXPECT_TRUE(got.vertices == want.vertices);
  EXPECT_TRUE(got.indices == want.indices);
  EXPECT_TRUE(got.texturePixels == want.texturePixels);
  EXPECT_EQ(got.textureWidth, want.textureWidth);
  EXPECT_EQ(got.textureHeight, want.textureHeight);
  EXPECT_EQ(got.textureReady, want.textureReady);
  EXPECT_EQ(got.map.heights, want.map.heights);
  EXPECT_EQ(got.map.heightStep, want.map.heightStep);
  EXPECT_EQ(got.map.width, want.map.width);
  EXPECT_EQ(got.map.minHeight, want.map.minHeight);
  EXPECT_EQ(got.map.maxHeight, want.map.maxHeight);
  EXPECT_EQ(got.map.water, want.map.water);
  EXPECT_EQ(got.map.path, want.map.path);
  EXPECT_EQ(got.map.tileIndices, want.map.tileIndices);
  ASSERT_EQ(got.map.tileFiles.size(), want.map.tileFiles.size());
  for (size_t i = 0; i < got.map.tileFiles.size(); ++i)
    EXPECT_EQ(got.map.tileFiles[i].name, want.map.tileFiles[i].name);
}

class KeptPreviews : public ::testing::Test {
 protected:
  KeptPreviews() {
    options_.cacheRoot = (temp_.path() / "cache").string();
    options_.findSevenZip = [] { return std::string(); };
    archive_ = (temp_.path() / "Map2.sdz").string();
    std::filesystem::copy_file(test::FixtureMap(2, ".sdz"), archive_);
  }
  MapPreviewData Prepare() { return PrepareMapPreview(archive_, options_); }
  std::string KeptFile() { return KeptMapPreviewPath(MapArchiveCacheFolder(archive_, options_)); }
  test::TempDir temp_;
  MapArchiveOptions options_;
  std::string archive_;
};

TEST_F(KeptPreviews, ASecondPreparationReadsWhatTheFirstKept) {
  const MapPreviewData first = Prepare();
  ASSERT_TRUE(first.error.empty()) << first.error;
  EXPECT_FALSE(first.kept);
  EXPECT_EQ(first.keptNote, "");
  ASSERT_TRUE(std::filesystem::is_regular_file(KeptFile()));
  const MapPreviewData second = Prepare();
  ASSERT_TRUE(second.error.empty()) << second.error;
  EXPECT_TRUE(second.kept);
  ExpectSamePreview(second, first);
}

// A new modification time or size is a new archive version: prepared again
// (and kept again) from what it now holds.
TEST_F(KeptPreviews, AChangedArchiveIsPreparedAgain) {
  const MapPreviewData first = Prepare();
  ASSERT_TRUE(first.error.empty()) << first.error;
  std::filesystem::last_write_time(archive_, std::filesystem::last_write_time(archive_) + std::chrono::seconds(5));
  const MapPreviewData touched = Prepare();
  ASSERT_TRUE(touched.error.empty()) << touched.error;
  EXPECT_FALSE(touched.kept);
  EXPECT_TRUE(Prepare().kept);
  // Another map under the same name: another size.
  std::filesystem::copy_file(test::FixtureMap(4, ".sdz"), archive_, std::filesystem::copy_options::overwrite_existing);
  const MapPreviewData other = Prepare();
  ASSERT_TRUE(other.error.empty()) << other.error;
  EXPECT_FALSE(other.kept);
  EXPECT_EQ(other.map.width, 256);
  EXPECT_EQ(first.map.width, 128);
}

// A kept file that is damaged, cut short, of another archive version or of
// another program version is not used: the map is prepared again, the log
// says why, and a good copy replaces it.
TEST_F(KeptPreviews, ABadKeptFileIsPreparedAgainAndReplaced) {
  const MapPreviewData first = Prepare();
  ASSERT_TRUE(first.error.empty()) << first.error;
  const std::string good = test::ReadFile(KeptFile());
  ASSERT_FALSE(good.empty());
  struct Damage {
    const char* what;
    std::function<std::string(std::string)> make;
  };
  const std::vector<Damage> damages = {
      {"a flipped texel",
       [](std::string s) {
         s[s.size() / 2] ^= 0x40;
         return s;
       }},
      {"cut short", [](std::string s) { return s.substr(0, s.size() - 100); }},
      {"a byte more", [](std::string s) { return s + "x"; }},
      {"another layout",
       [](std::string s) {
         s[10] ^= 1;
         return s;
       }},
      {"empty", [](std::string) { return std::string(); }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    test::WriteFile(KeptFile(), damage.make(good));
    const MapPreviewData again = Prepare();
    ASSERT_TRUE(again.error.empty()) << again.error;
    EXPECT_FALSE(again.kept);
    EXPECT_THAT(again.keptNote, ::testing::HasSubstr("not used ("));
    ExpectSamePreview(again, first);
    const MapPreviewData read = Prepare();
    EXPECT_TRUE(read.kept);
    ExpectSamePreview(read, first);
  }
}

// The unpacked copy in the cache damaged (its map cut short, a byte flipped
// in its header, the kept preview gone): the cache's damage is never the
// archive's. The copy is made again from the archive, the preview is the
// archive's, and the archive is not refused.
TEST_F(KeptPreviews, ADamagedUnpackedCopyIsMadeAgainAndTheArchiveNotRefused) {
  const MapPreviewData first = Prepare();
  ASSERT_TRUE(first.error.empty()) << first.error;
  const std::string smf = FindSmfInDirectory(MapArchiveCacheFolder(archive_, options_));
  ASSERT_FALSE(smf.empty());
  const std::string good = test::ReadFile(smf);
  const struct {
    const char* what;
    std::string bytes;
  } damages[] = {
      {"cut short", good.substr(0, good.size() / 2)},
      {"a bad header", std::string("XXXXXXXX") + good.substr(8)},
      {"empty", ""},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    test::WriteFile(FindSmfInDirectory(MapArchiveCacheFolder(archive_, options_)), damage.bytes);
    std::filesystem::remove(KeptFile());
    const MapPreviewData again = Prepare();
    ASSERT_TRUE(again.error.empty()) << again.error;
    EXPECT_THAT(again.keptNote, ::testing::HasSubstr("could not be read ("));
    EXPECT_THAT(again.keptNote, ::testing::HasSubstr("); unpacked again from the archive"));
    ExpectSamePreview(again, first);
    EXPECT_EQ(MapArchiveRefusal(archive_, options_), "");
    EXPECT_EQ(CheckMapArchive(archive_, options_), "");
    EXPECT_TRUE(Prepare().kept);
  }
}

// The kept copy names the archive version it came from: one found in the
// folder of another version is not taken for it.
TEST_F(KeptPreviews, AKeptFileOfAnotherVersionIsNotUsed) {
  ASSERT_TRUE(Prepare().error.empty());
  MapPreviewData data;
  std::string why;
  EXPECT_TRUE(ReadKeptMapPreview(KeptFile(), MapArchiveVersionKey(archive_), data, why)) << why;
  EXPECT_FALSE(ReadKeptMapPreview(KeptFile(), MapArchiveVersionKey(archive_) + "0", data, why));
  EXPECT_EQ(why, "made from another archive version");
  EXPECT_TRUE(data.vertices.empty());
  EXPECT_FALSE(ReadKeptMapPreview((temp_.path() / "none.kept").string(), "k", data, why));
  EXPECT_EQ(why, "");
}

TEST(MapPreviewData, ErrorsComeFromTheMap) {
  EXPECT_EQ(LoadMapPreviewData("/nonexistent/x.smf", true).error,
            "Unable to open SMF map: '/nonexistent/x.smf' does not exist");
}

TEST(MapPreviewData, MinimapStandsInForMissingTiles) {
  test::TempDir temp;
  test::WriteFile(temp.path() / "m.smf", test::BuildSmf({}));  // tiles.smt missing
  const MapPreviewData data = LoadMapPreviewData((temp.path() / "m.smf").string(), true);
  EXPECT_TRUE(data.textureReady);
  EXPECT_EQ(data.textureWidth, 1024);
  EXPECT_EQ(data.texturePixels[0], 255);  // the minimap is red
  test::SmfRecipe recipe;
  recipe.minimap = false;
  test::WriteFile(temp.path() / "bare.smf", test::BuildSmf(recipe));
  EXPECT_FALSE(LoadMapPreviewData((temp.path() / "bare.smf").string(), true).textureReady);
}

TEST(MapCamera, FitFramesTheMapsBoundingBox) {
  MapViewer viewer;
  viewer.map.loaded = true;
  viewer.map.width = 64;
  viewer.map.height = 64;
  viewer.map.minHeight = 0;
  viewer.map.maxHeight = 400;
  viewer.indexCount = 6;
  MapPreviewCamera camera;
  camera.yaw = 100;
  FitMapCamera(camera, viewer);
  const double r = 0.5 * std::sqrt(400.0 * 400 + 512.0 * 512 * 2);
  EXPECT_DOUBLE_EQ(camera.targetY, 200);
  EXPECT_DOUBLE_EQ(camera.distance, 1.55 * r);
  EXPECT_DOUBLE_EQ(camera.minDistance, std::max(0.04 * r, 8.0));
  EXPECT_DOUBLE_EQ(camera.maxDistance, 6 * camera.distance);  // above 8r
  EXPECT_DOUBLE_EQ(camera.wheelStep, 0.08 * r);
  EXPECT_DOUBLE_EQ(camera.yaw, 35);
  EXPECT_DOUBLE_EQ(camera.pitch, 52);
  viewer.indexCount = 0;  // nothing loaded: nothing changes
  camera.yaw = 7;
  FitMapCamera(camera, viewer);
  EXPECT_DOUBLE_EQ(camera.yaw, 7);
  viewer.map.Clear();
}

TEST(MapCamera, ZoomAndPitchStopAtTheirLimits) {
  MapPreviewCamera camera;
  ZoomMapCamera(camera, 1000);
  EXPECT_DOUBLE_EQ(camera.distance, camera.minDistance);
  ZoomMapCamera(camera, -1000);
  EXPECT_DOUBLE_EQ(camera.distance, camera.maxDistance);
  ZoomMapCamera(camera, 1);
  EXPECT_DOUBLE_EQ(camera.distance, camera.maxDistance - camera.wheelStep);
  OrbitMapCamera(camera, 0, -10000, true);
  EXPECT_DOUBLE_EQ(camera.pitch, 80);
  OrbitMapCamera(camera, 0, 10000, true);
  EXPECT_DOUBLE_EQ(camera.pitch, -80);
}

TEST(MapCamera, OrbitTurnsWithTheHandAndPanMovesTheTarget) {
  MapPreviewCamera camera;
  OrbitMapCamera(camera, 10, 0, true);
  EXPECT_NEAR(camera.yaw, 35 + 2.8, 1e-9);
  OrbitMapCamera(camera, 10, 0, false);
  EXPECT_NEAR(camera.yaw, 35, 1e-9);

  camera.yaw = 0;
  camera.distance = 1000;
  // A 500-pixel-high rectangle: one pixel is 2*tan(20 deg)*1000/500 units.
  PanMapCamera(camera, 10, 0, {-1, 0.5, 1, -0.5}, 1000);
  const double s = 2 * std::tan(20 * 3.14159265358979323846 / 180) * 1000 / 500;
  EXPECT_NEAR(camera.targetX, -10 * s, 1e-9);
  EXPECT_NEAR(camera.targetZ, 0, 1e-9);
  EXPECT_DOUBLE_EQ(camera.targetY, 0);
  PanMapCamera(camera, 0, 10, {-1, 0.5, 1, -0.5}, 1000);
  EXPECT_NEAR(camera.targetZ, 10 * s, 1e-9);
}

TEST(MapCamera, PixelRectangleCoversTheNormalisedOne) {
  const PixelRect px = PreviewPixelRect({-0.5, 0.5, 0.5, -0.5}, 200, 100);
  EXPECT_EQ(px.left, 50);
  EXPECT_EQ(px.bottom, 25);
  EXPECT_EQ(px.width, 100);
  EXPECT_EQ(px.height, 50);
  const PixelRect clamped = PreviewPixelRect({-3, 3, -2, 2}, 200, 100);
  EXPECT_EQ(clamped.left, 0);
  EXPECT_EQ(clamped.width, 1);
  EXPECT_EQ(clamped.height, 1);
}

}  // namespace
