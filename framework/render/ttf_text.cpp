// The text calls of TTF: strings as batches of glyph cells, one per texture
// (the ASCII atlas first, then the pages of other characters).
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "framework/core/core.h"
#include "framework/core/utf8_text.h"
#include "framework/render/rend.h"
#include "framework/render/ttf.h"

namespace {

const GLColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Quads of one texture. Cleared at every call, capacity kept: steady text
// drawing does not allocate.
struct QuadBatch {
  GLuint texture = 0;
  std::vector<GlyphQuad> quads;
};
thread_local std::vector<QuadBatch> t_batches;
thread_local size_t t_batchCount = 0;

void ClearBatches(GLuint atlasTexture, size_t reserve) {
  if (t_batches.empty()) t_batches.emplace_back();
  for (size_t i = 0; i < t_batchCount; ++i) t_batches[i].quads.clear();
  t_batches[0].texture = atlasTexture;
  t_batches[0].quads.reserve(reserve);
  t_batchCount = 1;
}

std::vector<GlyphQuad>& BatchOf(GLuint texture) {
  for (size_t i = 0; i < t_batchCount; ++i)
    if (t_batches[i].texture == texture) return t_batches[i].quads;
  if (t_batchCount == t_batches.size()) t_batches.emplace_back();
  QuadBatch& batch = t_batches[t_batchCount++];
  batch.texture = texture;
  batch.quads.clear();
  return batch.quads;
}

// The window's size in pixels from the font's renderer; 1 x 1 without one.
void WindowSize(const TTF& font, float& width, float& height) {
  const Rend* rend = font.Renderer();
  width = rend ? static_cast<float>(rend->WindowWidth()) : 1.0f;
  height = rend ? static_cast<float>(rend->WindowHeight()) : 1.0f;
}

// One cell standing upright: its bottom-left corner samples the cell's bottom
// (v1), its top-right corner the cell's top (v0).
GlyphQuad UprightQuad(float left, float bottom, float right, float top, float u0, float v0, float u1, float v1) {
  GlyphQuad q;
  q.x0 = left;
  q.y0 = bottom;
  q.x1 = right;
  q.y1 = top;
  q.u0 = u0;
  q.v0 = v1;
  q.u1 = u1;
  q.v1 = v0;
  return q;
}

// The atlas of a size with its cell in window units: cw the width, hh half the height.
struct CellFrame {
  GLuint texture = 0;
  const FontAtlas* atlas = nullptr;
  float windowWidth = 1.0f;
  float windowHeight = 1.0f;
  float cw = 0.0f;
  float hh = 0.0f;
};

void Submit(Rend* rend, const GLColor* color) {
  if (!rend) return;
  bool any = false;
  for (size_t i = 0; i < t_batchCount; ++i) any = any || !t_batches[i].quads.empty();
  if (!any || !rend->BeginPass()) return;
  for (size_t i = 0; i < t_batchCount; ++i)
    if (!t_batches[i].quads.empty()) rend->DrawGlyphQuads(t_batches[i].texture, t_batches[i].quads, color);
  rend->EndPass();
}

// A line's place on one axis (window pixels): the whole pixel its quad
// starts at and the fraction its glyphs sit past it, in kSteps of a pixel
// (finer than the rasteriser's step, so that the slot's glyphs sample where
// the glyph-by-glyph drawing's do). `drift` is how far, in 256ths (the
// rasteriser's step), that drawing's own rounding may move an edge. False
// when that may carry an edge across the pixel centres (half a pixel):
// which pixels the glyphs cover would then turn on that rounding.
constexpr int kSteps = 1 << 16;

bool SplitPixel(double at, double drift, int& whole, int& fraction) {
  if (!std::isfinite(at) || std::abs(at) > 1e7) return false;
  const double floor = std::floor(at);
  const double steps = (at - floor) * 256.0;
  fraction = static_cast<int>(std::lround((at - floor) * kSteps));
  whole = static_cast<int>(floor);
  const long low = std::lround(steps - drift);
  const long high = std::lround(steps + drift);
  if (fraction == kSteps) {
    fraction = 0;
    ++whole;
  }
  return high < 128 || low > 128 || (low == 128 && high == 128);
}

// The drift of the glyph-by-glyph drawing (in 256ths of a pixel): across,
// cell after cell added in single precision; up, one edge computed once.
constexpr double kDriftAcross = 1.5;
constexpr double kDriftUp = 0.1;

thread_local std::vector<GlyphCell> t_cells;

}  // namespace

