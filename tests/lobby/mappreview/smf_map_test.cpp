// The map file reader: real maps from the engine's own map compiler, and
// small synthetic files for the limits and the broken kinds.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lobby/mappreview/files/smf_map.h"
#include "tests/lobby/mappreview/fixture_maps.h"
#include "tests/lobby/mappreview/smf_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/write_file.h"

namespace fs = std::filesystem;
using namespace palvestrine;
using test::WriteFile;

namespace {

// What one fixture map must load as. With 64 squares per unit of size and 8 texels per square,
// size 2 gives 128 squares and a 1024 texel side.
struct RealMap {
  int size;
  int squares;
  int textureSide;
};

class RealMaps : public ::testing::TestWithParam<RealMap> {};

// The fixture documents: SIZE*512 elmos a side (64 squares of 8 per unit),
// heights from -50 at the centre to 250 in the corners, sea level 0. (Its
// water comes from the archive's mapinfo.lua: see the extraction tests.)
TEST_P(RealMaps, LoadWithHeightsMinimapTilesAndWater) {
  const RealMap real = GetParam();
  SmfMap map;
  ASSERT_TRUE(map.Load(test::FixtureMap(real.size, ".smf"))) << map.message;
  EXPECT_TRUE(map.loaded);
  EXPECT_EQ(map.width, real.squares);
  EXPECT_EQ(map.height, real.squares);
  EXPECT_EQ(map.squareSize, 8);
  EXPECT_FLOAT_EQ(map.minHeight, -50.0f);
  EXPECT_FLOAT_EQ(map.maxHeight, 250.0f);
  ASSERT_EQ(map.heights.size(), static_cast<size_t>(real.squares + 1) * (real.squares + 1));
  // Heights are stored by rows of squares + 1 points, so for 128 squares the centre is sample 64 *
  // 129 + 64 = 8320.
  const int mid = real.squares / 2;
  const uint16_t centre = map.heights[static_cast<size_t>(mid) * (real.squares + 1) + mid];
  const uint16_t corner = map.heights[0];
  // With 300 elmos spread over 65535 steps, raw 2000 is about -40.8 and raw 60000 about 224.7, so
  // the bounds leave some room around the -50 and 250 of the fixture.
  EXPECT_LT(centre, 2000);
  EXPECT_GT(corner, 60000);
  // The raw 0 lies at -50: the centre is under the sea (0 is a sixth of the way up).
  EXPECT_LT(centre * 300.0 / 65535 - 50, 0.0);
  EXPECT_EQ(map.minimap.size(), 1024u * 1024 * 4);
  EXPECT_FALSE(map.tileFiles.empty());
  // A tile covers 4 by 4 squares: 128 squares a side make 32 * 32 indices.
  EXPECT_EQ(map.tileIndices.size(), static_cast<size_t>(real.squares / 4) * (real.squares / 4));

  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(map.BuildTileTexture(pixels, w, h));
  EXPECT_EQ(w, real.textureSide);
  EXPECT_EQ(h, real.textureSide);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(w) * h * 4);
  // The compiled tiles and the minimap show the same picture: compare the
  // centre texel's colour roughly.
  const size_t t = (static_cast<size_t>(h / 2) * w + w / 2) * 4;
  // The minimap is 1024 texels a side for both map sizes, so its centre is a fixed index, while
  // the texture's centre follows w and h.
  const size_t m = (512u * 1024 + 512) * 4;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[t + c], map.minimap[m + c], 48) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RealMaps, ::testing::Values(RealMap{2, 128, 1024}, RealMap{8, 512, 4096}));

// Gives a test its own temporary folder with the maps in a maps subfolder. The level above stays
// available for files that lie outside the map's folder, such as mapinfo.lua.
class SmfFiles : public ::testing::Test {
 protected:
  // Returns the full path in the form Load takes. Several tests write the same name again to
  // replace the earlier file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = temp_.path() / "maps" / name;
    WriteFile(path, bytes);
    return path.string();
  }
  test::TempDir temp_;
};

