// Every primitive drawn into a real context and read back pixel by pixel,
// once on a compatibility and once on a core profile context.

#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/render/image_decode.h"
#include "framework/render/rend.h"
#include "tests/support/gl_test_window.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kSize = 200;  // window pixels per side; pixel p has its centre at NDC (p + 0.5) / 100 - 1

// Gives the NDC coordinate of a pixel's centre: C(20) = 20.5 / 100 - 1 = -0.795. Aiming lines at
// centres keeps them off the border between two pixels, where rounding would decide which one is
// lit.
float C(int pixel) { return (static_cast<float>(pixel) + 0.5f) / (kSize / 2.0f) - 1.0f; }

const GLColor kRed(1, 0, 0, 1);
const GLColor kGreen(0, 1, 0, 1);
const GLColor kBlue(0, 0, 1, 1);
const GLColor kWhite(1, 1, 1, 1);

// Rows count upwards from the bottom, so a probe with y = 150 lies in the upper half of the
// window. RunCase allows each channel to be off by 3.
struct Probe {
  int x, y;     // GL pixel, origin bottom-left
  int r, g, b;  // expected 0..255
};

// Texture the cases can draw with: a 2x2 PNG written and decoded through the
// image path (top-left red, top-right green, bottom-left blue, bottom-right white).
struct Textures {
  // The names belong to RunCase, which makes them for its own window and deletes them at its end;
  // a case must not keep them.
  GLuint quad = 0;   // the 2x2 image
  GLuint white = 0;  // 1x1 white
  GLuint dot = 0;    // 5x5 black with a white centre
};

// One row of the table. RunCase calls `draw` once, compares its result with `drawn`, then reads
// the probes, which also hold for refused calls: there they expect the cleared black.
struct Case {
  std::string name;
  std::function<bool(Rend&, const Textures&)> draw;
  bool drawn;  // what the call returns
  std::vector<Probe> probes;
};

// Returns w * h pixels of 4 bytes without row padding: a 5 by 5 image has 100 bytes.
std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
  return px;
}

// Needs a current context. Returns 0 when saving or loading fails, which RunCase turns into a
// failed assertion. The file is gone on return, as the texture is made from the decoded pixels.
GLuint QuadTextureFromPng() {
  test::TempDir dir;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_RGBA32);
  auto* p = static_cast<uint8_t*>(s->pixels);
  // Row 0 is the top of the image and is also uploaded first, so texture coordinate v = 0 is the
  // image's top edge. The textured cases below depend on this.
  const uint8_t rows[2][8] = {{255, 0, 0, 255, 0, 255, 0, 255}, {0, 0, 255, 255, 255, 255, 255, 255}};
  for (int y = 0; y < 2; ++y) std::memcpy(p + y * s->pitch, rows[y], 8);
  const std::string path = (dir.path() / "quad.png").string();
  const bool saved = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  // Checked only after the surface is freed, so that the early return does not leak it.
  if (!saved) return 0;
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  if (!LoadImageRGBA(path, pixels, w, h, &error)) return 0;
  return test::GLTestWindow::MakeTexture(pixels, w, h);
}