// False (nothing to draw) when the size has no atlas texture.
static bool FrameCells(TTF& font, int size, CellFrame& frame) {
  frame.texture = font.GetAtlasTexture(size);
  if (frame.texture == 0) return false;
  frame.atlas = &font.GetAtlas(size);
  WindowSize(font, frame.windowWidth, frame.windowHeight);
  frame.cw = 2.0f * frame.atlas->cellWidth / frame.windowWidth;
  frame.hh = frame.atlas->cellHeight / frame.windowHeight;
  return true;
}

void TTF::FrameCollected() {
  if (renderer_ && renderer_->modern) lines.FrameCollected(*renderer_->modern);
}

// A piece of a line whose bottom-left corner sits at (left, bottom) window
// pixels, as one quad from its page slot added to the batches; false when it
// is drawn glyph by glyph (not drawn in an earlier frame, no room).
static bool DrawFromPage(TTF& font, Rend& rend, std::string_view text, double left, double bottom, int size,
                         const CellFrame& cells) {
  int x = 0, fractionX = 0, y = 0, fractionY = 0;
  if (!SplitPixel(left, kDriftAcross, x, fractionX) || !SplitPixel(bottom, kDriftUp, y, fractionY)) return false;
  const FontAtlas& atlas = *cells.atlas;
  const TextLineKey key{text, atlas.size, fractionX, fractionY};
  // The slot holds the pixels whose centres the glyph cells cover: a cell
  // past a pixel's middle leaves its first pixel empty and reaches into the
  // pixel after its last, so the slot starts one pixel on. No wider than the
  // glyphs drawn one by one, a line from a page meets no more of what lies
  // beside it (the next row of a table) than they do.
  const int shiftX = fractionX > kSteps / 2 ? 1 : 0;
  const int shiftY = fractionY > kSteps / 2 ? 1 : 0;
  const TextLineSlot* slot = font.lines.Find(key);
  if (!slot) {
    if (!font.lines.Seen(key)) return false;
    t_cells.clear();
    utf8::ForEachCharacter(text, [&](char32_t code, size_t) { t_cells.push_back(font.Glyph(code, size)); });
    if (t_cells.empty()) return false;
    const int width = static_cast<int>(t_cells.size()) * atlas.cellWidth;
    const int height = atlas.cellHeight;
    slot = font.lines.Insert(key, width, height, *rend.modern);
    if (!slot) return false;
    // The cells as the glyph-by-glyph drawing places them, in the page's NDC.
    const double pageWidth = slot->pageWidth;
    const double pageHeight = slot->pageHeight;
    const auto ndcX = [pageWidth](double pixel) { return static_cast<float>(2.0 * pixel / pageWidth - 1.0); };
    const auto ndcY = [pageHeight](double pixel) { return static_cast<float>(2.0 * pixel / pageHeight - 1.0); };
    const double cellBottom = slot->y + static_cast<double>(fractionY) / kSteps - shiftY;
    double cellLeft = slot->x + static_cast<double>(fractionX) / kSteps - shiftX;
    for (const GlyphCell& g : t_cells) {
      font.lines.AddFill({g.texture, ndcX(cellLeft), ndcY(cellBottom), ndcX(cellLeft + atlas.cellWidth),
                          ndcY(cellBottom + atlas.cellHeight), g.u0, g.v1, g.u1, g.v0});
      cellLeft += atlas.cellWidth;
    }
  }
  const float ww = cells.windowWidth;
  const float wh = cells.windowHeight;
  const float pageWidth = static_cast<float>(slot->pageWidth);
  const float pageHeight = static_cast<float>(slot->pageHeight);
  GlyphQuad q;
  q.x0 = 2.0f * static_cast<float>(x + shiftX) / ww - 1.0f;
  q.y0 = 2.0f * static_cast<float>(y + shiftY) / wh - 1.0f;
  q.x1 = 2.0f * static_cast<float>(x + shiftX + slot->width) / ww - 1.0f;
  q.y1 = 2.0f * static_cast<float>(y + shiftY + slot->height) / wh - 1.0f;
  q.u0 = static_cast<float>(slot->x) / pageWidth;
  q.v0 = static_cast<float>(slot->y) / pageHeight;
  q.u1 = static_cast<float>(slot->x + slot->width) / pageWidth;
  q.v1 = static_cast<float>(slot->y + slot->height) / pageHeight;
  BatchOf(slot->texture).push_back(q);
  return true;
}

