// Opens the program's window, draws one frame with every 2D primitive of the
// renderer and writes it to a PNG file: a quick look at what the pipeline
// draws on this machine's OpenGL.
//
//   marvolund-render-snapshot [output.png]      (default: render-snapshot.png)
//
// Exit code 0 when the frame was drawn and written, 1 otherwise.

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/core_sdl.h"
#include "framework/core/paths.h"
#include "framework/render/gl_color.h"
#include "framework/render/image_decode.h"
#include "framework/render/rend.h"
#include "framework/render/texture.h"
#include "framework/render/theme.h"
#include "tools/back_buffer_png.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 450;

// An 8x8 checker encoded as PNG in memory and decoded through the image path,
// so the textured quad shows that decoding works too.
GLuint CheckerFromPng() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
      const bool on = ((x + y) & 1) != 0;
      p[0] = on ? 250 : 30;
      p[1] = on ? 200 : 60;
      p[2] = on ? 40 : 160;
      p[3] = 255;
    }
  std::vector<uint8_t> png(4096);
  SDL_RWops* out = SDL_RWFromMem(png.data(), static_cast<int>(png.size()));
  const bool saved = out && IMG_SavePNG_RW(s, out, 0) == 0;
  const Sint64 size = out ? SDL_RWtell(out) : 0;
  if (out) SDL_RWclose(out);
  SDL_FreeSurface(s);
  if (!saved || size <= 0) return 0;
  std::vector<uint8_t> pixels;
  int w = 0, h = 0;
  std::string error;
  if (!DecodeImageRGBA(png.data(), static_cast<size_t>(size), pixels, w, h, &error)) {
    std::fprintf(stderr, "render_snapshot: %s\n", error.c_str());
    return 0;
  }
  return CreateTextureRGBA(pixels.data(), w, h, GL_NEAREST);
}

// A soft vertical gradient for the background.
GLuint Gradient() {
  std::vector<uint8_t> px;
  for (int y = 0; y < 64; ++y) {
    const auto v = static_cast<uint8_t>(10 + y);
    px.insert(px.end(), {static_cast<uint8_t>(v / 2), static_cast<uint8_t>(v * 3 / 4), v, 255});
  }
  return CreateTextureRGBA(px.data(), 1, 64, GL_LINEAR);
}

// Glyph-like quads cut from the checker: a row of small tiles in one batch.
std::vector<GlyphQuad> Tiles() {
  std::vector<GlyphQuad> quads;
  for (int i = 0; i < 8; ++i) {
    const float x0 = -0.95f + i * 0.11f;
    quads.push_back({x0, -0.55f, x0 + 0.09f, -0.71f, i / 8.0f, 0.0f, (i + 1) / 8.0f, 1.0f});
  }
  return quads;
}