TEST_F(SmfFiles, SmallMapGivesAllSamplesAndAnEightTexelPerSquareTexture) {
  // The name must match the recipe's default tile file, or the texture below has no tiles to draw
  // from.
  Write("tiles.smt", test::BuildSmt(1));
  const std::string smf = Write("small.smf", test::BuildSmf({}));
  SmfMap map;
  ASSERT_TRUE(map.Load(smf)) << map.message;
  EXPECT_EQ(map.heights.size(), 17u * 17u);
  // The default sample is i * 100 + j, so swapped axes would show here as 203 instead of 302.
  EXPECT_EQ(map.heights[17 * 2 + 3], 302);  // sample (3, 2)
  EXPECT_TRUE(map.message.empty());
  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  ASSERT_TRUE(map.BuildTileTexture(pixels, w, h));
  // 16 squares at 8 texels each, or four tiles of 32 texels.
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  EXPECT_EQ(pixels[0], 0);  // 0x07E0 is pure green
  EXPECT_EQ(pixels[1], 255);
  EXPECT_EQ(pixels[3], 255);
}

// Rows and columns picked while reading are the samples a whole read holds
// at those crossings, in the order asked; one out of the map refuses all.
TEST_F(SmfFiles, PickedSamplesMatchTheWholeRead) {
  test::SmfRecipe recipe;
  // Neither side is a multiple of 4 and the sides differ, so a mixed-up row length or axis shows.
  // The grid has 14 by 8 points.
  recipe.width = 13;
  recipe.height = 7;
  recipe.tileFiles = {};
  // Spreads the values over the 16-bit range so that neighbouring points differ widely: point (4,
  // 3) is 169991 modulo 65536 = 38919.
  recipe.sample = [](int i, int j) { return static_cast<uint16_t>((i * 40503u + j * 2654u + 17u) & 0xffffu); };
  const std::string smf = Write("odd.smf", test::BuildSmf(recipe));
  SmfMap full;
  ASSERT_TRUE(full.Load(smf)) << full.message;
  SmfMap map;
  // With false as second argument the load succeeds but keeps no heights; the samples are then
  // fetched by ReadHeightSamples.
  ASSERT_TRUE(map.Load(smf, false)) << map.message;
  EXPECT_TRUE(map.heights.empty());
  // The last row 7 and last column 13 equal the map's size in squares and are still valid, because
  // points outnumber squares by one.
  const std::vector<int> rows = {0, 3, 6, 7};
  const std::vector<int> columns = {0, 4, 9, 12, 13};
  std::vector<uint16_t> got;
  ASSERT_TRUE(map.ReadHeightSamples(rows, columns, got));
  std::vector<uint16_t> want;
  for (const int j : rows)
    for (const int i : columns) want.push_back(full.heights[static_cast<size_t>(j) * 14 + static_cast<size_t>(i)]);
  EXPECT_EQ(got, want);
  // Row 8 and column 14 are the first ones outside the grid. The first case also puts a valid row
  // before the bad one, and got still holds the 20 samples read above, so an empty result shows
  // that a refusal clears the output.
  for (const auto& [badRows, badColumns] : std::vector<std::pair<std::vector<int>, std::vector<int>>>{
           {{0, 8}, {0}}, {{-1}, {0}}, {{0}, {14}}, {{0}, {-1}}}) {
    EXPECT_FALSE(map.ReadHeightSamples(badRows, badColumns, got));
    EXPECT_TRUE(got.empty());
  }
}

TEST_F(SmfFiles, HeightsGivenHighFirstAreSwapped) {
  test::SmfRecipe recipe;
  // Just the two header floats are reversed; the loaded map must still have minHeight as the lower
  // one.
  recipe.minHeight = 100;
  recipe.maxHeight = 50;
  SmfMap map;
  ASSERT_TRUE(map.Load(Write("swap.smf", test::BuildSmf(recipe))));
  EXPECT_FLOAT_EQ(map.minHeight, 50);
  EXPECT_FLOAT_EQ(map.maxHeight, 100);
}