namespace {

// Which pieces of the line last given to PagePieces were drawn from pages.
thread_local std::vector<bool> t_fromPage;

// A line (bottom-left corner at window pixels left, bottom) drawn from page
// slots where it can, in pieces of at most a page's width, while a frame is
// collected. Returns the piece length in characters (0: nothing drawn so);
// the caller draws the glyphs of the other pieces (Skip).
size_t PagePieces(TTF& font, std::string_view text, double left, double bottom, int size, const CellFrame& cells) {
  Rend* rend = font.Renderer();
  t_fromPage.clear();
  if (!font.cacheLines || text.empty() || !rend || !rend->Collecting() || !rend->modern) return 0;
  const int cellWidth = cells.atlas->cellWidth;
  const auto piece = static_cast<size_t>(std::max((font.lines.pageSide - 1) / cellWidth, 0));
  if (piece == 0) return 0;
  bool any = false;
  size_t characters = 0;
  size_t start = 0;
  const auto flush = [&](size_t end) {
    const double pieceLeft = left + static_cast<double>(t_fromPage.size() * piece) * cellWidth;
    const bool drawn = DrawFromPage(font, *rend, text.substr(start, end - start), pieceLeft, bottom, size, cells);
    t_fromPage.push_back(drawn);
    any = any || drawn;
    start = end;
  };
  utf8::ForEachCharacter(text, [&](char32_t, size_t offset) {
    if (characters > 0 && characters % piece == 0) flush(offset);
    ++characters;
  });
  flush(text.size());
  return any ? piece : 0;
}

// Whether the character at `index` was drawn with its piece from a page.
bool Skip(size_t index, size_t piece) { return piece != 0 && t_fromPage[index / piece]; }

}  // namespace

void TTF::DrawCells(const char* text, float firstX, float y, int size, const GLColor* color) {
  if (!text || !*text) return;
  CellFrame cells;
  if (!FrameCells(*this, size, cells)) return;
  const float cw = cells.cw;
  const float hh = cells.hh;
  const std::string_view view(text);
  ClearBatches(cells.texture, view.size());
  const size_t piece = PagePieces(*this, view, (static_cast<double>(firstX) + 1.0) * 0.5 * cells.windowWidth,
                                  (static_cast<double>(y - hh) + 1.0) * 0.5 * cells.windowHeight, size, cells);
  float x = firstX;
  size_t index = 0;
  utf8::ForEachCharacter(view, [&](char32_t code, size_t) {
    if (!Skip(index++, piece)) {
      const GlyphCell g = Glyph(code, size);
      BatchOf(g.texture).push_back(UprightQuad(x, y - hh, x + cw, y + hh, g.u0, g.v0, g.u1, g.v1));
    }
    x += cw;
  });
  Submit(renderer_, color);
}

void TTF::DrawText(const char* text, float x, float y, float /*scale*/, int size, const GLColor* color) {
  try {
    DrawCells(text, x, y, size, color);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::DrawText() - %s\n", e.what());
  }
}

void TTF::DrawText(const char* text, float x, float y, float scale, int size) {
  DrawText(text, x, y, scale, size, &kWhite);
}

void TTF::DrawAligned(const char* text, float x, float y, int size, const GLColor* color, float alignment) {
  if (!text || !*text) return;
  try {
    CellFrame cells;
    if (!FrameCells(*this, size, cells)) return;
    DrawCells(text, x - static_cast<float>(utf8::CharCount(text)) * cells.cw * alignment, y, size, color);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::%s() - %s\n", alignment < 1.0f ? "DrawTextCentered" : "DrawTextRight", e.what());
  }
}

