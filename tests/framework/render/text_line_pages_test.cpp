// Lines that stay are drawn as one quad from a shared page texture: the
// pixels of the glyph-by-glyph drawing, the pages kept to their bound and
// freed with the font. Drawn in a real window and read back.
#include <SDL2/SDL_opengl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/draw_list.h"
#include "framework/render/pixel_spans.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"
#include "platform/system_font.h"
#include "tests/support/headless_core.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
using Pixels = std::vector<unsigned char>;

class TextLinePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Set("OSTREL_FONT_FILE", platform::SystemFontFile());
    headless_ = std::make_unique<test::HeadlessCore>(dir_.path());
    Paths::SetWindowSize(kWidth, kHeight);
    core().sdl = MakeOwned<CoreSDL>();
    ASSERT_TRUE(core().sdl->Init());
    core().rend = MakeOwned<Rend>();
    headless_->AttachServices();
    ASSERT_TRUE(core().rend->Init());
    ASSERT_NE(core().rend->Font, nullptr);
    ASSERT_EQ(core().rend->WindowWidth(), kWidth);
    // The rasteriser's first frames of text may differ by a level from the
    // later ones: the comparisons start after one.
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    GlyphByGlyph([&] { font().DrawTextPx("warm-up", 10, 100, 16, &white); });
  }
  void TearDown() override {
    if (core().rend) core().rend->Destroy();
    if (core().sdl) core().sdl->Destroy();
    headless_.reset();
  }
  Core& core() { return headless_->core(); }
  Rend& rend() { return *core().rend; }
  TTF& font() { return *rend().Font; }

  // One collected frame over a backdrop the blending shows through, drawn as
  // the program's frames are, and read back.
  Pixels Frame(const std::function<void()>& draw) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    rend().StartCollecting();
    const GLColor backdrop(0.2f, 0.35f, 0.5f, 1.0f);
    rend().FillRect(-1.0f, 1.0f, 1.0f, -1.0f, &backdrop);
    draw();
    rend().StopCollecting();
    rend().SubmitCollected();
    Pixels pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // The same drawing glyph by glyph, the caching off.
  Pixels GlyphByGlyph(const std::function<void()>& draw) {
    font().cacheLines = false;
    Pixels pixels = Frame(draw);
    font().cacheLines = true;
    return pixels;
  }
  static int MaxDifference(const Pixels& a, const Pixels& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
    return most;
  }
  // Pixels the text changed from the backdrop.
  static int Inked(const Pixels& a) {
    int count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
      if (std::abs(int{a[i + 2]} - 128) > 8) ++count;
    return count;
  }
  // Runs of the last collected frame drawn from a page texture.
  int PageRuns() {
    const std::vector<GLuint> pages = font().lines.Textures();
    int runs = 0;
    for (const DrawCommand& command : rend().Collected().commands)
      if (command.kind == DrawCommand::Kind::Run &&
          std::find(pages.begin(), pages.end(), command.state.texture) != pages.end())
        ++runs;
    return runs;
  }
  // The texture of the one page a line drawn in two frames fills.
  GLuint FilledPage() {
    const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
    for (int frame = 0; frame < 2; ++frame)
      Frame([&] { font().DrawTextPx("kept until released", 10, 100, 16, &white); });
    EXPECT_EQ(font().lines.Pages(), 1u);
    const GLuint texture = font().lines.Pages() == 1 ? font().lines.Textures().front() : 0;
    EXPECT_TRUE(glIsTexture(texture));
    return texture;
  }
  // Drawn glyph by glyph, then twice with the caching on: the first frame
  // draws glyphs, the second and third the page's quads (unless `cached` is
  // false): the same pixels, to `tolerance` levels.
  void ExpectSamePixels(const std::function<void()>& draw, const std::string& what, bool cached = true,
                        int tolerance = 0) {
    const Pixels glyphs = GlyphByGlyph(draw);
    EXPECT_GT(Inked(glyphs), 50) << what << ": the text shows";
    const Pixels first = Frame(draw);
    EXPECT_EQ(PageRuns(), 0) << what << ": a line seen once is drawn glyph by glyph";
    EXPECT_EQ(MaxDifference(glyphs, first), 0) << what;
    const Pixels second = Frame(draw);
    if (cached) {
      EXPECT_GT(PageRuns(), 0) << what << ": drawn from a page";
    } else {
      EXPECT_EQ(PageRuns(), 0) << what << ": drawn glyph by glyph";
    }
    EXPECT_LE(MaxDifference(glyphs, second), tolerance) << what;
    const Pixels third = Frame(draw);
    EXPECT_EQ(MaxDifference(second, third), 0) << what << ": drawn again from the filled slot";
  }

  test::TempDir dir_;
  test::ScopedEnv env_;
  std::unique_ptr<test::HeadlessCore> headless_;
};

}  // namespace

