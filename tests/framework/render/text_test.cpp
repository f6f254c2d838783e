// The font atlas and the text calls, drawn in a real window and read back.
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "platform/system_font.h"
#include "tests/support/headless_core.h"
#include "tests/support/log_lines.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The lit pixels of the back buffer (red above a threshold), GL coordinates.
struct Extent {
  // The bounds start inverted, so the first lit pixel replaces all four through min and max. An
  // extent with no ink keeps right at -1, which passes any upper bound on right, so check Empty()
  // before trusting the edges.
  int left = 1 << 30, right = -1, bottom = 1 << 30, top = -1, count = 0;
  bool Empty() const { return count == 0; }
};

// Each test gets its own window, renderer and font. A test draws into the back buffer, reads it
// through Lit(), and calls Clear() before the next measurement, because ink from earlier draws
// would otherwise widen the extent.
class TextTest : public ::testing::Test {
 protected:
  // The order matters: the font variable and the window size are set before anything is
  // initialised, and the services are attached once both the SDL and the renderer objects exist
  // but before the renderer's Init().
  void SetUp() override {
    env_.Set("OSTREL_FONT_FILE", fontSetting_.empty() ? platform::SystemFontFile() : fontSetting_);
    headless_ = std::make_unique<test::HeadlessCore>(dir_.path());
    Paths::SetWindowSize(800, 600);
    core().sdl = MakeOwned<CoreSDL>();
    ASSERT_TRUE(core().sdl->Init());
    core().rend = MakeOwned<Rend>();
    headless_->AttachServices();
    ASSERT_TRUE(core().rend->Init());
    ASSERT_NE(core().rend->Font, nullptr);
    Clear();
  }
  // gtest runs this even after a failed ASSERT in SetUp, when the renderer may not exist yet,
  // hence the null checks. The renderer goes before SDL because its GL objects need the context
  // that SDL owns.
  void TearDown() override {
    if (core().rend) core().rend->Destroy();
    if (core().sdl) core().sdl->Destroy();
    headless_.reset();
  }
  Core& core() { return headless_->core(); }
  TTF& font() { return *core().rend->Font; }
  // Width and height must match the SetWindowSize call in SetUp. The pixel numbers in the tests
  // follow from them: x = -0.5 lands at (-0.5 + 1) / 2 * 800 = 200, and y = 0 at 300.
  int Width() const { return 800; }
  int Height() const { return 600; }
  void Clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  Extent Lit() {
    std::vector<unsigned char> pixels(static_cast<size_t>(Width()) * Height() * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, which the index arithmetic below relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width(), Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Extent e;
    for (int y = 0; y < Height(); ++y)
      for (int x = 0; x < Width(); ++x) {
        const unsigned char* p = &pixels[(static_cast<size_t>(y) * Width() + x) * 4];
        // Faint antialiased edges fall under the threshold, so the measured ink can be slightly
        // narrower than the glyph.
        if (p[0] < 100) continue;
        EXPECT_LT(p[1], 40) << "red text stays red";
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.bottom = std::min(e.bottom, y);
        e.top = std::max(e.top, y);
        ++e.count;
      }
    return e;
  }

  // Empty means the system font. A derived fixture must fill it before calling TextTest::SetUp,
  // which copies it into the environment.
  std::string fontSetting_;
  test::TempDir dir_;
  test::ScopedEnv env_;
  std::unique_ptr<test::HeadlessCore> headless_;
  const GLColor red_{1.0f, 0.0f, 0.0f, 1.0f};
};

class FallbackFontTest : public TextTest {
 protected:
  // Places a usable font under assets and points the setting at a file that does not exist. Both
  // must happen before the base SetUp, which loads the font.
  void SetUp() override {
    fs::create_directories(dir_.path() / "assets");
    fs::copy_file(platform::SystemFontFile(), dir_.path() / "assets" / "JetBrainsMono-Medium.ttf");
    fontSetting_ = (dir_.path() / "missing.ttf").string();
    TextTest::SetUp();
  }
};

}  // namespace