TEST_F(SmfFiles, BrokenFilesAreRefusedWithTheirReason) {
  struct Row {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const std::string good = test::BuildSmf({});
  // Patches one header field in a copy of the good file, so each such row has a single fault. The
  // offsets are those BuildSmf writes: 16 version, 24 width, 28 height, 32 square size, 52
  // heightmap start.
  auto with = [&](size_t at, int32_t v) {
    std::string s = good;
    test::PutI32(s, at, v);
    return s;
  };
  // The short file is one byte under the 84-byte header. In the last row 10 bytes remain after the
  // heightmap offset, where 17 * 17 samples need 578.
  const Row rows[] = {
      {"short", good.substr(0, 83), "Unsupported map: expected classic Spring SMF header"},
      {"magic", "spring map fil!" + good.substr(15), "Unsupported map: expected classic Spring SMF header"},
      {"version", with(16, 3), "Unsupported or invalid SMF dimensions/version"},
      {"width 0", with(24, 0), "Unsupported or invalid SMF dimensions/version"},
      {"width 16385", with(24, 16385), "Unsupported or invalid SMF dimensions/version"},
      {"negative height read unsigned", with(28, -1), "Unsupported or invalid SMF dimensions/version"},
      {"square size", with(32, 0), "Unsupported or invalid SMF dimensions/version"},
      {"heightmap offset", with(52, -4), "Missing or truncated SMF heightmap"},
      {"heightmap past end", with(52, static_cast<int32_t>(good.size()) - 10), "Missing or truncated SMF heightmap"},
  };
  for (const Row& row : rows) {
    // A new map for each row, so that no message or loaded flag is left from the row before.
    SmfMap map;
    EXPECT_FALSE(map.Load(Write("bad.smf", row.bytes))) << row.what;
    EXPECT_EQ(map.message, row.message) << row.what;
    EXPECT_FALSE(map.loaded) << row.what;
  }
  SmfMap map;
  const std::string missing = (temp_.path() / "missing.smf").string();
  EXPECT_FALSE(map.Load(missing));
  EXPECT_EQ(map.message, "Unable to open SMF map: '" + missing + "' does not exist");
  // A map past the reader's limit says so (a sparse file: no disk is used).
  const std::string huge = Write("huge.smf", test::BuildSmf({}));
  // The header and contents stay valid and the file is one byte over the limit, so size is the
  // sole reason to refuse it.
  fs::resize_file(huge, SmfMap::kMaxSmfBytes + 1);
  EXPECT_FALSE(map.Load(huge));
  EXPECT_EQ(map.message,
            "Unable to open SMF map: '" + huge + "' is larger than " + std::to_string(SmfMap::kMaxSmfBytes) + " bytes");
}

// The tile files named by a map whose tiles are composed, and by no larger
// one: its tiles would never be read.
TEST_F(SmfFiles, TileFileNamesAreReadOnlyForMapsTheTilesCompose) {
  test::SmfRecipe recipe;
  recipe.tileFiles = {{"a.smt", 1}, {"maps/b.smt", 2}};
  const std::string good = test::BuildSmf(recipe);
  const struct {
    int width, height;
    bool named;
  } rows[] = {{16, 16, true},
              {SmfMap::kMaxTileSquares, 16, true},
              {16, SmfMap::kMaxTileSquares, true},
              {SmfMap::kMaxTileSquares + 1, 16, false},
              {16, SmfMap::kMaxTileSquares + 1, false},
              {0, 16, false}};
  for (const auto& row : rows) {
    // Only the header's size changes; samples and tile indices stay those of a 16 by 16 map. The
    // names must therefore be found through the table's offset and not by working out section
    // sizes from width and height.
    std::string bytes = good;
    test::PutI32(bytes, 24, row.width);
    test::PutI32(bytes, 28, row.height);
    const std::vector<std::string> names = ReadSmfTileFileNames(Write("sized.smf", bytes));
    if (row.named) {
      // Names come back as the map spells them, folder part included. Reducing them to the last
      // part belongs to the search for the tile files.
      EXPECT_THAT(names, ::testing::ElementsAre("a.smt", "maps/b.smt")) << row.width << "x" << row.height;
    } else {
      EXPECT_THAT(names, ::testing::IsEmpty()) << row.width << "x" << row.height;
    }
  }
}

TEST_F(SmfFiles, ABadMinimapOrTileTableIsANoteNotAFailure) {
  std::string s = test::BuildSmf({});
  // The header now points 100 bytes before the end, while a 1024 by 1024 DXT1 picture takes 256 *
  // 256 * 8 = 524288 bytes.
  test::PutI32(s, 64, static_cast<int32_t>(s.size()) - 100);  // minimap cut short
  SmfMap map;
  ASSERT_TRUE(map.Load(Write("notes.smf", s)));
  EXPECT_TRUE(map.minimap.empty());
  EXPECT_EQ(map.message, "SMF minimap is missing or not classic DXT1; terrain will use a fallback colour");

  std::string table = test::BuildSmf({});
  int32_t tiles = 0;
  // Header field 60 holds where the tile table starts, and the table's first number is its count
  // of files. Raising that count to 1025 makes the reader refuse the table but keep the map.
  std::memcpy(&tiles, &table[60], 4);
  test::PutI32(table, static_cast<size_t>(tiles), 1025);
  // The same object is loaded again, and the exact message below shows that the minimap note from
  // the first load is gone.
  ASSERT_TRUE(map.Load(Write("table.smf", table)));
  EXPECT_EQ(map.message, "Unsupported SMF tile-file table");
  EXPECT_TRUE(map.tileFiles.empty());
}

// A tile-file name comes from the map file: only its last part is used, and
// only in the map's own folder.
TEST_F(SmfFiles, TileFileNamesStayInTheMapFolder) {
  test::SmfRecipe recipe;
  recipe.tileFiles = {{"../outside.smt", 1}};
  // A valid tile file lies exactly where the raw name would lead from maps/, so the failure below
  // comes from not following the name rather than from a missing file.
  WriteFile(temp_.path() / "outside.smt", test::BuildSmt(1));
  SmfMap map;
  ASSERT_TRUE(map.Load(Write("escape.smf", test::BuildSmf(recipe))));
  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  EXPECT_FALSE(map.BuildTileTexture(pixels, w, h));
  EXPECT_TRUE(pixels.empty());
  // The same bare name inside the map's folder is found (any case).
  Write("OUTSIDE.SMT", test::BuildSmt(1));
  // There is no second Load: tile files are looked up when the texture is built, so one added
  // later is still found.
  EXPECT_TRUE(map.BuildTileTexture(pixels, w, h));
}

TEST_F(SmfFiles, TileFilesMustBeRegularAndWhole) {
  test::SmfRecipe recipe;
  recipe.tileFiles = {{"fifo.smt", 1}};
  SmfMap map;
  ASSERT_TRUE(map.Load(Write("fifo.smf", test::BuildSmf(recipe))));
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A reader
  // that opened it like a plain file would hang the test.
  ASSERT_EQ(::mkfifo((temp_.path() / "maps" / "fifo.smt").c_str(), 0600), 0);
  std::vector<uint8_t> pixels;
  int w = 0;
  int h = 0;
  EXPECT_FALSE(map.BuildTileTexture(pixels, w, h));  // and does not block

  // The map claims four tiles and the file holds three, so the texture is refused even though
  // every index is 0 and tile 0 is there.
  recipe.tileFiles = {{"short.smt", 4}};
  Write("short.smt", test::BuildSmt(3));
  ASSERT_TRUE(map.Load(Write("short.smf", test::BuildSmf(recipe))));
  EXPECT_FALSE(map.BuildTileTexture(pixels, w, h));
  recipe.tileFiles = {{"v2.smt", 1}};
  // The contents are otherwise good; version 2 alone makes the tile file unusable.
  Write("v2.smt", test::BuildSmt(1, 0x07E0, 2));
  ASSERT_TRUE(map.Load(Write("v2.smf", test::BuildSmf(recipe))));
  EXPECT_FALSE(map.BuildTileTexture(pixels, w, h));
}

TEST_F(SmfFiles, TextureSizeFollowsTheReductionRule) {
  Write("tiles.smt", test::BuildSmt(1));
  struct Row {
    int width, height, textureW, textureH;
  };
  // At 8 texels per square 1024 by 512 squares would need 8192 by 4096, so the texture is halved
  // to 4 per square. A width of 2049 gets no texture at all, however small the height.
  for (const Row row : {Row{1024, 512, 4096, 2048}, Row{2049, 8, 0, 0}}) {
    test::SmfRecipe recipe;
    recipe.width = row.width;
    recipe.height = row.height;
    // The minimap and the heights play no part in the texture size. All tile indices are 0, so the
    // one tile written above serves both maps.
    recipe.minimap = false;
    recipe.sample = [](int, int) { return uint16_t{0}; };
    SmfMap map;
    ASSERT_TRUE(map.Load(Write("big.smf", test::BuildSmf(recipe))));
    std::vector<uint8_t> pixels;
    // Starts at -1 so that the refused map shows the call itself sets both sizes to 0.
    int w = -1;
    int h = -1;
    EXPECT_EQ(map.BuildTileTexture(pixels, w, h), row.textureW > 0) << row.width;
    EXPECT_EQ(w, row.textureW);
    EXPECT_EQ(h, row.textureH);
  }
}

TEST(Dxt1, EveryBlockHasFourOpaqueColoursWhateverTheirOrder) {
  // Colour 0 (blue, 0x001F) below colour 1 (red, 0xF800); indices 0,1,2,3 in
  // the first row.
  const std::string block = test::Dxt1Block(0x001F, 0xF800, 0b11100100);
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(DecodeDxt1(reinterpret_cast<const uint8_t*>(block.data()), block.size(), 0, 4, 4, rgba));
  // Indices are read from the lowest bits up, so the row is 0, 1, 2, 3. Index 2 is two thirds
  // colour 0 and one third colour 1, giving (85, 0, 170), and index 3 the reverse. Standard DXT1
  // switches to three colours and a transparent one when colour 0 is not the greater; this decoder
  // must not.
  const uint8_t expected[4][4] = {{0, 0, 255, 255}, {255, 0, 0, 255}, {85, 0, 170, 255}, {170, 0, 85, 255}};
  for (int x = 0; x < 4; ++x) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(rgba[x * 4 + c], expected[x][c]) << x << "," << c;
  }
}