TEST_F(TextLinePagesTest, CachedLinesPutTheGlyphPixels) {
  const struct {
    const char* text;
    int size;
    // Window pixels: the line's left edge and top edge.
    double left;
    double top;
    GLColor color;
    const char* what;
    bool cached = true;
  } cases[] = {
      {"The quick brown fox, 0123456789", 16, 10, 300, GLColor(1, 1, 1, 1), "whole pixels, white"},
      {"[12:04] <Kestrel> gl hf", 14, 37, 250, GLColor(0.9f, 0.6f, 0.2f, 1), "whole pixels, tinted"},
      {"Half-transparent tooltip", 20, 12, 200, GLColor(1, 1, 1, 0.55f), "whole pixels, translucent"},
      {"A third of a pixel over", 16, 40.33, 160, GLColor(1, 1, 0.8f, 1), "a fraction across"},
      {"Most of a pixel down", 16, 100.25, 120.8, GLColor(0.8f, 1, 1, 1), "fractions on both axes"},
      {"Near half a pixel", 16, 30.45, 100.55, GLColor(1, 1, 1, 1), "near half a pixel"},
      {"Half a pixel up", 16, 30, 100.5, GLColor(1, 1, 1, 1), "half a pixel up, as centred lines sit"},
      // Edges that the rasteriser's rounding may put on either side of the
      // pixel centres.
      {"Half a pixel across", 16, 30.5, 100, GLColor(1, 1, 1, 1), "half a pixel across", false},
      {"Between steps up", 16, 30, 100.498046875, GLColor(1, 1, 1, 1), "between two steps near half a pixel up", false},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xCE\xBB \xE8\xAA\x9E!",
       18, 20, 80, GLColor(1, 1, 1, 1), "characters from glyph pages"},
      {"Large", 48, 300, 340, GLColor(0.3f, 1, 0.4f, 1), "a large size"},
  };
  for (const auto& c : cases) {
    font().lines.Release();
    ExpectSamePixels(
        [&] { font().DrawTextPx(c.text, static_cast<float>(c.left), static_cast<float>(c.top), c.size, &c.color); },
        c.what, c.cached);
  }
}

// What a table packs edge to edge (a row's text beside the next row's band)
// is drawn in fewer runs only where the quads keep clear of it: a line from
// a page reaches no pixel its glyphs drawn one by one could not.
TEST_F(TextLinePagesTest, ALineFromAPageReachesNoFurtherThanItsGlyphs) {
  // The pixels the textured primitives of the last collected frame could touch.
  const auto reach = [this] {
    int box[4] = {kWidth, kHeight, 0, 0};
    const DrawList& list = rend().Collected();
    for (const DrawItem& item : list.items) {
      const DrawCommand& command = list.commands[item.command];
      if (command.kind != DrawCommand::Kind::Run || command.state.texture == 0) continue;
      float left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
      EXPECT_TRUE(list.Extent(item, left, bottom, right, top));
      int pixels[4] = {0, 0, 0, 0};
      pixel_spans::OuterBox(left, bottom, right, top, 0.0, kWidth, kHeight, pixels);
      box[0] = std::min(box[0], pixels[0]);
      box[1] = std::min(box[1], pixels[1]);
      box[2] = std::max(box[2], pixels[2]);
      box[3] = std::max(box[3], pixels[3]);
    }
    return std::vector<int>(box, box + 4);
  };
  const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  const struct {
    double left;
    double top;
    const char* what;
  } cases[] = {{10, 300, "whole pixels"},
               {40.33, 160, "a third of a pixel across"},
               {100.75, 120.8, "most of a pixel on both axes"},
               {30.2, 100.3, "a fifth and a third"}};
  for (const auto& c : cases) {
    font().lines.Release();
    const auto draw = [&] {
      font().DrawTextPx("Map 12 of the rows", static_cast<float>(c.left), static_cast<float>(c.top), 16, &white);
    };
    GlyphByGlyph(draw);
    const std::vector<int> glyphs = reach();
    Frame(draw);
    Frame(draw);
    ASSERT_GT(PageRuns(), 0) << c.what;
    const std::vector<int> page = reach();
    EXPECT_GE(page[0], glyphs[0]) << c.what << ": left";
    EXPECT_GE(page[1], glyphs[1]) << c.what << ": bottom";
    EXPECT_LE(page[2], glyphs[2]) << c.what << ": right";
    EXPECT_LE(page[3], glyphs[3]) << c.what << ": top";
  }
}