// Builds the table without touching the GL. GoogleTest asks for it before any test runs, when no
// window exists yet, so GL work belongs inside the `draw` lambdas. They outlive this function and
// so capture nothing from it.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Rectangle over pixels 50..149 on both axes.
  const std::vector<Probe> square = {{100, 100, 255, 0, 0}, {50, 50, 255, 0, 0}, {149, 149, 255, 0, 0},
                                     {49, 100, 0, 0, 0},    {150, 100, 0, 0, 0}, {100, 49, 0, 0, 0},
                                     {100, 150, 0, 0, 0}};
  // NDC -0.5 and 0.5 fall at (-0.5 + 1) * 100 = 50 and 150, so pixel centres 50.5 to 149.5 are
  // inside. The probes test both sides of each edge. The next case swaps the two corners and
  // expects the same square.
  cases.push_back({"FillRectTopLeftFirst",
                   [](Rend& r, const Textures&) { return r.FillRect(-0.5f, 0.5f, 0.5f, -0.5f, &kRed); }, true, square});
  cases.push_back({"FillRectBottomRightFirst",
                   [](Rend& r, const Textures&) { return r.FillRect(0.5f, -0.5f, -0.5f, 0.5f, &kRed); }, true, square});
  // A rectangle without width is accepted and returns true, yet covers no pixel centre; the probes
  // lie on either side of x = 0.
  cases.push_back({"FillRectZeroArea",
                   [](Rend& r, const Textures&) { return r.FillRect(0.0f, 0.5f, 0.0f, -0.5f, &kRed); },
                   true,
                   {{100, 100, 0, 0, 0}, {99, 100, 0, 0, 0}}});
  // A width of 0 still gives a visible line, but a thin one: two rows further up is black. The
  // probe at x = 10 shows that it does not run past its start at 20.
  cases.push_back({"DrawLineThin",
                   [](Rend& r, const Textures&) { return r.DrawLine(C(20), C(100), C(180), C(100), &kGreen, 0.0f); },
                   true,
                   {{100, 100, 0, 255, 0}, {30, 100, 0, 255, 0}, {100, 102, 0, 0, 0}, {10, 100, 0, 0, 0}}});
  // Five pixels around the centre of row 100 reach from 98.0 to 103.0, which are rows 98 to 102.
  // Both outer rows are probed, and row 105 has to stay black.
  cases.push_back({"DrawLineWide",
                   [](Rend& r, const Textures&) { return r.DrawLine(C(20), C(100), C(180), C(100), &kGreen, 5.0f); },
                   true,
                   {{100, 100, 0, 255, 0}, {100, 102, 0, 255, 0}, {100, 98, 0, 255, 0}, {100, 105, 0, 0, 0}}});
  // Points are taken two at a time as separate lines. Were they joined up, the link from (190, 40)
  // to (10, 160) would pass through (100, 100), which must be black.
  cases.push_back(
      {"DrawLinesPairs",
       [](Rend& r, const Textures&) {
         return r.DrawLines({{C(10), C(40)}, {C(190), C(40)}, {C(10), C(160)}, {C(190), C(160)}}, &kBlue, 1.0f);
       },
       true,
       {{100, 40, 0, 0, 255}, {100, 160, 0, 0, 255}, {100, 100, 0, 0, 0}}});
  // Three points refuse the whole call. The first two would make a complete line, but its pixel at
  // (100, 40) stays black too.
  cases.push_back({"DrawLinesOddCountRefused",
                   [](Rend& r, const Textures&) {
                     return r.DrawLines({{C(10), C(40)}, {C(190), C(40)}, {C(10), C(160)}}, &kBlue, 1.0f);
                   },
                   false,
                   {{100, 40, 0, 0, 0}}});
  // The triangle fills the half where x + y is below 0 in NDC. Pixel (150, 20) is about 0.505 -
  // 0.795 = -0.29 and is inside, while (180, 180) is about 1.61 and is outside.
  cases.push_back({"FillTrianglesOne",
                   [](Rend& r, const Textures&) {
                     return r.FillTriangles({{-1, -1}, {1, -1}, {-1, 1}}, &kBlue);
                   },
                   true,
                   {{20, 20, 0, 0, 255}, {180, 180, 0, 0, 0}, {150, 20, 0, 0, 255}}});
  // Unlike an odd point in DrawLines, a leftover point here is dropped and the call succeeds. Were
  // it used as a strip, the fourth point would fill the upper right half, where (180, 180) must be
  // black.
  cases.push_back({"FillTrianglesFourPointsDrawOne",
                   [](Rend& r, const Textures&) {
                     return r.FillTriangles({{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}, &kBlue);
                   },
                   true,
                   {{20, 20, 0, 0, 255}, {180, 180, 0, 0, 0}}});
  cases.push_back({"FillTrianglesTooFewRefused",
                   [](Rend& r, const Textures&) {
                     return r.FillTriangles({{-1, -1}, {1, -1}}, &kBlue);
                   },
                   false,
                   {{20, 20, 0, 0, 0}}});
  // Closing adds the segment from the last point back to the first, here the left side, which the
  // probe at (40, 100) hits. The centre stays black because only the outline is drawn.
  cases.push_back({"DrawPolylineClosedSquare",
                   [](Rend& r, const Textures&) {
                     return r.DrawPolyline({{C(40), C(40)}, {C(160), C(40)}, {C(160), C(160)}, {C(40), C(160)}},
                                           &kWhite, 1.0f, true);
                   },
                   true,
                   {{100, 40, 255, 255, 255},
                    {160, 100, 255, 255, 255},
                    {100, 160, 255, 255, 255},
                    {40, 100, 255, 255, 255},
                    {100, 100, 0, 0, 0}}});
  // The same points without the closing segment: the bottom side is there, the left side at (40,
  // 100) is not.
  cases.push_back({"DrawPolylineOpenLeavesGap",
                   [](Rend& r, const Textures&) {
                     return r.DrawPolyline({{C(40), C(40)}, {C(160), C(40)}, {C(160), C(160)}, {C(40), C(160)}},
                                           &kWhite, 1.0f, false);
                   },
                   true,
                   {{100, 40, 255, 255, 255}, {40, 100, 0, 0, 0}}});
  // The quad's top edge gets v = 0, the image's top row, so the picture stands upright. The probes
  // are close to texel centres, as 50.5 / 200 * 2 = 0.505, so smoothing between texels would
  // hardly change them.
  cases.push_back({"TexturedQuadFromPng",
                   [](Rend& r, const Textures& t) {
                     return r.DrawTexturedQuad(t.quad, -1, 1, 1, -1, 0, 0, 1, 1, &kWhite, 0.0f, false);
                   },
                   true,
                   {{50, 150, 255, 0, 0}, {150, 150, 0, 255, 0}, {50, 50, 0, 0, 255}, {150, 50, 255, 255, 255}}});
  // The tint multiplies each channel: 255 * 0.5 is about 128 for red, while green and blue keep
  // their values. The red texel thus becomes 128, 0, 0 and the white one 128, 255, 255.
  cases.push_back({"TexturedQuadTinted",
                   [](Rend& r, const Textures& t) {
                     const GLColor tint(0.5f, 1.0f, 1.0f, 1.0f);
                     return r.DrawTexturedQuad(t.quad, -1, 1, 1, -1, 0, 0, 1, 1, &tint, 0.0f, false);
                   },
                   true,
                   {{50, 150, 128, 0, 0}, {150, 50, 128, 255, 255}}});
  // Texture name 0 stands for no texture in the GL; the call returns false and leaves the window
  // black.
  cases.push_back(
      {"TexturedQuadWithoutTextureRefused",
       [](Rend& r, const Textures&) { return r.DrawTexturedQuad(0, -1, 1, 1, -1, 0, 0, 1, 1, &kWhite, 0.0f, false); },
       false,
       {{50, 150, 0, 0, 0}}});
  cases.push_back({"FullscreenTexture",
                   [](Rend& r, const Textures& t) { return r.DrawFullscreenTexture(t.quad); },
                   true,
                   // Texture coordinate (0, 0) sits at the bottom-left corner here.
                   {{50, 50, 255, 0, 0}, {150, 150, 255, 255, 255}}});
  // Each quad holds two opposite corners followed by their texture coordinates. The two cover
  // opposite quarters of the window, so the black probes in the other quarters show that the batch
  // does not join them.
  cases.push_back({"GlyphQuadsOneBatch",
                   [](Rend& r, const Textures& t) {
                     std::vector<GlyphQuad> quads = {{-1, 1, 0, 0, 0, 0, 0.5f, 0.5f},   // red texel
                                                     {0, 0, 1, -1, 0.5f, 0.5f, 1, 1}};  // white texel
                     return r.DrawGlyphQuads(t.quad, quads, &kWhite);
                   },
                   true,
                   {{50, 150, 255, 0, 0}, {150, 50, 255, 255, 255}, {150, 150, 0, 0, 0}, {50, 50, 0, 0, 0}}});
  // The rectangle fills the whole window, so the shape in the probes comes from the clip alone.
  // The test is switched on before the clip is set and off again before returning.
  cases.push_back({"StencilClipCutsRect",
                   [](Rend& r, const Textures&) {
                     r.SetStencilTest(true);
                     r.SetStencilClip(-0.5f, 0.5f, 0.5f, -0.5f);
                     const bool ok = r.FillRect(-1, 1, 1, -1, &kRed);
                     r.SetStencilTest(false);
                     return ok;
                   },
                   true, square});
  // Pixel (20, 100) is inside the first clip only. Red there would mean that the marks of both
  // clips add up instead of the second replacing the first.
  cases.push_back({"StencilClipSecondReplacesFirst",
                   [](Rend& r, const Textures&) {
                     r.SetStencilTest(true);
                     r.SetStencilClip(-1.0f, 1.0f, -0.5f, -1.0f);  // left strip, pixels 0..49
                     r.SetStencilClip(-0.5f, 0.5f, 0.5f, -0.5f);
                     const bool ok = r.FillRect(-1, 1, 1, -1, &kRed);
                     r.SetStencilTest(false);
                     return ok;
                   },
                   true,
                   {{100, 100, 255, 0, 0}, {20, 100, 0, 0, 0}}});
  // Each clip clears only where marks can be: adjacent and nested clips
  // still let through exactly their own rectangle.
  cases.push_back({"StencilClipsSideBySide",
                   [](Rend& r, const Textures&) {
                     r.SetStencilTest(true);
                     r.SetStencilClip(-1.0f, 1.0f, 0.0f, -1.0f);  // left half
                     r.FillRect(-1, 1, 1, -1, &kRed);
                     r.SetStencilClip(0.0f, 1.0f, 1.0f, -1.0f);  // right half
                     r.FillRect(-1, 1, 1, -1, &kGreen);
                     // This clip lies across the border of the two before it, so marks left by
                     // either would let blue through at 85 or 115. Those pixels keep the red and
                     // green drawn earlier, and (95, 20), below the clip, stays red.
                     r.SetStencilClip(-0.1f, 0.1f, 0.1f, -0.1f);  // pixels 90..109
                     const bool ok = r.FillRect(-1, 1, 1, -1, &kBlue);
                     r.SetStencilTest(false);
                     return ok;
                   },
                   true,
                   {{50, 100, 255, 0, 0},
                    {85, 100, 255, 0, 0},
                    {100, 100, 0, 0, 255},
                    {115, 100, 0, 255, 0},
                    {150, 100, 0, 255, 0},
                    {95, 20, 255, 0, 0}}});
  // The last clip is larger than the one before, so clearing and marking only the smaller area
  // would be too little. Pixel (60, 100) is outside the second clip and inside the third, and must
  // turn blue.
  cases.push_back({"StencilClipsNestedSmallerThenLarger",
                   [](Rend& r, const Textures&) {
                     r.SetStencilTest(true);
                     r.SetStencilClip(-0.8f, 0.8f, 0.8f, -0.8f);  // pixels 20..179
                     r.FillRect(-1, 1, 1, -1, &kRed);
                     r.SetStencilClip(-0.2f, 0.2f, 0.2f, -0.2f);  // pixels 80..119, inside the first
                     r.FillRect(-1, 1, 1, -1, &kGreen);
                     r.SetStencilClip(-0.5f, 0.5f, 0.5f, -0.5f);        // pixels 50..149, around the second
                     // The rectangle ends at x = 0, which is pixel 100. Inside the clip, the right
                     // part therefore keeps what was there: green at (105, 100), red at (140,
                     // 100).
                     const bool ok = r.FillRect(-1, 1, 0, -1, &kBlue);  // its left half only
                     r.SetStencilTest(false);
                     return ok;
                   },
                   true,
                   {{5, 100, 0, 0, 0},
                    {30, 100, 255, 0, 0},
                    {60, 100, 0, 0, 255},
                    {95, 100, 0, 0, 255},
                    {105, 100, 0, 255, 0},
                    {140, 100, 255, 0, 0},
                    {100, 130, 255, 0, 0},
                    {170, 100, 255, 0, 0},
                    {100, 195, 0, 0, 0}}});
  // A clip set under a scissor keeps to what it could mark there; an earlier
  // clip outside that scissor no longer holds (each clip replaces the last).
  cases.push_back({"StencilClipUnderScissorReplacesTheLastEverywhere",
                   [](Rend& r, const Textures&) {
                     r.SetStencilTest(true);
                     r.SetStencilClip(-1.0f, 1.0f, -0.5f, -1.0f);  // left strip, pixels 0..49
                     // A scissor is x, y, width and height in pixels from the bottom left, so this
                     // is the right half and the next one, {0, 0, 200, 100}, the bottom half.
                     const int rightHalf[4] = {100, 0, 100, 200};
                     r.SetScissor(true, rightHalf);
                     // The first clip's strip lies outside the scissor now in force, so a plain
                     // stencil clear made under it could not reach those marks. The probe at (20,
                     // 80), which the later scissor leaves open, must still be black.
                     r.SetStencilClip(0.0f, 1.0f, 0.6f, -0.5f);  // pixels 100..159, 50..199
                     const int bottom[4] = {0, 0, 200, 100};
                     r.SetScissor(true, bottom);
                     // Drawn where the clip (cut to the right half) meets the bottom half.
                     const bool ok = r.FillRect(-1, 1, 1, -1, &kRed);
                     r.SetScissor(false, rightHalf);
                     r.SetStencilTest(false);
                     return ok;
                   },
                   true,
                   {{20, 80, 0, 0, 0},
                    {70, 80, 0, 0, 0},
                    {110, 80, 255, 0, 0},
                    {140, 60, 255, 0, 0},
                    {140, 120, 0, 0, 0},
                    {140, 20, 0, 0, 0},
                    {180, 80, 0, 0, 0}}});
  // Half red over white gives 1 * 0.5 + 1 * 0.5 = 1 for red and 0 * 0.5 + 1 * 0.5 = 0.5, or 128,
  // for green and blue. The right half is not drawn over and stays white.
  cases.push_back({"AlphaBlendOverWhite",
                   [](Rend& r, const Textures&) {
                     r.FillRect(-1, 1, 1, -1, &kWhite);
                     const GLColor halfRed(1, 0, 0, 0.5f);
                     return r.FillRect(-1, 1, 0, -1, &halfRed);
                   },
                   true,
                   {{50, 100, 255, 128, 128}, {150, 100, 255, 255, 255}}});
  // On the left the colour is added to the grey: 0.25 + 1 * 0.5 = 0.75, or 191. On the right
  // normal blending gives 1 * 0.5 + 0.25 * 0.5 = 0.625, or 159, so the two modes cannot be
  // mistaken for each other.
  cases.push_back({"AdditiveTexturedQuad",
                   [](Rend& r, const Textures& t) {
                     const GLColor grey(0.25f, 0.25f, 0.25f, 1);
                     r.FillRect(-1, 1, 1, -1, &grey);
                     const GLColor halfWhite(1, 1, 1, 0.5f);
                     r.DrawTexturedQuad(t.white, -1, 1, 0, -1, 0, 0, 1, 1, &halfWhite, 0.0f, true);
                     // Normal blending again for what follows the additive draw.
                     return r.DrawTexturedQuad(t.white, 0, 1, 1, -1, 0, 0, 1, 1, &halfWhite, 0.0f, false);
                   },
                   true,
                   {{50, 100, 191, 191, 191}, {150, 100, 159, 159, 159}}});
  // The quad without a texture returns false, so the rectangle after || is drawn. Its 0.625, or
  // 159, shows normal blending; had the refused call left additive blending on, it would be 191.
  cases.push_back({"AdditiveWithoutTextureBlendsNormally",
                   [](Rend& r, const Textures&) {
                     const GLColor grey(0.25f, 0.25f, 0.25f, 1);
                     r.FillRect(-1, 1, 1, -1, &grey);
                     const GLColor halfWhite(1, 1, 1, 0.5f);
                     return r.DrawTexturedQuad(0, -1, 1, 1, -1, 0, 0, 1, 1, &halfWhite, 0.0f, true) ||
                            r.FillRect(-1, 1, 1, -1, &halfWhite);
                   },
                   true,
                   {{100, 100, 159, 159, 159}}});
  // Pixel 80 is (80.5 - 50) / 20 = 1.5 texels into the quad, the middle of the texel beside the
  // centre one. There the white texel weighs exp(-0.5) = 0.607, and 0.607 / 6.16 * 255 is about
  // 25.
  cases.push_back({"BlurSpreadsTheCentreTexel",
                   [](Rend& r, const Textures& t) {
                     // 5x5 texture over 100x100 pixels: each texel 20 pixels wide.
                     return r.DrawTexturedQuad(t.dot, -0.5f, 0.5f, 0.5f, -0.5f, 0, 0, 1, 1, &kWhite, 1.0f, false);
                   },
                   true,
                   // Centre texel weighs 1 of the 5x5 Gaussian sum (about 6.16 at sigma 1): 0.162 -> 41.
                   {{100, 100, 41, 41, 41}, {80, 100, 25, 25, 25}}});
  // The blur program is built when the first blurring draw comes, here
  // between sharp and plain draws of the same frame; what follows it draws
  // with its own program again.
  cases.push_back({"BlurComingAfterOtherDraws",
                   [](Rend& r, const Textures& t) {
                     // The sharp copy fills pixels 0 to 99 across, again 20 for each texel: x = 50
                     // falls in the white centre and x = 30 in the black texel next to it. The
                     // blurred copy to its right must give the values of the case before.
                     r.DrawTexturedQuad(t.dot, -1.0f, 0.5f, 0.0f, -0.5f, 0, 0, 1, 1, &kWhite, 0.0f, false);
                     r.DrawTexturedQuad(t.dot, 0.0f, 0.5f, 1.0f, -0.5f, 0, 0, 1, 1, &kWhite, 1.0f, false);
                     // A small square in the top right corner, above both quads. It shows that an
                     // untextured draw after the blur gets its plain colour.
                     return r.FillRect(C(180), C(199), C(199), C(180), &kGreen);
                   },
                   true,
                   {{50, 100, 255, 255, 255},
                    {30, 100, 0, 0, 0},
                    {150, 100, 41, 41, 41},
                    {130, 100, 25, 25, 25},
                    {190, 190, 0, 255, 0}}});
  // A blur this small counts as none: the centre keeps its full 255 and its neighbour stays 0,
  // where a sigma of 1 would give 41 and 25.
  cases.push_back({"BlurAtThresholdSamplesOnce",
                   [](Rend& r, const Textures& t) {
                     return r.DrawTexturedQuad(t.dot, -0.5f, 0.5f, 0.5f, -0.5f, 0, 0, 1, 1, &kWhite, 0.0001f, false);
                   },
                   true,
                   {{100, 100, 255, 255, 255}, {80, 100, 0, 0, 0}}});
  return cases;
}