// Sizes are held to 8..256 and odd ones go up to the next even number: 9 becomes 10 and 255
// becomes 256, while -3 is raised to 8.
TEST(TextSizes, NormalisedToEvenSizesFrom8To256) {
  const int cases[][2] = {{5, 8}, {-3, 8}, {8, 8}, {9, 10}, {13, 14}, {14, 14}, {255, 256}, {256, 256}, {300, 256}};
  for (const auto& c : cases) EXPECT_EQ(TTF::NormalizeSize(c[0]), c[1]) << c[0];
}

TEST(TextSizes, CellSizesNeverZeroBeforeInit) {
  TTF font;
  test::LogLines log;
  EXPECT_EQ(font.GetCellWidth(20), 10) << "base ratio 32/64";
  // Size 0 yields 1 and not 4, the width that size 8 would give at this ratio, so the size is not
  // normalised first; the result is just kept at 1 or more.
  EXPECT_EQ(font.GetCellHeight(0), 1);
  EXPECT_EQ(font.GetCellWidth(0), 1);
  EXPECT_TRUE(log.Has("<Error> TTF::GetCellWidth() - TTF::Init() was not called"));
}

TEST_F(TextTest, AtlasesPerNormalisedSize) {
  EXPECT_EQ(font().baseSize, 32);
  EXPECT_EQ(font().baseCellWidth, 16);
  const FontAtlas& base = font().GetAtlas(32);
  // Holds exactly when cellWidth is at least half of cellHeight, rounded up.
  EXPECT_EQ(base.cellWidth, std::max(base.cellWidth, (base.cellHeight + 1) / 2)) << "at least half the height";
  EXPECT_GE(base.cellHeight, 34) << "size plus the smooth padding";
  EXPECT_EQ(base.width, 16 * base.cellWidth);
  // Comparing addresses shows that 13 and 14 share one atlas instead of owning equal copies.
  EXPECT_EQ(&font().GetAtlas(13), &font().GetAtlas(14));
  EXPECT_EQ(font().GetAtlas(5).size, 8);
  EXPECT_EQ(font().GetAtlas(300).size, 256);
  // Set before size 40 is first requested, so that the new atlas starts from it. 4 rows of 16 give
  // 64 cells, but 129 are needed, and 9 rows (144 cells) is the smallest count that fits.
  font().rows = 4;
  EXPECT_EQ(font().GetAtlas(40).rows, 9) << "16 x 4 cells are too few for 128 codes and the box mark";
  EXPECT_NE(font().GetAtlasTexture(40), 0u);
}

TEST_F(TextTest, LeftCentredAndRightAlignedStringsAtSeveralSizes) {
  for (const int size : {16, 32, 48}) {
    const int cw = font().GetCellWidth(size);
    const int ch = font().GetCellHeight(size);
    Clear();
    font().DrawText("MMMM", -0.5f, 0.0f, 1.0f, size, &red_);
    Extent e = Lit();
    // Kept because e is overwritten below, and the six-letter string is compared with this one.
    const Extent four = e;
    ASSERT_FALSE(e.Empty()) << size;
    const int left = 200;  // x = -0.5
    EXPECT_GE(e.left, left) << size;
    EXPECT_LE(e.left, left + cw / 2) << size;
    EXPECT_LE(e.right, left + 4 * cw) << size;
    // Ink beyond the third cell proves that the fourth letter was drawn.
    EXPECT_GE(e.right, left + 3 * cw) << size;
    EXPECT_GE(e.bottom, 300 - ch / 2 - 1) << "y is the vertical centre";
    EXPECT_LE(e.top, 300 + ch / 2 + 1);

    Clear();
    font().DrawTextCentered("MMMM", 0.0f, 0.0f, 1.0f, size, &red_);
    e = Lit();
    // Four cells centred on pixel 400 reach two cells to each side.
    EXPECT_GE(e.left, 400 - 2 * cw) << size;
    EXPECT_LE(e.right, 400 + 2 * cw) << size;
    EXPECT_NEAR((e.left + e.right) / 2.0, 400.0, 2.0) << size;

    Clear();
    // x = 0.5 is pixel 600, and here it marks the right end of the text.
    font().DrawTextRight("MMMM", 0.5f, 0.0f, 1.0f, size, &red_);
    e = Lit();
    EXPECT_LE(e.right, 600) << size;
    EXPECT_GE(e.right, 600 - cw / 2) << size;
    EXPECT_GE(e.left, 600 - 4 * cw) << size;

    // A wider string is wider by whole cells.
    Clear();
    font().DrawText("MMMMMM", -0.5f, 0.0f, 1.0f, size, &red_);
    const Extent wider = Lit();
    EXPECT_EQ(wider.left, four.left) << size;
    EXPECT_NEAR(wider.right - four.right, 2 * cw, 1) << "two more bytes, two more cells";
  }
}