TEST_F(TextLinePagesTest, NdcCallsAndBatchesPutTheGlyphPixels) {
  const GLColor amber(1.0f, 0.75f, 0.25f, 1.0f);
  ExpectSamePixels(
      [&] {
        font().DrawText("Left aligned", -0.75f, 0.5f, 1.0f, 16, &amber);
        font().DrawTextCentered("Centred", 0.013f, 0.0f, 1.0f, 22, &amber);
        font().DrawTextRight("Right aligned", 0.9f, -0.5f, 1.0f, 16, &amber);
      },
      "left, centred and right");
  font().lines.Release();
  const std::vector<TextRun> runs = {
      {"first run", -0.9f, 0.8f}, {"second run", -0.9f, 0.61f}, {"", 0.0f, 0.0f}, {"fourth", 0.2f, 0.8f}};
  ExpectSamePixels([&] { font().DrawTextBatch(runs, 16, &amber); }, "a batch");
  EXPECT_EQ(font().lines.Lines(), 3u) << "a slot per laid-out run";
  EXPECT_EQ(PageRuns(), 1) << "the batch's lines share one page and one draw";
}

TEST_F(TextLinePagesTest, AChangedLineIsDrawnRight) {
  const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  const GLColor red(1.0f, 0.2f, 0.1f, 0.8f);
  const auto line = [this](const char* text, double left, double top, const GLColor& color) {
    return [this, text, left, top, color] {
      font().DrawTextPx(text, static_cast<float>(left), static_cast<float>(top), 16, &color);
    };
  };
  // Cached first.
  Frame(line("Status: connected", 20, 200, white));
  Frame(line("Status: connected", 20, 200, white));
  ASSERT_EQ(font().lines.Lines(), 1u);
  const struct {
    std::function<void()> draw;
    const char* what;
  } changes[] = {
      {line("Status: connected", 20, 200, red), "its colour"},
      {line("Status: connected", 61, 150, white), "its place, on whole pixels"},
      {line("Status: connecting", 20, 200, white), "its text"},
      {line("Status: connected", 20.25, 200, white), "its fraction across"},
      {line("Status: connected", 20, 199.6, white), "its fraction up"},
  };
  for (const auto& change : changes) {
    const Pixels glyphs = GlyphByGlyph(change.draw);
    EXPECT_LE(MaxDifference(glyphs, Frame(change.draw)), 1) << change.what << ", first frame";
    EXPECT_LE(MaxDifference(glyphs, Frame(change.draw)), 1) << change.what << ", second frame";
  }
  // Colour and whole-pixel moves reuse the slot; new text and fractions have their own.
  EXPECT_EQ(font().lines.Lines(), 4u);
}

TEST_F(TextLinePagesTest, ThePagesKeepToTheirBound) {
  font().lines.pageSide = 512;
  font().lines.pageHeight = 512;
  font().lines.maxPages = 3;
  const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  size_t most = 0;
  // Every line shows for two frames: long enough to be given a slot.
  for (int frame = 0; frame < 40; ++frame) {
    const auto draw = [&] {
      for (int row = 0; row < 12; ++row) {
        const std::string text =
            "line " + std::to_string(frame / 2) + " row " + std::to_string(row) + " of many distinct ones";
        font().DrawTextPx(text.c_str(), 4, static_cast<float>(kHeight - row * 24), 16, &white);
      }
    };
    const Pixels pixels = Frame(draw);
    most = std::max(most, font().lines.Pages());
    EXPECT_LE(font().lines.Pages(), 3u) << "frame " << frame;
    EXPECT_LE(font().lines.Bytes(), size_t{3} * 512 * 512 * 4) << "frame " << frame;
    if (frame % 7 == 1) {
      EXPECT_LE(MaxDifference(GlyphByGlyph(draw), pixels), 1) << "frame " << frame;
    }
  }
  EXPECT_EQ(most, 3u) << "the pages were filled up to their bound";
  EXPECT_GT(font().lines.Resets(), 0u) << "full pages were emptied and reused";
}