TEST(Dxt1, PartialLastBlocksAndShortInput) {
  std::string image;
  for (int i = 0; i < 256 * 256; ++i) image += test::Dxt1Block(0xFFFF, 0xFFFF, 0);
  std::vector<uint8_t> rgba;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
  // 1023 texels still take 256 blocks a side; the last column and row of blocks are cut to three
  // texels.
  ASSERT_TRUE(DecodeDxt1(bytes, image.size(), 0, 1023, 1023, rgba));
  EXPECT_EQ(rgba.size(), 1023u * 1023 * 4);
  EXPECT_EQ(rgba.back(), 255);
  // A marker of three bytes: refused input must leave the output as it was, unlike
  // ReadHeightSamples, which empties it.
  rgba.assign(3, 7);
  EXPECT_FALSE(DecodeDxt1(bytes, image.size() - 1, 0, 1024, 1024, rgba));
  // The offset lies past the end, where an unsigned size minus offset would wrap to a huge number
  // and seem to leave enough data.
  EXPECT_FALSE(DecodeDxt1(bytes, image.size(), image.size() + 1, 4, 4, rgba));
  EXPECT_EQ(rgba.size(), 3u);
}

TEST(MapSettings, FlagsAreTheValueRightAfterTheEqualsSign) {
  struct Row {
    const char* text;
    const char* key;
    bool expected;
  };
  // Key and value match in any case. A true that belongs to the next setting does not count, nor
  // does a longer word such as trueish. When the first mention is not true, a later one of the
  // same key can still be.
  const Row rows[] = {
      {"voidWater=false, water=true", "voidWater", false},
      {"voidWater = true,", "voidWater", true},
      {"VOIDWATER=TRUE", "voidwater", true},
      {"hasWaterPlane = true, -- false", "hasWaterPlane", true},
      {"voidWater = 1, voidWater = true", "voidWater", true},
      {"voidWater = nil", "voidWater", false},
      {"voidWater", "voidWater", false},
      {"voidWater = trueish", "voidWater", false},
  };
  for (const Row& row : rows) EXPECT_EQ(FindBoolAfterKey(row.text, row.key), row.expected) << row.text;
}

