// Hostile maps and archives: settings files that would make a quadratic
// walk, height ranges that cannot be drawn, huge maps held while shown, the
// preview cache's size, and what a refused archive leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lobby/mappreview/files/map_archive_extraction.h"
#include "lobby/mappreview/files/map_preparation.h"
#include "lobby/mappreview/files/map_preview_data.h"
#include "lobby/mappreview/files/smf_map.h"
#include "tests/lobby/mappreview/smf_builder.h"
#include "tests/lobby/mappreview/zip_builder.h"
#include "tests/support/cost_growth.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using ::testing::HasSubstr;

namespace {

TEST(HostileMapSettings, ReadingCostGrowsLinearly) {
  test::TempDir temp;
  const std::string smf = (temp.path() / "maps" / "m.smf").string();
  test::WriteFile(smf, test::BuildSmf({}));
  // Many lines without a comment; a key repeated without '=' until the end;
  // a key repeated before one far '=' followed by blanks.
  const std::vector<std::function<std::string(size_t)>> makers = {
      [](size_t n) { return std::string(n * 20, '\n'); },
      [](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += "voidwater voidwater\n";
        return t + "=";
      },
      [](size_t n) {
        std::string t;
        for (size_t i = 0; i < n; ++i) t += "voidWater, ";
        return t + "=" + std::string(n * 10, ' ') + "nil";
      },
  };
  for (size_t kind = 0; kind < makers.size(); ++kind) {
    auto readWith = [&](size_t n) {
      const std::string text = makers[kind](n);
      return [&, text] {
        test::WriteFile(temp.path() / "mapinfo.lua", text);
        bool water = false;
        float low = 0;
        float high = 0;
        bool range = false;
        ReadMapInfoWater(smf, water, low, high, range);
      };
    };
    EXPECT_LT(test::CostRatio(readWith(2000), readWith(20000)), test::kLinearGrowthLimit) << "kind " << kind;
  }
}

TEST(HostileMapSettings, HeightsThatCannotBeDrawnAreRefused) {
  test::TempDir temp;
  struct Row {
    float low, high;
    std::string smd;  // beside the map, overriding the range
    bool ok;
  } rows[] = {
      {-50, 250, "", true},
      {-INFINITY, 250, "", false},
      {-50, 3e38f, "", false},
      {-3e38f, 3e38f, "", false},
      {-50, 250, "[smf] { minheight = -99999999999999999999999999999999999999999; maxheight = 100; }", false},
      {-50, 250, "[smf] { minheight = -10; maxheight = 2000000; }", false},
      {-50, 250, "[smf] { minheight = -10; maxheight = 100; }", true},
  };
  int n = 0;
  for (const Row& row : rows) {
    test::SmfRecipe recipe;
    recipe.minHeight = row.low;
    recipe.maxHeight = row.high;
    const fs::path smf = temp.path() / "maps" / ("m" + std::to_string(n++) + ".smf");
    test::WriteFile(smf, test::BuildSmf(recipe));
    if (!row.smd.empty()) test::WriteFile(fs::path(smf).replace_extension(".smd"), row.smd);
    const MapPreviewData data = LoadMapPreviewData(smf.string(), false);
    EXPECT_EQ(data.error.empty(), row.ok) << row.low << " " << row.high << " " << row.smd;
    if (!row.ok) {
      EXPECT_THAT(data.error, HasSubstr("height range is not a pair of finite heights"));
    }
  }
}

TEST(HostileMapSettings, AShownMapKeepsOnlyTheMeshGridOfHeights) {
  test::TempDir temp;
  test::SmfRecipe recipe;
  recipe.width = recipe.height = 2048;
  recipe.minimap = false;
  recipe.tileFiles = {};
  const fs::path smf = temp.path() / "maps" / "big.smf";
  test::WriteFile(smf, test::BuildSmf(recipe));
  const MapPreviewData data = LoadMapPreviewData(smf.string(), false);
  ASSERT_TRUE(data.error.empty()) << data.error;
  EXPECT_LE(data.map.heights.size(), 260u * 260u);
  EXPECT_TRUE(data.map.HasHeights());
  // The kept samples are the mesh's own: the corners and a mesh vertex agree.
  SmfMap full;
  ASSERT_TRUE(full.Load(smf.string()));
  const int step = data.map.heightStep;
  for (const auto& [i, j] : std::vector<std::pair<int, int>>{{0, 0}, {2048, 2048}, {step * 3, step * 5}, {2048, 0}})
    EXPECT_FLOAT_EQ(data.map.HeightAt(i, j), full.HeightAt(i, j)) << i << "," << j;
}

class HostileArchives : public ::testing::Test {
 protected:
  HostileArchives() {
    options_.cacheRoot = (temp_.path() / "cache").string();
    options_.findSevenZip = [] { return std::string(); };
  }
  std::string Archive(const std::string& name, const std::string& bytes) {
    const fs::path path = temp_.path() / "archives" / name;
    test::WriteFile(path, bytes);
    return path.string();
  }
  std::vector<std::string> CacheFolders() {
    std::vector<std::string> names;
    if (!fs::exists(options_.cacheRoot)) return names;
    for (const auto& entry : fs::directory_iterator(options_.cacheRoot)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir temp_;
  MapArchiveOptions options_;
};

TEST_F(HostileArchives, TheCacheKeepsItsSizeByDroppingTheLeastRecentlyUsed) {
  // Three archives of about 300 KB of map each, in a cache of 700 KB.
  test::SmfRecipe recipe;
  recipe.width = recipe.height = 384;
  recipe.minimap = false;
  recipe.tileFiles = {};
  const std::string smfBytes = test::BuildSmf(recipe);
  options_.maxCacheBytes = 700000;
  std::vector<std::string> archives;
  std::vector<std::string> folders;
  for (const char* name : {"a", "b", "c"}) {
    archives.push_back(Archive(std::string(name) + ".sdz", test::BuildZip({{"maps/M.smf", smfBytes}})));
    folders.push_back(fs::path(MapArchiveCacheFolder(archives.back(), options_)).filename());
  }
  std::string smf, error;
  ASSERT_TRUE(ExtractMapArchive(archives[0], smf, error, options_)) << error;
  ASSERT_TRUE(ExtractMapArchive(archives[1], smf, error, options_)) << error;
  // Using "a" again makes "b" the least recently used.
  fs::last_write_time(fs::path(options_.cacheRoot) / folders[1],
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  ASSERT_TRUE(ExtractMapArchive(archives[0], smf, error, options_)) << error;
  ASSERT_TRUE(ExtractMapArchive(archives[2], smf, error, options_)) << error;
  std::vector<std::string> kept = {folders[0], folders[2]};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(CacheFolders(), kept);

  // A work folder a killed run left is gone at the next extraction once old.
  const fs::path leftover = fs::path(options_.cacheRoot) / (folders[1] + ".part-abcdef");
  test::WriteFile(leftover / "maps" / "half.smf", "x");
  fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::remove_all(fs::path(options_.cacheRoot) / folders[2]);
  ASSERT_TRUE(ExtractMapArchive(archives[2], smf, error, options_)) << error;
  EXPECT_FALSE(fs::exists(leftover));
}

// Only the refusal's mark stays: the next look says why at once, without
// unpacking the map again, until the archive changes.
TEST_F(HostileArchives, WhatARefusedMapUnpackedIsRemoved) {
  test::SmfRecipe recipe;
  recipe.maxHeight = 3e38f;
  const std::string archive = Archive("refused.sdz", test::BuildZip({{"maps/R.smf", test::BuildSmf(recipe)}}));
  const MapPreviewData data = PrepareMapPreview(archive, options_);
  EXPECT_THAT(data.error, HasSubstr("height range"));
  const std::string mark = fs::path(MapArchiveCacheFolder(archive, options_)).filename().string() + ".refused";
  EXPECT_THAT(CacheFolders(), ::testing::ElementsAre(mark));
  // A zip that cannot be read stands in the archive's place: it is never opened.
  const auto stamp = fs::last_write_time(archive);
  std::string broken = test::BuildZip({{"maps/R.smf", test::BuildSmf(recipe)}});
  broken.replace(broken.size() - 22, 4, "XXXX");
  test::WriteFile(archive, broken);
  fs::last_write_time(archive, stamp);
  const MapPreviewData again = PrepareMapPreview(archive, options_);
  const std::string prefix = "map viewer unavailable: ";
  EXPECT_EQ(again.error, prefix + "Map archive refused: " + data.error.substr(prefix.size()) + " (not unpacked again)");
  EXPECT_THAT(CacheFolders(), ::testing::ElementsAre(mark));
}

// An archive that arrived is checked as the preview would prepare it: the
// refusal of one whose map cannot be read, nothing for a good one, and the
// good one's preview kept for its first show.
TEST_F(HostileArchives, AnArrivedArchiveIsCheckedAsThePreviewWouldPrepareIt) {
  test::SmfRecipe recipe;
  recipe.maxHeight = 3e38f;
  const std::string refused = Archive("refused.sdz", test::BuildZip({{"maps/R.smf", test::BuildSmf(recipe)}}));
  EXPECT_THAT(CheckMapArchive(refused, options_), HasSubstr("height range"));
  EXPECT_EQ(MapArchiveRefusal(refused, options_), CheckMapArchive(refused, options_));
  const std::string good = Archive("good.sdz", test::BuildZip({{"maps/G.smf", test::BuildSmf({})}}));
  EXPECT_EQ(CheckMapArchive(good, options_), "");
  EXPECT_TRUE(PrepareMapPreview(good, options_).kept);
}

TEST_F(HostileArchives, AnExtractionStopsWhenTheProgramCloses) {
  const std::string archive = Archive("m.sdz", test::BuildZip({{"maps/M.smf", test::BuildSmf({})}}));
  options_.cancelled = [] { return true; };
  const MapPreviewData data = PrepareMapPreview(archive, options_);
  EXPECT_THAT(data.error, HasSubstr("stopped: the program is closing"));
  EXPECT_TRUE(CacheFolders().empty());
}

}  // namespace