TEST_F(TextTest, ControlBytesTakeACellAndShowNothing) {
  font().DrawText("\x01\x02\x1f\x7f", -0.5f, 0.0f, 1.0f, 32, &red_);
  EXPECT_TRUE(Lit().Empty());
  const int cw = font().GetCellWidth(32);
  Clear();
  // A hex escape runs on through any following hex digits. M is not one, so the second escape ends
  // where intended.
  font().DrawText("\x01\x01M", -0.5f, 0.0f, 1.0f, 32, &red_);
  const Extent e = Lit();
  ASSERT_FALSE(e.Empty());
  EXPECT_GE(e.left, 200 + 2 * cw) << "the M sits in the third cell";
}

// Each character, whatever its byte count, is inked in one cell: the one
// before it blank, the M after it in the next cell.
TEST_F(TextTest, NonAsciiCharactersDrawInOneInkedCellEach) {
  const int cw = font().GetCellWidth(32);
  const struct {
    const char* text;
    const char* what;
  } cases[] = {
      {"\xC3\xA9", "e acute"},
      {"\xC3\xB6", "o diaeresis"},
      {"\xCE\xBB", "Greek lambda"},
      {"\xD0\x96", "Cyrillic zhe"},
      {"\xE8\xAA\x9E", "a CJK ideograph"},
      {"\xE3\x81\x82", "hiragana a"},
      {"\xF4\x8F\xBF\xBD", "a code point no font has"},
      {"\xFF", "a malformed byte"},
      {"\xE2\x82", "a truncated sequence"},
  };
  for (const auto& c : cases) {
    Clear();
    // The leading space puts the tested character in the second cell, between 200 + cw and 200 + 2
    // * cw, so ink leaking to the left shows up.
    font().DrawText((std::string(" ") + c.text).c_str(), -0.5f, 0.0f, 1.0f, 32, &red_);
    const Extent alone = Lit();
    ASSERT_FALSE(alone.Empty()) << c.what << " draws ink";
    EXPECT_GE(alone.left, 200 + cw - 1) << c.what;
    EXPECT_LE(alone.right, 200 + 2 * cw) << c.what << " stays in its one cell";
    Clear();
    font().DrawText((std::string(" ") + c.text + "  M").c_str(), -0.5f, 0.0f, 1.0f, 32, &red_);
    // Catches an advance counted in bytes: with the three-byte ideograph, M would then land in the
    // seventh cell instead of the fifth.
    EXPECT_LE(Lit().right, 200 + 5 * cw) << c.what << ": the M is the fifth character";
    // Measuring must agree with drawing, or centred and right-aligned text would be misplaced.
    EXPECT_EQ(font().TextWidth(std::string(" ") + c.text + "  M", 32), 5 * cw) << c.what;
  }
}