void TTF::DrawTextCentered(const char* text, float x, float y, float /*scale*/, int size, const GLColor* color) {
  DrawAligned(text, x, y, size, color, 0.5f);
}

void TTF::DrawTextCentered(const char* text, float x, float y, float scale, int size) {
  DrawTextCentered(text, x, y, scale, size, &kWhite);
}

void TTF::DrawTextRight(const char* text, float x, float y, float /*scale*/, int size, const GLColor* color) {
  DrawAligned(text, x, y, size, color, 1.0f);
}

void TTF::DrawTextRight(const char* text, float x, float y, float scale, int size) {
  DrawTextRight(text, x, y, scale, size, &kWhite);
}

void TTF::DrawTextPx(const char* text, float x, float y, int size, const GLColor* color) {
  if (!text || !*text) return;
  try {
    CellFrame cells;
    if (!FrameCells(*this, size, cells)) return;
    const FontAtlas& atlas = *cells.atlas;
    const float ww = cells.windowWidth;
    const float wh = cells.windowHeight;
    const std::string_view view(text);
    ClearBatches(cells.texture, view.size());
    const size_t piece = PagePieces(*this, view, x, static_cast<double>(y) - atlas.cellHeight, size, cells);
    float left = x;
    size_t index = 0;
    utf8::ForEachCharacter(view, [&](char32_t code, size_t) {
      if (!Skip(index++, piece)) {
        const GlyphCell g = Glyph(code, size);
        BatchOf(g.texture).push_back(UprightQuad(2.0f * left / ww - 1.0f, 2.0f * (y - atlas.cellHeight) / wh - 1.0f,
                                                 2.0f * (left + atlas.cellWidth) / ww - 1.0f, 2.0f * y / wh - 1.0f,
                                                 g.u0, g.v0, g.u1, g.v1));
      }
      left += static_cast<float>(atlas.cellWidth);
    });
    Submit(renderer_, color);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::DrawTextPx() - %s\n", e.what());
  }
}

void TTF::DrawTextPx(const char* text, float x, float y, int size) { DrawTextPx(text, x, y, size, &kWhite); }

void TTF::DrawTextBatch(const std::vector<TextRun>& runs, int size, const GLColor* color) {
  try {
    size_t total = 0;
    for (const TextRun& run : runs) total += run.text.size();
    if (total == 0) return;
    CellFrame cells;
    if (!FrameCells(*this, size, cells)) return;
    const float cw = cells.cw;
    const float hh = cells.hh;
    ClearBatches(cells.texture, total);
    for (const TextRun& run : runs) {
      const size_t piece = PagePieces(*this, run.text, (static_cast<double>(run.x) + 1.0) * 0.5 * cells.windowWidth,
                                      (static_cast<double>(run.y - hh) + 1.0) * 0.5 * cells.windowHeight, size, cells);
      float x = run.x;
      size_t index = 0;
      utf8::ForEachCharacter(run.text, [&](char32_t code, size_t) {
        if (!Skip(index++, piece)) {
          const GlyphCell g = Glyph(code, size);
          BatchOf(g.texture).push_back(UprightQuad(x, run.y - hh, x + cw, run.y + hh, g.u0, g.v0, g.u1, g.v1));
        }
        x += cw;
      });
    }
    Submit(renderer_, color);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::DrawTextBatch() - %s\n", e.what());
  }
}

void TTF::DrawGlyph(unsigned code, float x, float y, float /*scale*/, int size, const GLColor* color) {
  try {
    CellFrame cells;
    Rend* rend = renderer_;
    if (!FrameCells(*this, size, cells) || !rend) return;
    const float cw = cells.cw;
    const float hh = cells.hh;
    const GlyphCell g = Glyph(code, size);
    rend->DrawTexturedQuad(g.texture, x, y - hh, x + cw, y + hh, g.u0, g.v1, g.u1, g.v0, color, 0.0f, false);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::DrawGlyph() - %s\n", e.what());
  }
}

void TTF::DrawGlyph(unsigned code, float x, float y, float scale, int size) {
  DrawGlyph(code, x, y, scale, size, &kWhite);
}