bool DrawFrame(Rend& rend) {
  const GLuint background = Gradient();
  const GLuint checker = CheckerFromPng();
  if (!background || !checker) return false;

  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  bool ok = rend.DrawFullscreenTexture(background);
  ok = rend.BeginPass() && ok;

  const GLColor red(0.9f, 0.2f, 0.2f, 1.0f);
  const GLColor green(0.2f, 0.85f, 0.3f, 1.0f);
  const GLColor blue(0.25f, 0.45f, 1.0f, 1.0f);
  const GLColor white(1, 1, 1, 1);
  const GLColor halfYellow(1.0f, 0.9f, 0.1f, 0.5f);

  // Row 1: filled rectangle, half-transparent overlap, triangles, polyline.
  ok = rend.FillRect(-0.95f, 0.9f, -0.55f, 0.4f, &red) && ok;
  ok = rend.FillRect(-0.75f, 0.7f, -0.35f, 0.2f, &halfYellow) && ok;
  ok = rend.FillTriangles({{-0.25f, 0.4f}, {0.05f, 0.4f}, {-0.1f, 0.9f}, {0.1f, 0.4f}, {0.4f, 0.4f}, {0.25f, 0.9f}},
                          &green) &&
       ok;
  std::vector<Point2f> star;
  for (int i = 0; i < 10; ++i) {
    const double a = i * 3.14159265358979 / 5.0 + 3.14159265358979 / 2.0;
    const float r = (i % 2 == 0) ? 0.25f : 0.1f;
    star.push_back(
        {0.7f + r * static_cast<float>(std::cos(a)) * kHeight / kWidth, 0.65f + r * static_cast<float>(std::sin(a))});
  }
  ok = rend.DrawPolyline(star, &Theme::FocusColor(), 2.0f, true) && ok;

  // Row 2: single lines of growing width, line pairs, textured quads (plain,
  // tinted, blurred, additive).
  for (int i = 0; i < 4; ++i) {
    const float y = 0.3f - i * 0.08f;
    ok = rend.DrawLine(-0.95f, y, -0.45f, y + 0.05f, &white, 1.0f + 2.0f * i) && ok;
  }
  ok = rend.DrawLines({{-0.4f, 0.3f}, {-0.2f, 0.0f}, {-0.4f, 0.0f}, {-0.2f, 0.3f}}, &blue, 3.0f) && ok;
  ok = rend.DrawTexturedQuad(checker, -0.15f, 0.3f, 0.1f, -0.15f, 0, 0, 1, 1, &white, 0.0f, false) && ok;
  const GLColor tint(0.6f, 1.0f, 0.8f, 1.0f);
  ok = rend.DrawTexturedQuad(checker, 0.15f, 0.3f, 0.4f, -0.15f, 0, 0, 1, 1, &tint, 0.0f, false) && ok;
  ok = rend.DrawTexturedQuad(checker, 0.45f, 0.3f, 0.7f, -0.15f, 0, 0, 1, 1, &white, 1.5f, false) && ok;
  const GLColor glow(0.5f, 0.5f, 0.5f, 0.6f);
  ok = rend.DrawTexturedQuad(checker, 0.75f, 0.3f, 0.95f, -0.15f, 0, 0, 1, 1, &glow, 0.0f, true) && ok;

  // Row 3: a batch of glyph quads, and a clip cutting a wide bar.
  ok = rend.DrawGlyphQuads(checker, Tiles(), &white) && ok;
  rend.SetStencilTest(true);
  rend.SetStencilClip(0.0f, -0.45f, 0.6f, -0.85f);
  ok = rend.FillRect(-0.1f, -0.55f, 0.95f, -0.75f, &blue) && ok;
  rend.SetStencilTest(false);
  ok = rend.DrawPolyline({{0.0f, -0.45f}, {0.6f, -0.45f}, {0.6f, -0.85f}, {0.0f, -0.85f}}, &white, 1.0f, true) && ok;
  rend.EndPass();

  const GLuint textures[2] = {background, checker};
  glDeleteTextures(2, textures);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string output = argc > 1 ? argv[1] : "render-snapshot.png";
  Paths::SetCreateDirectories(false);
  Paths::SetWindowSize(kWidth, kHeight);

  CoreSDL sdl;
  if (!sdl.Init()) return 1;
  Rend rend;
  sdl.hooks.resize = [&rend](int w, int h) { rend.Resize(w, h); };
  rend.Resize(sdl.width, sdl.height);

  const bool drawn = DrawFrame(rend);
  const bool written = drawn && WriteBackBufferPng(output, sdl.width, sdl.height);
  if (written)
    std::printf("render_snapshot: wrote %s (%dx%d)\n", output.c_str(), sdl.width, sdl.height);
  else
    std::fprintf(stderr, "render_snapshot: %s\n", drawn ? "could not write the PNG" : "drawing failed");
  sdl.SwapWindow();
  rend.modern->Release();
  sdl.Destroy();
  return written ? 0 : 1;
}
