#pragma once
// Text: one TrueType font opened per pixel size through SDL2_ttf, the
// printable ASCII range rendered into one glyph atlas texture per size, and
// strings drawn as one batch of textured cells. All text is monospaced: every
// byte takes one cell of the atlas's cell width.
//
// Sizes are normalised (below 8 -> 8, else rounded up to even, at most 256),
// so 13 and 14 share an atlas. The public calls catch what the font layer
// throws, log it and draw nothing.

#include <SDL2/SDL_opengl.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/render/gl_color.h"

typedef struct _TTF_Font TTF_Font;
class Rend;

struct FontAtlas {
  int size = 0;
  int cellWidth = 1;
  int cellHeight = 1;
  int columns = 16;
  int rows = 8;
  int width = 0;
  int height = 0;
  bool smooth = true;
  GLuint texture = 0;
  // Cell of every code 0..127: (u0, v0) top-left, (u1, v1) bottom-right, v down.
  float u0[128] = {};
  float v0[128] = {};
  float u1[128] = {};
  float v1[128] = {};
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
  void GetGlyphUV(unsigned code, int size, float* u0, float* v0, float* u1, float* v1);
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
  std::unique_ptr<TTFFontCache> cache;

 private:
  Rend* renderer_ = nullptr;
  // Shared body of the string calls: one quad per byte from `firstX` onwards.
  void DrawCells(const char* text, float firstX, float y, int size, const GLColor* color);
  // The string with its left edge at x minus `alignment` times its width.
  void DrawAligned(const char* text, float x, float y, int size, const GLColor* color, float alignment);
  // The assets folder's copy of the font, else the system's; "" when neither opens.
  std::string FallbackFontFile() const;
  FontAtlas BuildAtlas(int size);
};
