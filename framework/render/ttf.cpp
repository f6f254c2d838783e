/*
 * Turns font files into textures of equal-sized character cells and tells where each character
 * lies in them. A size is first rounded by NormalizeSize; GetAtlas then builds that size's atlas
 * of the ASCII characters on first use, through OpenFont and BuildAtlas. Other characters are
 * added one by one by Glyph and AddGlyph to extra pages, from the first font that has them. Fonts,
 * atlases and pages all live in the cache, which works only between Init and ReleaseGL. Inner
 * methods throw on failure, while the texture, UV and cell size getters catch this and return a
 * substitute.
 */
#include "framework/render/ttf.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "framework/core/core.h"
#include "framework/core/paths.h"
#include "framework/core/utf8_text.h"
#include "platform/system_font.h"

namespace {

// Bounds the table of remembered characters of each atlas, also when many of them share the mark's
// cell.
constexpr size_t kMaxExtraGlyphs = 1 << 14;

// Really opens the file, so one that exists but may not be read counts as missing.
bool CanOpen(const std::string& path) {
  if (path.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

struct Metrics {
  bool ok = false;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
};

// When `ok` is false the font gave no metrics and the numbers mean nothing. minx to maxx is the
// glyph's width, and maxy its height above the baseline.
Metrics GlyphMetrics(TTF_Font* font, unsigned code) {
  Metrics m;
  m.ok = TTF_GlyphMetrics32(font, code, &m.minx, &m.maxx, &m.miny, &m.maxy, &m.advance) == 0;
  return m;
}

// A rendered glyph in R, G, B, A byte order; null when it cannot be had.
SDL_Surface* ToRGBA(SDL_Surface* rendered) {
  // Takes over `rendered`: it is freed whether or not the conversion works, and the caller frees
  // only the result.
  if (!rendered) return nullptr;
  // On a little-endian machine this format lies in memory as R, G, B, A, which is why the readers
  // below take alpha at byte 3.
  SDL_Surface* converted = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(rendered);
  return converted;
}

GLuint UploadRGBA(const void* pixels, int width, int height, bool smooth) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// A box outlining the cell's middle: the mark of a character no font has.
void DrawMark(std::vector<unsigned char>& coverage, int stride, int cellX, int cellY, int W, int H) {
  // For a 10 x 20 cell the line is 1 thick and the box spans columns 1 to 8 and rows 4 to 15, so
  // marks side by side do not touch.
  const int t = std::max(1, H / 16);
  const int left = W / 6, right = W - 1 - W / 6;
  const int top = H / 5, bottom = H - 1 - H / 5;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const bool edge = r < top + t || r > bottom - t || c < left + t || c > right - t;
      if (edge) coverage[static_cast<size_t>(cellY + r) * stride + static_cast<size_t>(cellX + c)] = 255;
    }
}

// A rendered glyph's alpha in a W x H cell, its baseline (the surface's
// ascent) on the cell's, scaled down (area average) when it is wider or
// taller than the cell: a wide character still takes one cell.
std::vector<unsigned char> CellCoverage(SDL_Surface* glyph, int W, int H, int pad, int baseline, int fontAscent) {
  std::vector<unsigned char> cell(static_cast<size_t>(W) * H, 0);
  const int gw = std::max(glyph->w, 1), gh = std::max(glyph->h, 1);
  const double room = std::max(W - pad, 1);
  // Never above 1, so small glyphs are not enlarged. A 24 x 20 glyph in a 14 x 22 cell with pad 2
  // has room 12: the scale is 0.5, the result 12 x 10, and x is 1.
  const double scale = std::min({1.0, room / gw, static_cast<double>(H) / gh});
  const int dw = std::max(1, static_cast<int>(std::lround(gw * scale)));
  const int dh = std::max(1, static_cast<int>(std::lround(gh * scale)));
  const int x = std::max(0, pad / 2 + (static_cast<int>(room) - dw) / 2);
  // The ascent shrinks with the glyph, so the baselines still meet: baseline 17 and ascent 16 at
  // scale 0.5 give row 9. The clamp keeps the glyph inside the cell even if the baselines then
  // differ.
  const int top = std::clamp(baseline - static_cast<int>(std::lround(fontAscent * scale)), 0, std::max(H - dh, 0));
  SDL_LockSurface(glyph);
  const auto* pixels = static_cast<const unsigned char*>(glyph->pixels);
  for (int r = 0; r < dh && top + r < H; ++r) {
    // The source rows that fall on this target row, at least one. From 20 rows to 10, row 3
    // averages rows 6 and 7; at scale 1 each pixel is simply copied.
    const int sy0 = r * gh / dh, sy1 = std::max(sy0 + 1, (r + 1) * gh / dh);
    for (int c = 0; c < dw && x + c < W; ++c) {
      const int sx0 = c * gw / dw, sx1 = std::max(sx0 + 1, (c + 1) * gw / dw);
      unsigned sum = 0, n = 0;
      for (int sy = sy0; sy < sy1 && sy < glyph->h; ++sy)
        for (int sx = sx0; sx < sx1 && sx < glyph->w; ++sx, ++n)
          sum += pixels[static_cast<size_t>(sy) * glyph->pitch + static_cast<size_t>(sx) * 4 + 3];
      cell[static_cast<size_t>(top + r) * W + static_cast<size_t>(x + c)] = static_cast<unsigned char>(n ? sum / n : 0);
    }
  }
  SDL_UnlockSurface(glyph);
  return cell;
}

}  // namespace

// Opens nothing yet: fonts wait for Init and textures for the first use of a size.
TTF::TTF() : fontFile(Paths::GetFontFile()), cache(std::make_unique<TTFFontCache>()) {}

// Deletes textures, so the GL context must still be current here.
TTF::~TTF() {
  ReleaseGL();
  cache.reset();
}

// Gives even sizes from 8 to 256: 7 becomes 8, 13 becomes 14, 14 stays and 300 becomes 256. Fonts
// and atlases are keyed by the result, so 13 and 14 share one of each.
int TTF::NormalizeSize(int size) {
  if (size < 8) return 8;
  if (size >= 256) return 256;
  return (size + 1) & ~1;
}

// A candidate equal to fontFile is passed over, as that path is the one that has just failed. An
// empty result means no fallback can be opened.
std::string TTF::FallbackFontFile() const {
  const std::string assetsCopy = Paths::GetAssetsDir() + "/JetBrainsMono-Medium.ttf";
  if (assetsCopy != fontFile && CanOpen(assetsCopy)) return assetsCopy;
  // Nothing is shipped beside the program: the font comes from the system's package.
  const std::string systemCopy = platform::SystemFontFile();
  if (systemCopy != fontFile && CanOpen(systemCopy)) return systemCopy;
  return "";
}

bool TTF::Init(Rend* renderer) {
  renderer_ = renderer;
  if (!cache) cache = std::make_unique<TTFFontCache>();
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      CorePrint("<Error> TTF_Init() failed: %s\n", TTF_GetError());
      cache->ready = false;
      return false;
    }
    // Only a library started here is shut down by ReleaseGL; one that was already running is left
    // to whoever started it.
    cache->ownsLibrary = true;
  }
  // Must be set before OpenFont below, which throws while it is false.
  cache->ready = true;
  if (!CanOpen(fontFile)) {
    const std::string fallback = FallbackFontFile();
    if (fallback.empty()) {
      CorePrint("<Error> Font File '%s' not found.\n", fontFile.c_str());
      return false;
    }
    fontFile = fallback;
  }
  // The font must open; its atlases (the base size's too) are built when a
  // size is first drawn or measured: a start-up pays only for what it shows.
  try {
    OpenFont(baseSize);
  } catch (const std::exception&) {
    CorePrint("<Error> TTF::Init() - No TTF font available\n");
    return false;
  }
  return true;
}

