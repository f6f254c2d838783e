#pragma once
// Text: one TrueType font opened per pixel size through SDL2_ttf, the
// printable ASCII range rendered into one glyph atlas texture per size, and
// strings drawn as batches of textured cells. Text is UTF-8 and monospaced:
// every character takes one cell of the atlas's cell width. Characters past
// ASCII are rendered when first drawn into pages of their own (from the font,
// else from the system's fallback fonts); once the pages' memory cap is
// reached, or when no font has the character, it draws as a box mark.
//
// Sizes are normalised (below 8 -> 8, else rounded up to even, at most 256),
// so 13 and 14 share an atlas. The public calls catch what the font layer
// throws, log it and draw nothing.

#include <SDL2/SDL_opengl.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/render/gl_color.h"
#include "framework/render/text_line_pages.h"

typedef struct _TTF_Font TTF_Font;
class Rend;

// Where one character is drawn from: a texture and its cell, v down.
struct GlyphCell {
  GLuint texture = 0;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

// A texture of cells for characters past ASCII, filled as they appear.
struct GlyphPage {
  GLuint texture = 0;
  int columns = 1;
  int rows = 1;
  int used = 0;
};

struct FontAtlas {
  int size = 0;
  int cellWidth = 1;
  int cellHeight = 1;
  int columns = 16;
  int rows = 8;
  int width = 0;
  int height = 0;
  bool smooth = true;
  // The row of the cell the glyphs stand on (their baseline), from the top.
  int baseline = 0;
  GLuint texture = 0;
  // Cell of every code 0..127 and of the box mark (kMarkCell): (u0, v0)
  // top-left, (u1, v1) bottom-right, v down.
  static constexpr int kMarkCell = 128;
  float u0[kMarkCell + 1] = {};
  float v0[kMarkCell + 1] = {};
  float u1[kMarkCell + 1] = {};
  float v1[kMarkCell + 1] = {};
  std::vector<GlyphPage> pages;
  std::unordered_map<char32_t, GlyphCell> extra;
};

struct GlyphTexture {
  GLuint texture = 0;
  int width = 1;
  int height = 1;
};

struct TTFFontCache {
  bool ready = false;
  bool ownsLibrary = false;
  std::map<int, TTF_Font*> fonts;
  std::map<int, FontAtlas> atlases;
  std::map<std::pair<int, unsigned>, GlyphTexture> glyphs;
  // Per size, the fallback fonts in the order they are asked (null: not opened).
  std::map<int, std::vector<TTF_Font*>> fallbackFonts;
  bool fallbackChecked = false;
  std::vector<std::string> fallbackFiles;
  // Bytes of every size's glyph pages together, kept under pageByteCap.
  size_t pageBytes = 0;
};

// One run of a batch: x is the left edge, y the vertical centre (NDC).
struct TextRun {
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
};

class TTF {
 public:
  TTF();
  ~TTF();
  TTF(const TTF&) = delete;
  TTF& operator=(const TTF&) = delete;

  // Library, font file (falling back to the assets folder's and then the
  // system's copy of the font) and the base-size atlas; text is drawn with
  // `renderer` (nothing is drawn without one). False when no font can be
  // used; text then draws nothing.
  bool Init(Rend* renderer);
  Rend* Renderer() const { return renderer_; }
  // Deletes every texture and closes every font; the cache is not ready afterwards.
  void ReleaseGL();

  // Throwing accessors (std::runtime_error with the reason).
  FontAtlas& GetAtlas(int size);
  TTF_Font* OpenFont(int size);
  // Non-throwing: 0 / zeros with the reason logged.
  GLuint GetAtlasTexture(int size);
  // The atlas cell of a byte: codes past 127 get the empty cell of code 0.
  void GetGlyphUV(unsigned code, int size, float* u0, float* v0, float* u1, float* v1);
  // The cell of a code point, rendering it on first use (throws like GetAtlas).
  GlyphCell Glyph(char32_t code, int size);
  // The one text width: the text's characters times the cell width, in pixels.
  int TextWidth(std::string_view text, int size);
  // Atlas cell size in pixels, at least 1 (a fallback from the size when no atlas can be built).
  int GetCellWidth(int size);
  int GetCellHeight(int size);

  // x = left edge of the first cell, y = vertical centre, NDC. `scale` is ignored.
  void DrawText(const char* text, float x, float y, float scale, int size, const GLColor* color);
  void DrawText(const char* text, float x, float y, float scale, int size);
  // x = horizontal centre of the whole string.
  void DrawTextCentered(const char* text, float x, float y, float scale, int size, const GLColor* color);
  void DrawTextCentered(const char* text, float x, float y, float scale, int size);
  // x = right edge of the last cell.
  void DrawTextRight(const char* text, float x, float y, float scale, int size, const GLColor* color);
  void DrawTextRight(const char* text, float x, float y, float scale, int size);
  // Window pixels, origin bottom-left, y up: x = left edge, y = top edge.
  void DrawTextPx(const char* text, float x, float y, int size, const GLColor* color);
  void DrawTextPx(const char* text, float x, float y, int size);
  // Every run as DrawText at its own place, in one draw.
  void DrawTextBatch(const std::vector<TextRun>& runs, int size, const GLColor* color);
  void DrawGlyph(unsigned code, float x, float y, float scale, int size, const GLColor* color);
  void DrawGlyph(unsigned code, float x, float y, float scale, int size);
  void DrawGlyphPx(unsigned code, double x, double y, int size, const GLColor* color);
  void DrawGlyphPx(unsigned code, double x, double y, int size);
  // Codes up to 127 from the atlas; others from a texture of their own.
  void Codepoint3D(unsigned codePoint, float x, float y, float scale, int size, const GLColor* color);
  void Codepoint3D(unsigned codePoint, float x, float y, float scale, int size);

  // Below 8 -> 8; else rounded up to even and capped at 256.
  static int NormalizeSize(int size);

  int baseSize = 64;
  int baseCellWidth = 32;
  int glyphOffsetX = 0;
  std::string fontFile;
  int columns = 16;
  int rows = 8;
  bool smooth = true;
  // The cap on the glyph pages of all sizes together, and on one page's side.
  size_t pageByteCap = size_t{48} << 20;
  int pageSide = 1024;
  std::unique_ptr<TTFFontCache> cache;
  // Lines that stay drawn from shared page textures, one quad each
  // (TextLinePages); only while a frame is collected.
  TextLinePages lines;
  bool cacheLines = true;
  // The renderer finished collecting a frame: new lines are drawn into their pages.
  void FrameCollected();

 private:
  Rend* renderer_ = nullptr;
  // Shared body of the string calls: one quad per byte from `firstX` onwards.
  void DrawCells(const char* text, float firstX, float y, int size, const GLColor* color);
  // The string with its left edge at x minus `alignment` times its width.
  void DrawAligned(const char* text, float x, float y, int size, const GLColor* color, float alignment);
  // The assets folder's copy of the font, else the system's; "" when neither opens.
  std::string FallbackFontFile() const;
  FontAtlas BuildAtlas(int size);
  // The font that has the character: the interface's, else a fallback; null when none has it.
  TTF_Font* FontWith(char32_t code, int size);
  // Renders the character into a free page cell; the mark's cell when no room or no font.
  GlyphCell AddGlyph(FontAtlas& atlas, char32_t code);
};