TEST_F(TextLinePagesTest, APageTheLastFrameDrewFromIsNotReused) {
  TextLinePages& pages = font().lines;
  pages.pageSide = 64;
  pages.pageHeight = 64;
  pages.maxPages = 1;
  ModernRenderer& modern = *rend().modern;
  const TextLineKey first{"first", 16, 0, 0};
  ASSERT_NE(pages.Insert(first, 64, 64, modern), nullptr);
  pages.FrameCollected(modern);
  // The page is full and the last frame drew from it: an equal list would
  // name the same slot for other pixels.
  const TextLineKey second{"second", 16, 0, 0};
  EXPECT_EQ(pages.Insert(second, 64, 64, modern), nullptr);
  pages.FrameCollected(modern);
  // A frame later nothing names it any more.
  const TextLineSlot* slot = pages.Insert(second, 64, 64, modern);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(pages.Resets(), 1u);
  EXPECT_EQ(pages.Find(first), nullptr) << "the emptied page's lines are forgotten";
  EXPECT_EQ(pages.Find(second), slot);
  // Drawn from in this frame: not emptied for a line that comes after.
  const TextLineKey third{"third", 16, 0, 0};
  EXPECT_EQ(pages.Insert(third, 64, 64, modern), nullptr);
  EXPECT_EQ(pages.Insert(TextLineKey{"too wide", 16, 0, 0}, 65, 1, modern), nullptr) << "wider than a page";
}

// A new page costs the driver's zeroing of its memory: a frame makes one at
// most, and a line that finds no room waits for the next frame.
TEST_F(TextLinePagesTest, AFrameMakesOneNewPageAtMost) {
  TextLinePages& pages = font().lines;
  pages.pageSide = 64;
  pages.pageHeight = 64;
  pages.maxPages = 3;
  ModernRenderer& modern = *rend().modern;
  ASSERT_NE(pages.Insert(TextLineKey{"first", 16, 0, 0}, 64, 64, modern), nullptr);
  EXPECT_EQ(pages.Insert(TextLineKey{"second", 16, 0, 0}, 64, 64, modern), nullptr);
  EXPECT_EQ(pages.Pages(), 1u);
  pages.FrameCollected(modern);
  EXPECT_NE(pages.Insert(TextLineKey{"second", 16, 0, 0}, 64, 64, modern), nullptr);
  EXPECT_EQ(pages.Pages(), 2u);
  EXPECT_EQ(pages.Resets(), 0u) << "no page was emptied for it";
}

TEST_F(TextLinePagesTest, PagesAreFreedWithTheFontsGLObjects) {
  const GLuint texture = FilledPage();
  font().ReleaseGL();
  EXPECT_EQ(font().lines.Pages(), 0u);
  EXPECT_EQ(font().lines.Lines(), 0u);
  EXPECT_EQ(font().lines.Bytes(), 0u);
  EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(TextLinePagesTest, PagesAreFreedWhenTheRendererShutsDown) {
  const GLuint texture = FilledPage();
  rend().Destroy();
  // The window's context is still current: the name is gone from it.
  EXPECT_FALSE(glIsTexture(texture));
  core().rend.reset();
}

TEST_F(TextLinePagesTest, ALineWiderThanAPageIsDrawnInPieces) {
  font().lines.pageSide = 128;
  const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
  const std::string line = "A log line far wider than one page of the cache, in pieces: 0123456789";
  const int cell = font().GetCellWidth(16);
  ASSERT_GT(static_cast<int>(line.size()) * cell, 3 * 128);
  // Each piece's glyphs are placed from the piece's own left edge: a texel's
  // sampling may round one level apart from the whole line's.
  ExpectSamePixels([&] { font().DrawTextPx(line.c_str(), 8.25f, 200.0f, 16, &white); }, "a wide line", true, 1);
  const size_t pieces = (line.size() + static_cast<size_t>(127 / cell) - 1) / static_cast<size_t>(127 / cell);
  EXPECT_EQ(font().lines.Lines(), pieces);
  EXPECT_EQ(rend().Collected().vertices.size(), 4 * (1 + pieces)) << "the backdrop and a quad per piece";
}
