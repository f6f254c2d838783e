#pragma once
// Laid-out lines of text kept in a few shared page textures: a line that
// shows frame after frame is drawn as one quad sampled nearest from its slot
// instead of a blended, filtered quad per glyph. A slot holds the line's
// glyphs white, drawn once at the fraction of a pixel the line sits on, so
// the quad itself lies on whole pixels. All lines of a page share its
// texture: their quads join the frame's runs like glyph quads do.
//
// A line gets a slot only when an earlier collected frame drew it too (a
// line drawn once stays glyph by glyph). The pages are bounded in number;
// when none has room, the least recently used one that neither the frame
// being collected nor the last one drew from is emptied and reused (the last
// frame's list still names its slots, and an equal list is not drawn again).
// Slots are filled at the end of the frame's collection, before its list is
// submitted. A page's lines keep their texts in the page's blocks and are
// found through one flat index, so a line makes no allocation of its own:
// they all go when their page is emptied.

#include <SDL2/SDL_opengl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "framework/core/text_blocks.h"

struct GlyphQuad;
class ModernRenderer;

// What decides a line's slot: its text, its atlas size and the fraction of a
// pixel (in 65536ths) its bottom-left corner sits past a whole pixel.
struct TextLineKey {
  std::string_view text;
  int size = 0;
  int fractionX = 0;
  int fractionY = 0;
  uint64_t Hash() const;
};

// A line's place in a page, in page pixels (origin bottom-left).
struct TextLineSlot {
  GLuint texture = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The page's size.
  int pageWidth = 1;
  int pageHeight = 1;
};

// One glyph cell to draw into a slot: page NDC and the glyph's texture cell.
struct TextLineFill {
  GLuint glyphTexture = 0;
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
};

class TextLinePages {
 public:
  TextLinePages() = default;
  ~TextLinePages() = default;
  TextLinePages(const TextLinePages&) = delete;
  TextLinePages& operator=(const TextLinePages&) = delete;

  // The slot of a filled line, marked used by this frame; null when the
  // line has none. A slot returned here or by Insert stays valid until the
  // next Insert.
  const TextLineSlot* Find(const TextLineKey& key);
  // Notes a line drawn glyph by glyph; true when an earlier frame drew it
  // too, so it may have a slot now.
  bool Seen(const TextLineKey& key);
  // A slot of width x height for `key`, its fill to be given with AddFill;
  // null when no page has room and none may be emptied (a frame makes at
  // most one new page), the line is larger
  // than a page, or `renderer` cannot draw into a page (then never again).
  const TextLineSlot* Insert(const TextLineKey& key, int width, int height, ModernRenderer& renderer);
  // One glyph cell of the slot just inserted.
  void AddFill(const TextLineFill& fill);
  // End of a frame's collection: the new slots are drawn into their pages
  // with `renderer`, and the frame counts.
  void FrameCollected(ModernRenderer& renderer);
  // Deletes every texture and forgets every line (shutdown, a lost GL context).
  void Release();

  size_t Pages() const { return pages_.size(); }
  size_t Bytes() const;
  size_t Lines() const { return indexed_; }
  // Pages emptied for reuse since start.
  uint64_t Resets() const { return resets_; }
  uint64_t Frame() const { return frame_; }
  // The textures of the pages (for the tests).
  std::vector<GLuint> Textures() const;

  // A page's width and height in pixels, and how many pages there may be:
  // a few pages hold a whole window of text, and the lines two frames draw
  // always fit. Pages come in strips: the driver zeroes a new texture's
  // memory on the main thread (llvmpipe: about 11 ms a MiB of fresh pages on
  // a busy machine), so the turn that adds a page stays short.
  int pageSide = 2048;
  int pageHeight = 256;
  size_t maxPages = 24;

 private:
  struct Shelf {
    int y = 0;
    int height = 0;
    int used = 0;
  };
  struct Line {
    std::string_view text;  // in its page's blocks
    int size = 0;
    int fractionX = 0;
    int fractionY = 0;
    TextLineSlot slot;
  };
  struct Page {
    GLuint texture = 0;
    std::vector<Shelf> shelves;
    int top = 0;
    // The collected frame that last drew from it.
    uint64_t used = 0;
    // Emptied (or new): cleared before its next fill.
    bool clear = true;
    std::vector<TextLineFill> fills;
    std::vector<Line> lines;
    TextBlocks texts;
  };
  static constexpr uint32_t kNoPage = ~0u;
  // A line's place in the flat index (open addressing by its hash).
  struct Indexed {
    uint64_t hash = 0;
    uint32_t page = kNoPage;
    uint32_t line = 0;
  };
  bool Matches(const Line& line, const TextLineKey& key) const;
  bool Place(Page& page, int width, int height, int& x, int& y) const;
  void Empty(size_t page);
  // The index's entry for `hash`, or the free entry where it would go.
  Indexed& Probe(uint64_t hash);
  void AddToIndex(uint64_t hash, size_t page, size_t line);
  // Indexes every line of every page again in `entries` entries (a page
  // emptied, the index grown).
  void Reindex(size_t entries);
  std::vector<Page> pages_;
  std::vector<Indexed> index_;
  size_t indexed_ = 0;
  // Lines drawn glyph by glyph in this frame and in the last one (hashes).
  std::unordered_set<uint64_t> seenNow_;
  std::unordered_set<uint64_t> seenLast_;
  // The page the last slot went to.
  size_t filling_ = 0;
  // The frame that made the newest page.
  uint64_t newPageFrame_ = 0;
  uint64_t frame_ = 2;
  uint64_t resets_ = 0;
  // A page could not be drawn into: lines stay glyph by glyph.
  bool unavailable_ = false;
};