struct Param {
  test::GLTestWindow::Profile profile;
  Case c;
};

// Holds no window itself, since RunCase opens one per run; nothing drawn by one case can reach the
// next.
class PrimitivePixels : public ::testing::TestWithParam<Param> {};

// Draws the case straight away, or collected into a frame's draw list and
// submitted afterwards as the frame does; the probes hold either way.
void RunCase(const Param& p, bool collected) {
  // Declared before `rend` and so destroyed after it, which keeps the context alive for as long as
  // the renderer exists.
  test::GLTestWindow window(kSize, kSize, p.profile);
  Rend rend;
  // Matches the window, so that NDC -1 to 1 spans the 200 pixels in which the probes are counted.
  rend.viewportWidth = kSize;
  rend.viewportHeight = kSize;
  ASSERT_TRUE(rend.modern->Setup());

  Textures t;
  t.quad = QuadTextureFromPng();
  ASSERT_NE(t.quad, 0u);
  t.white = test::GLTestWindow::MakeTexture(Solid(1, 1, 255, 255, 255, 255), 1, 1);
  std::vector<uint8_t> dot = Solid(5, 5, 0, 0, 0, 255);
  // Byte (2 * 5 + 2) * 4 = 48 is the start of the middle texel. Only its three colour bytes are
  // set, as Solid has already made its alpha 255.
  for (int i = 0; i < 3; ++i) dot[(2 * 5 + 2) * 4 + i] = 255;
  t.dot = test::GLTestWindow::MakeTexture(dot, 5, 5);

  // Comes after all set-up and right before the draw, so that a black probe means the case left
  // that pixel alone.
  window.Clear();
  if (collected) rend.StartCollecting();
  // The result must be the same when collecting, though nothing has reached the window yet:
  // refusals are decided at the call, not at the submit.
  EXPECT_EQ(p.c.draw(rend, t), p.c.drawn);
  if (collected) {
    rend.StopCollecting();
    // Must come before the pixels are read, since this is where the collected draws reach the GL.
    // The number submitted has to equal the number the list counted.
    EXPECT_EQ(rend.SubmitCollected(), rend.Collected().DrawCalls());
  }
  EXPECT_FALSE(rend.modern->passOpen) << "a primitive outside a pass leaves none open";
  for (const Probe& probe : p.c.probes) {
    // The margin of 3 takes up rounding, such as 0.5 * 255 = 127.5, and the small offset of the
    // probes from texel centres.
    const test::Rgba got = window.Pixel(probe.x, probe.y);
    EXPECT_NEAR(got.r, probe.r, 3) << "pixel " << probe.x << "," << probe.y;
    EXPECT_NEAR(got.g, probe.g, 3) << "pixel " << probe.x << "," << probe.y;
    EXPECT_NEAR(got.b, probe.b, 3) << "pixel " << probe.x << "," << probe.y;
  }
  // A refused primitive in a collected frame leaves nothing to submit: the
  // GL is never touched.
  if (!collected || !rend.Collected().Empty()) {
    // A leftover additive blend would still have GL_ONE as its destination factor, and later draws
    // would come out too bright.
    GLint dst = 0;
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA) << "every draw leaves the normal blend function behind";
  }
  // The GL keeps an error until it is asked for, so this one check covers the set-up, the draws
  // and the reads above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const GLuint textures[3] = {t.quad, t.white, t.dot};
  glDeleteTextures(3, textures);
  rend.modern->Release();
}

TEST_P(PrimitivePixels, DrawsWhatTheCaseExpects) { RunCase(GetParam(), false); }

TEST_P(PrimitivePixels, DrawsTheSameCollectedIntoAFrame) { RunCase(GetParam(), true); }

// Pairs each case with both profiles. Cases are copied into the parameters, so they outlast the
// table returned by Cases().
std::vector<Param> AllParams() {
  std::vector<Param> params;
  for (auto profile : {test::GLTestWindow::Profile::Compatibility, test::GLTestWindow::Profile::Core})
    for (const Case& c : Cases()) params.push_back({profile, c});
  return params;
}

INSTANTIATE_TEST_SUITE_P(Table, PrimitivePixels, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<Param>& row) {
                           // Gives names such as Core_FillRectZeroArea. A case's name therefore
                           // has to be unique in the table and made of letters, digits and
                           // underscores only, or GoogleTest rejects it.
                           return std::string(row.param.profile == test::GLTestWindow::Profile::Core ? "Core_"
                                                                                                     : "Compat_") +
                                  row.param.c.name;
                         });

}  // namespace