TEST(MapSettings, NumbersAfterTheKey) {
  float v = 0;
  EXPECT_TRUE(FindNumberAfterKey("MinHeight = -50;", "minheight", v));
  EXPECT_FLOAT_EQ(v, -50);
  // Reading stops at the second dot and keeps 12.5. The refused texts below have no digits after
  // the equals sign, or no equals sign.
  EXPECT_TRUE(FindNumberAfterKey("maxheight=12.5.3", "maxheight", v));
  EXPECT_FLOAT_EQ(v, 12.5f);
  EXPECT_FALSE(FindNumberAfterKey("maxheight=-", "maxheight", v));
  EXPECT_FALSE(FindNumberAfterKey("maxheight=abc", "maxheight", v));
  EXPECT_FALSE(FindNumberAfterKey("maxheight 5", "maxheight", v));
}

// Loads one map with different settings files beside it. mapinfo.lua goes in the folder above
// maps/, the .smd next to the map under the same base name, and an empty string means that file is
// absent.
class WaterSettings : public SmfFiles {
 protected:
  // A map at maps/w.smf whose heights run from -50 to 250.
  SmfMap LoadWith(const std::string& mapinfo, const std::string& smd) {
    const std::string smf = Write("w.smf", test::BuildSmf({}));
    // A test calls this several times in one folder, so files of the previous call must go first
    // or they would decide the result. Removing a file that does not exist is no error.
    fs::remove(temp_.path() / "mapinfo.lua");
    fs::remove(temp_.path() / "maps" / "w.smd");
    if (!mapinfo.empty()) WriteFile(temp_.path() / "mapinfo.lua", mapinfo);
    if (!smd.empty()) Write("w.smd", smd);
    SmfMap map;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns the map.
    EXPECT_TRUE(map.Load(smf));
    return map;
  }
};