// Fonts are closed before TTF_Quit, because a font must not outlive the library. Afterwards
// `ready` is false, so OpenFont and GetAtlas throw until Init has run again.
void TTF::ReleaseGL() {
  lines.Release();
  if (cache) {
    for (auto& [size, atlas] : cache->atlases) {
      if (atlas.texture) glDeleteTextures(1, &atlas.texture);
      for (GlyphPage& page : atlas.pages)
        if (page.texture) glDeleteTextures(1, &page.texture);
    }
    cache->atlases.clear();
    cache->pageBytes = 0;
    for (auto& [size, fonts] : cache->fallbackFonts)
      for (TTF_Font* font : fonts)
        if (font) TTF_CloseFont(font);
    cache->fallbackFonts.clear();
    for (auto& [key, glyph] : cache->glyphs) {
      if (glyph.texture) glDeleteTextures(1, &glyph.texture);
    }
    cache->glyphs.clear();
    for (auto& [size, font] : cache->fonts) {
      if (font) TTF_CloseFont(font);
    }
    cache->fonts.clear();
    if (cache->ownsLibrary && TTF_WasInit()) TTF_Quit();
    cache->ownsLibrary = false;
    cache->ready = false;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The cache owns the returned font, so callers must not close it. Throws when neither the set file
// nor the fallback opens.
TTF_Font* TTF::OpenFont(int size) {
  const int normalized = NormalizeSize(size);
  if (!cache || !cache->ready) throw std::runtime_error("TTF::Init() was not called");
  const auto found = cache->fonts.find(normalized);
  if (found != cache->fonts.end() && found->second) return found->second;
  TTF_Font* font = TTF_OpenFont(fontFile.c_str(), normalized);
  if (!font) {
    const std::string fallback = FallbackFontFile();
    if (!fallback.empty()) {
      font = TTF_OpenFont(fallback.c_str(), normalized);
      // Later sizes then open the fallback at once, so sizes opened from here on use the same
      // file.
      if (font) fontFile = fallback;
    }
  }
  if (!font) {
    const char* reason = TTF_GetError();
    throw std::runtime_error(reason && *reason ? reason : "TTF_OpenFont failed");
  }
  TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
  TTF_SetFontKerning(font, 1);
  TTF_SetFontStyle(font, TTF_STYLE_NORMAL);
  cache->fonts[normalized] = font;
  return font;
}

FontAtlas& TTF::GetAtlas(int size) {
  if (!cache) throw std::runtime_error("TTF not constructed");
  if (!cache->ready) throw std::runtime_error("TTF::Init() was not called");
  const int normalized = NormalizeSize(size);
  auto found = cache->atlases.find(normalized);
  if (found != cache->atlases.end()) return found->second;
  // BuildAtlas throws before anything is stored, so a failed size leaves no entry and is tried
  // again at the next call.
  return cache->atlases.emplace(normalized, BuildAtlas(normalized)).first->second;
}

FontAtlas TTF::BuildAtlas(int size) {
  TTF_Font* font = nullptr;
  try {
    font = OpenFont(size);
  } catch (const std::exception&) {
    font = nullptr;
  }
  if (!font) throw std::runtime_error("No TTF font available");

  // Each printable glyph's metrics, asked once: for the cell and again for
  // the glyph's place in it.
  Metrics metrics[128];
  for (unsigned code = 32; code <= 126; ++code) metrics[code] = GlyphMetrics(font, code);
  int maxAdvance = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  for (unsigned code = 32; code <= 126; ++code) {
    const Metrics& m = metrics[code];
    if (!m.ok) continue;
    maxAdvance = std::max(maxAdvance, m.advance);
    maxWidth = std::max(maxWidth, m.maxx - m.minx);
    maxHeight = std::max(maxHeight, m.maxy - m.miny);
  }

  FontAtlas atlas;
  atlas.size = size;
  atlas.smooth = smooth;
  const int pad = smooth ? 2 : 0;
  // The cell must hold the tallest of several measures, since a font's line skip, height and glyph
  // boxes need not agree. A tallest of 22 with a pad of 2 gives H = 24.
  const int tallest = std::max({1, size, std::max(1, TTF_FontLineSkip(font)), TTF_FontHeight(font), maxHeight});
  const int H = std::max(1, pad + tallest);
  // Keeps the proportions of the base cell unless a glyph needs more. With base size 16 and base
  // width 8, H = 24 asks for 12; a widest advance of 11 plus pad 2 asks for 13, so W is 13.
  const double ratio = baseSize > 0 ? static_cast<double>(baseCellWidth) / baseSize : 0.5;
  const int fromRatio = std::max(1, static_cast<int>(std::lround(H * ratio)));
  const int W = std::max(fromRatio, std::max(1, pad + std::max(maxWidth, maxAdvance)));
  const int C = columns > 0 ? columns : 16;
  int R = rows > 0 ? rows : 8;
  // The mark needs a cell after the ASCII ones: this is the smallest number of rows that contains
  // cell kMarkCell.
  if (C * R <= FontAtlas::kMarkCell) R = (C + FontAtlas::kMarkCell) / C;
  atlas.cellWidth = W;
  atlas.cellHeight = H;
  atlas.columns = C;
  atlas.rows = R;
  atlas.width = C * W;
  atlas.height = R * H;

  std::vector<unsigned char> coverage(static_cast<size_t>(atlas.width) * atlas.height, 0);
  // With linear filtering, half a texel off each side keeps samples from blending in the
  // neighbouring cell. For column 1, W = 13 and a width of 208, u runs from 13.5 / 208 to 25.5 /
  // 208.
  const float inset = smooth ? 0.5f : 0.0f;
  const int half = pad / 2;
  const int ascent = TTF_FontAscent(font);
  const double offsetScale = baseSize > 0 ? static_cast<double>(H) / baseSize : 1.0;
  const SDL_Color white = {255, 255, 255, 255};
  atlas.baseline = half + ascent;
  for (int j = 0; j <= FontAtlas::kMarkCell; ++j) {
    const int col = j % C;
    const int row = j / C;
    // Set before any `continue`, so cells that stay empty also have valid coordinates and draw as
    // blanks.
    atlas.u0[j] = (col * W + inset) / atlas.width;
    atlas.u1[j] = (col * W + W - inset) / atlas.width;
    atlas.v0[j] = (row * H + inset) / atlas.height;
    atlas.v1[j] = (row * H + H - inset) / atlas.height;
    if (j == FontAtlas::kMarkCell) {
      DrawMark(coverage, atlas.width, col * W, row * H, W, H);
      continue;
    }
    // Control codes have no picture; their cells stay transparent.
    if (j < 32 || j == 127) continue;
    SDL_Surface* glyph = ToRGBA(TTF_RenderGlyph_Blended(font, static_cast<Uint16>(j), white));
    if (!glyph) continue;
    if (glyph->w < 1 || glyph->h < 1) {
      SDL_FreeSurface(glyph);
      continue;
    }
    const Metrics& m = metrics[j];
    // Centres the glyph in the cell without its padding: W = 13, pad 2 and a 9 wide glyph give 1 +
    // (11 - 9) / 2 = 2, plus the offset scaled from the base size to this cell height.
    int x = static_cast<int>(std::lround(glyphOffsetX * offsetScale)) + half + (std::max(W - pad, 1) - glyph->w) / 2;
    x = std::clamp(x, 0, std::max(W - glyph->w, 0));
    int y = m.ok ? half + ascent - m.maxy : half + (std::max(H - pad, 1) - glyph->h) / 2;
    y = std::clamp(y, 0, std::max(H - glyph->h, 0));
    // Taken from where H landed after the clamp, because AddGlyph lines up the characters of other
    // fonts with this row.
    if (j == 'H') atlas.baseline = y + ascent;
    SDL_LockSurface(glyph);
    const auto* pixels = static_cast<const unsigned char*>(glyph->pixels);
    for (int r = 0; r < glyph->h; ++r) {
      for (int c = 0; c < glyph->w; ++c) {
        const unsigned char alpha = pixels[static_cast<size_t>(r) * glyph->pitch + static_cast<size_t>(c) * 4 + 3];
        if (alpha == 0) continue;
        const size_t index = static_cast<size_t>(row * H + y + r) * atlas.width + static_cast<size_t>(col * W + x + c);
        if (index >= coverage.size()) continue;
        coverage[index] = std::max(coverage[index], alpha);
      }
    }
    SDL_UnlockSurface(glyph);
    SDL_FreeSurface(glyph);
  }

  // White everywhere with the coverage in alpha alone, so the draw colour tints the glyph and
  // filtering brings no dark fringe in from transparent texels.
  std::vector<unsigned char> rgba(coverage.size() * 4, 255);
  for (size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];
  atlas.texture = UploadRGBA(rgba.data(), atlas.width, atlas.height, smooth);
  return atlas;
}

// Turns a failure into 0, which callers such as TextGrid take as nothing to draw with.
GLuint TTF::GetAtlasTexture(int size) {
  try {
    return GetAtlas(size).texture;
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::GetAtlasTexture() - %s\n", e.what());
    return 0;
  }
}

// The four pointers must be valid, as they are written on success and failure alike. A failure
// gives an all-zero rectangle.
void TTF::GetGlyphUV(unsigned code, int size, float* u0, float* v0, float* u1, float* v1) {
  try {
    const FontAtlas& atlas = GetAtlas(size);
    // Bytes of multi-byte characters take a cell too: the empty one of code 0.
    const unsigned cell = code < 128 ? code : 0;
    *u0 = atlas.u0[cell];
    *v0 = atlas.v0[cell];
    *u1 = atlas.u1[cell];
    *v1 = atlas.v1[cell];
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::GetGlyphUV() - %s\n", e.what());
    *u0 = *v0 = *u1 = *v1 = 0.0f;
  }
}

int TTF::GetCellWidth(int size) {
  try {
    return std::max(1, GetAtlas(size).cellWidth);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::GetCellWidth() - %s\n", e.what());
    // Without an atlas the width is estimated from the base cell, so layout still gets a usable
    // number: base 16 and width 8 give 10 for size 20. The clamp bounds odd settings.
    const double ratio = baseSize > 0 ? std::clamp(static_cast<double>(baseCellWidth) / baseSize, 0.2, 1.5) : 0.5;
    return std::max(1, static_cast<int>(std::lround(std::max(size, 1) * ratio)));
  }
}

int TTF::GetCellHeight(int size) {
  try {
    return std::max(1, GetAtlas(size).cellHeight);
  } catch (const std::exception& e) {
    CorePrint("<Error> TTF::GetCellHeight() - %s\n", e.what());
    // The estimate here is the asked size itself, not rounded by NormalizeSize.
    return std::max(size, 1);
  }
}

// The main font wins, then the fallback files in the platform's order; null means that none has
// the character.
TTF_Font* TTF::FontWith(char32_t code, int size) {
  TTF_Font* main = OpenFont(size);
  if (TTF_GlyphIsProvided32(main, code)) return main;
  if (!cache->fallbackChecked) {
    // Set before the search, so the files are tested and the warnings printed once, not for each
    // unknown character.
    cache->fallbackChecked = true;
    for (const char* file : platform::SystemFallbackFontFiles()) {
      if (CanOpen(file)) {
        cache->fallbackFiles.emplace_back(file);
      } else {
        CorePrint("<Warning> Fallback font '%s' not found: characters the interface font lacks may draw as boxes\n",
                  file);
      }
    }
  }
  // Entry i belongs to fallbackFiles[i]. Each font is opened only when a character gets as far as
  // it; one that fails stays null and is tried again next time.
  std::vector<TTF_Font*>& fonts = cache->fallbackFonts[NormalizeSize(size)];
  if (fonts.size() < cache->fallbackFiles.size()) fonts.resize(cache->fallbackFiles.size(), nullptr);
  for (size_t i = 0; i < fonts.size(); ++i) {
    if (!fonts[i]) {
      fonts[i] = TTF_OpenFont(cache->fallbackFiles[i].c_str(), NormalizeSize(size));
      if (!fonts[i]) continue;
      TTF_SetFontHinting(fonts[i], TTF_HINTING_NORMAL);
    }
    if (TTF_GlyphIsProvided32(fonts[i], code)) return fonts[i];
  }
  return nullptr;
}

// Whatever goes wrong after the main font is open, the result is the mark's cell in the base
// atlas, so the caller has something to draw.
GlyphCell TTF::AddGlyph(FontAtlas& atlas, char32_t code) {
  constexpr int m = FontAtlas::kMarkCell;
  const GlyphCell mark{atlas.texture, atlas.u0[m], atlas.v0[m], atlas.u1[m], atlas.v1[m]};
  TTF_Font* font = FontWith(code, atlas.size);
  if (!font) return mark;
  const int W = atlas.cellWidth, H = atlas.cellHeight;
  // Only the last page takes new characters, so a new one is made once it is full.
  if (atlas.pages.empty() || atlas.pages.back().used >= atlas.pages.back().columns * atlas.pages.back().rows) {
    GlyphPage page;
    // At least one column, even for a cell wider than pageSide. The texture is sized to the whole
    // cells: with pageSide 256 and 13 x 24 cells it has 16 x 10 of them and measures 208 x 240.
    page.columns = std::clamp(pageSide / W, 1, 16);
    page.rows = std::clamp(pageSide / H, 1, 16);
    const size_t bytes = static_cast<size_t>(page.columns) * W * page.rows * H * 4;
    // Full: later characters draw as the mark rather than grow memory without end.
    if (cache->pageBytes + bytes > pageByteCap) return mark;
    const std::vector<unsigned char> clear = [&] {
      std::vector<unsigned char> rgba(bytes, 255);
      for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 0;
      return rgba;
    }();
    page.texture = UploadRGBA(clear.data(), page.columns * W, page.rows * H, atlas.smooth);
    // Counted over the atlases of all sizes together, so one busy size can use up the room of the
    // others until ReleaseGL.
    cache->pageBytes += bytes;
    atlas.pages.push_back(page);
  }
  const SDL_Color white = {255, 255, 255, 255};
  SDL_Surface* glyph = ToRGBA(TTF_RenderGlyph32_Blended(font, code, white));
  if (!glyph) return mark;
  const int pad = atlas.smooth ? 2 : 0;
  const std::vector<unsigned char> coverage = CellCoverage(glyph, W, H, pad, atlas.baseline, TTF_FontAscent(font));
  SDL_FreeSurface(glyph);
  std::vector<unsigned char> rgba(coverage.size() * 4, 255);
  for (size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];

  GlyphPage& page = atlas.pages.back();
  // Cells fill row by row: with 16 columns, cell 18 is column 2 of row 1.
  const int col = page.used % page.columns, row = page.used / page.columns;
  // Raised only after the glyph has been rendered, so a failed character uses up no cell.
  ++page.used;
  glBindTexture(GL_TEXTURE_2D, page.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, col * W, row * H, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  const float inset = atlas.smooth ? 0.5f : 0.0f;
  const float pw = static_cast<float>(page.columns * W), ph = static_cast<float>(page.rows * H);
  return {page.texture, (col * W + inset) / pw, (row * H + inset) / ph, (col * W + W - inset) / pw,
          (row * H + H - inset) / ph};
}

// Unlike the getters above, it lets the exceptions of GetAtlas through. Characters that ended as
// the mark are remembered too, so the fonts are not searched for them at every draw.
GlyphCell TTF::Glyph(char32_t code, int size) {
  FontAtlas& atlas = GetAtlas(size);
  if (code < 128) return {atlas.texture, atlas.u0[code], atlas.v0[code], atlas.u1[code], atlas.v1[code]};
  const auto found = atlas.extra.find(code);
  if (found != atlas.extra.end()) return found->second;
  const GlyphCell cell = AddGlyph(atlas, code);
  // Past the cap on pages the table stops growing too: such characters keep drawing as the mark.
  if (atlas.extra.size() < kMaxExtraGlyphs) atlas.extra.emplace(code, cell);
  return cell;
}

// Counts characters, not bytes, as each takes one cell however wide its glyph: a two-byte letter
// counts once, and 5 characters in 13 pixel cells give 65.
int TTF::TextWidth(std::string_view text, int size) {
  return static_cast<int>(utf8::CharCount(text)) * GetCellWidth(size);
}