void TTF::DrawGlyphPx(unsigned code, double x, double y, int size, const GLColor* color) {
  try {
    CellFrame cells;
    Rend* rend = renderer_;
    if (!FrameCells(*this, size, cells) || !rend) return;
    const FontAtlas& atlas = *cells.atlas;
    const float ww = cells.windowWidth;
    const float wh = cells.windowHeight;
    const GlyphCell g = Glyph(code, size);
    const auto nx = [&](double px) { return static_cast<float>(2.0 * px / ww - 1.0); };
    const auto ny = [&](double py) { return static_cast<float>(2.0 * py / wh - 1.0); };
    rend->DrawTexturedQuad(g.texture, nx(x), ny(y - atlas.cellHeight), nx(x + atlas.cellWidth), ny(y), g.u0, g.v1, g.u1,
                           g.v0, color, 0.0f, false);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::DrawGlyphPx() - %s\n", e.what());
  }
}

void TTF::DrawGlyphPx(unsigned code, double x, double y, int size) { DrawGlyphPx(code, x, y, size, &kWhite); }

void TTF::Codepoint3D(unsigned codePoint, float x, float y, float scale, int size, const GLColor* color) {
  if (codePoint <= 127) {
    DrawGlyph(codePoint, x, y, scale, size, color);
    return;
  }
  try {
    const int normalized = NormalizeSize(size);
    if (!cache) throw std::runtime_error("TTF not constructed");
    const auto key = std::make_pair(normalized, codePoint);
    auto found = cache->glyphs.find(key);
    if (found == cache->glyphs.end()) {
      TTF_Font* font = OpenFont(normalized);
      const SDL_Color white = {255, 255, 255, 255};
      SDL_Surface* rendered = TTF_RenderGlyph32_Blended(font, codePoint, white);
      if (!rendered) rendered = TTF_RenderGlyph32_Blended(font, '?', white);
      if (!rendered) throw std::runtime_error("TTF_RenderGlyph32_Blended failed");
      SDL_Surface* converted = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
      SDL_FreeSurface(rendered);
      if (!converted) throw std::runtime_error("SDL_ConvertSurfaceFormat failed");
      GlyphTexture glyph;
      glyph.width = std::max(converted->w, 1);
      glyph.height = std::max(converted->h, 1);
      // Tightly packed rows for the upload.
      std::vector<unsigned char> packed(static_cast<size_t>(converted->w) * converted->h * 4);
      SDL_LockSurface(converted);
      for (int r = 0; r < converted->h; ++r)
        std::memcpy(&packed[static_cast<size_t>(r) * converted->w * 4],
                    static_cast<const unsigned char*>(converted->pixels) + static_cast<size_t>(r) * converted->pitch,
                    static_cast<size_t>(converted->w) * 4);
      SDL_UnlockSurface(converted);
      glGenTextures(1, &glyph.texture);
      glBindTexture(GL_TEXTURE_2D, glyph.texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, converted->w, converted->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, packed.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      SDL_FreeSurface(converted);
      found = cache->glyphs.emplace(key, glyph).first;
    }
    const GlyphTexture& glyph = found->second;
    CellFrame cells;
    if (!FrameCells(*this, normalized, cells)) return;
    const FontAtlas& atlas = *cells.atlas;
    const float cw = cells.cw;
    const float hh = cells.hh;
    const float drawnW = std::min(static_cast<float>(glyph.width) / atlas.cellWidth, 1.0f) * cw;
    const float drawnH = std::min(static_cast<float>(glyph.height) / atlas.cellHeight, 1.0f) * 2.0f * hh;
    const float left = x + (cw - drawnW) / 2.0f;
    Rend* rend = renderer_;
    if (rend)
      rend->DrawTexturedQuad(glyph.texture, left, y - drawnH / 2.0f, left + drawnW, y + drawnH / 2.0f, 0.0f, 1.0f, 1.0f,
                             0.0f, color, 0.0f, false);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::Codepoint3D() - %s\n", e.what());
  }
}

void TTF::Codepoint3D(unsigned codePoint, float x, float y, float scale, int size) {
  Codepoint3D(codePoint, x, y, scale, size, &kWhite);
}