TEST_F(WaterSettings, MapInfoDecidesBySeaLevelAndVoidWater) {
  EXPECT_FALSE(LoadWith("", "").water);  // no settings file: no water
  // The map reaches below sea level, so a mapinfo.lua that says nothing about water is enough to
  // give it. voidWater = true takes it away, even against hasWaterPlane.
  EXPECT_TRUE(LoadWith("local m = { name = 'w' }", "").water);
  EXPECT_TRUE(LoadWith("voidWater = false, -- true\n", "").water);
  EXPECT_FALSE(LoadWith("voidWater = true,\nwater = { hasWaterPlane = true }", "").water);
  EXPECT_TRUE(LoadWith("voidWater=false, water=true", "").water);
}

TEST_F(WaterSettings, SmdGivesWaterSectionAndHeightRange) {
  // The range in the .smd replaces the header's -50 to 250, and the reported heights show it.
  SmfMap map = LoadWith("", "[MAP]\n{\n[WATER]\n{\n}\nMinHeight=-80;\nMaxHeight=200;\n}\n");
  EXPECT_TRUE(map.water);
  EXPECT_FLOAT_EQ(map.minHeight, -80);
  EXPECT_FLOAT_EQ(map.maxHeight, 200);
  // The two heights are found in either order. This range starts at 10 and has no [WATER] section;
  // the last case below has the section but a minimum of exactly 0, which does not count as below
  // the sea.
  map = LoadWith("", "MaxHeight=300;\nMinHeight=10;\n");
  EXPECT_FALSE(map.water);
  EXPECT_FLOAT_EQ(map.minHeight, 10);
  EXPECT_FLOAT_EQ(map.maxHeight, 300);
  // Above sea level there is no water, whatever the file says.
  EXPECT_FALSE(LoadWith("", "[WATER]\nMinHeight=0;\nMaxHeight=100;\n").water);
}

}  // namespace