// Characters no font has all look alike (the box mark), yet each is drawn:
// two of them ink two cells.
TEST_F(TextTest, CharactersNoFontHasDrawOneMarkEach) {
  const int cw = font().GetCellWidth(32);
  font().DrawText("\xF4\x8F\xBF\xBD", -0.5f, 0.0f, 1.0f, 32, &red_);
  const Extent one = Lit();
  ASSERT_FALSE(one.Empty());
  Clear();
  // Two different code points, U+10FFFD and U+F0001, so the second mark is not a repeat of the
  // same character.
  font().DrawText("\xF4\x8F\xBF\xBD\xF3\xB0\x80\x81", -0.5f, 0.0f, 1.0f, 32, &red_);
  const Extent two = Lit();
  EXPECT_EQ(two.left, one.left);
  EXPECT_EQ(two.right - one.right, cw) << "the second mark one cell further";
  EXPECT_EQ(two.count, 2 * one.count) << "the same mark twice";
}

// Past the cap on glyph pages new characters still draw: as the mark.
TEST_F(TextTest, AFullGlyphCacheStillDrawsEveryCharacter) {
  // A cap of zero leaves no room for even the first page. It is set before the first non-ASCII
  // draw, so no page exists yet, and the empty page list below shows that the mark needs none.
  font().pageByteCap = 0;
  font().DrawText("\xCE\xBB", -0.5f, 0.0f, 1.0f, 32, &red_);
  EXPECT_FALSE(Lit().Empty());
  EXPECT_TRUE(font().GetAtlas(32).pages.empty());
}

TEST_F(TextTest, PixelPlacementBatchesAndSingleGlyphs) {
  const int ch = font().GetCellHeight(20);
  font().DrawTextPx("Hi", 100.0f, 500.0f, 20, &red_);
  Extent e = Lit();
  ASSERT_FALSE(e.Empty());
  EXPECT_LE(e.top, 500) << "y is the top edge";
  EXPECT_GE(e.bottom, 500 - ch);
  EXPECT_GE(e.left, 100);

  Clear();
  // The starts map to pixels (40, 450) and (600, 150), so the four bounds below require both
  // strings to be drawn. The empty entry between them must not end the batch.
  font().DrawTextBatch({{"AB", -0.9f, 0.5f}, {"", 0.0f, 0.0f}, {"CD", 0.5f, -0.5f}}, 24, &red_);
  e = Lit();
  EXPECT_LT(e.left, 100);
  EXPECT_GT(e.right, 600);
  EXPECT_LT(e.bottom, 200);
  EXPECT_GT(e.top, 400);

  Clear();
  font().DrawGlyph('X', 0.0f, 0.0f, 1.0f, 32, &red_);
  e = Lit();
  ASSERT_FALSE(e.Empty());
  // A single glyph has its left edge at x, pixel 400, and is not centred on it.
  EXPECT_GE(e.left, 400);
  EXPECT_LE(e.right, 400 + font().GetCellWidth(32));

  Clear();
  font().Codepoint3D(0x00E9, 0.0f, 0.0f, 1.0f, 32, &red_);  // é from a texture of its own
  EXPECT_FALSE(Lit().Empty());
}

TEST_F(TextTest, NothingIsDrawnAfterTheFontIsReleased) {
  // Releases the font's GL objects while the window and its context stay alive, so Lit() can still
  // read the buffer.
  font().ReleaseGL();
  test::LogLines log;
  font().DrawText("MMMM", -0.5f, 0.0f, 1.0f, 32, &red_);
  EXPECT_TRUE(Lit().Empty());
  EXPECT_TRUE(log.Has("<Error> TTF::GetAtlasTexture() - TTF::Init() was not called"));
}

TEST_F(FallbackFontTest, AMissingFontFileFallsBackToTheAssetsCopy) {
  // The path is under the temporary directory, which shows that the copy made in SetUp was picked
  // and not an installed font.
  EXPECT_EQ(font().fontFile, (dir_.path() / "assets" / "JetBrainsMono-Medium.ttf").string());
  font().DrawText("MMMM", -0.5f, 0.0f, 1.0f, 32, &red_);
  EXPECT_FALSE(Lit().Empty());
}
