/*
 * Packs lines of text into shared textures and finds them again by hash. A key that Find does not
 * know can be noted with Seen and given a rectangle by Insert; AddFill then queues glyph cells for
 * the page Insert chose, and FrameCollected draws the queues and advances the frame number. The
 * index stores page and line positions, so it is rebuilt whenever a page loses its lines. The
 * frame number stamped on a page decides when it may be reused.
 */
#include "framework/render/text_line_pages.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "framework/render/modern_renderer.h"

// Reindex computes this again from the kept text, so it must depend on nothing but the key's
// content. The multiplication between parts makes their order count, so swapped fractions normally
// hash differently; the shift carries high bits down to the low ones that Probe uses.
uint64_t TextLineKey::Hash() const {
  uint64_t hash = std::hash<std::string_view>{}(text);
  for (const int part : {size, fractionX, fractionY})
    hash = (hash ^ static_cast<uint64_t>(static_cast<uint32_t>(part))) * 0x100000001b3ull + (hash >> 29);
  return hash;
}

// Equal hashes do not prove equal lines, so the whole key is compared, the cheap numbers before
// the text.
bool TextLinePages::Matches(const Line& line, const TextLineKey& key) const {
  return line.size == key.size && line.fractionX == key.fractionX && line.fractionY == key.fractionY &&
         line.text == key.text;
}

// The mask works only for a power-of-two size, which 64 and doubling give. The loop ends only at a
// match or a free entry, so the index must be neither empty nor full. In 64 entries, hash 130
// starts at 130 & 63 = 2 and moves to 3 if another hash holds 2; after 63 comes 0.
TextLinePages::Indexed& TextLinePages::Probe(uint64_t hash) {
  const size_t mask = index_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask)
    if (index_[at].page == kNoPage || index_[at].hash == hash) return index_[at];
}

void TextLinePages::AddToIndex(uint64_t hash, size_t page, size_t line) {
  // At most half full: probes stay short.
  if (2 * (indexed_ + 1) > index_.size()) Reindex(std::max<size_t>(64, 2 * index_.size()));
  // Insert appends the line to its page before calling, so a Reindex just above has already
  // entered it. Probe then finds that entry and indexed_ is not raised twice.
  Indexed& entry = Probe(hash);
  if (entry.page == kNoPage) ++indexed_;
  entry = {hash, static_cast<uint32_t>(page), static_cast<uint32_t>(line)};
}

// A single entry cannot simply be freed, because a probe for a later one would stop at the gap;
// hence the full rebuild.
void TextLinePages::Reindex(size_t entries) {
  index_.assign(entries, Indexed{});
  indexed_ = 0;
  for (size_t page = 0; page < pages_.size(); ++page)
    for (size_t line = 0; line < pages_[page].lines.size(); ++line) {
      const Line& l = pages_[page].lines[line];
      const uint64_t hash = TextLineKey{l.text, l.size, l.fractionX, l.fractionY}.Hash();
      Indexed& entry = Probe(hash);
      if (entry.page == kNoPage) ++indexed_;
      entry = {hash, static_cast<uint32_t>(page), static_cast<uint32_t>(line)};
    }
}

const TextLineSlot* TextLinePages::Find(const TextLineKey& key) {
  // Also guards Probe, which must not run on an index without entries.
  if (indexed_ == 0) return nullptr;
  const Indexed& found = Probe(key.Hash());
  if (found.page == kNoPage) return nullptr;
  Page& page = pages_[found.page];
  const Line& line = page.lines[found.line];
  if (!Matches(line, key)) return nullptr;
  page.used = frame_;
  return &line.slot;
}

// A line met twice within one frame is still new: only the set of the last collected frame is
// asked.
bool TextLinePages::Seen(const TextLineKey& key) {
  const uint64_t hash = key.Hash();
  seenNow_.insert(hash);
  return seenLast_.count(hash) != 0;
}

// Shelf packing: a line joins a shelf of exactly its height, or opens a new one at page.top. On a
// 2048 wide page, a shelf used up to 2000 takes a width of 48 but not 49. The width is not checked
// for a new shelf, as Insert has done so; x and y stay unchanged on false.
bool TextLinePages::Place(Page& page, int width, int height, int& x, int& y) const {
  for (Shelf& shelf : page.shelves)
    if (shelf.height == height && shelf.used + width <= pageSide) {
      x = shelf.used;
      y = shelf.y;
      shelf.used += width;
      return true;
    }
  if (page.top + height > pageHeight) return false;
  page.shelves.push_back({page.top, height, width});
  x = 0;
  y = page.top;
  page.top += height;
  return true;
}

void TextLinePages::Empty(size_t index) {
  Page& page = pages_[index];
  page.shelves.clear();
  page.top = 0;
  page.clear = true;
  page.fills.clear();
  page.lines.clear();
  page.texts.Clear();
  // Must follow the clearing of page.lines, or the dropped lines would be indexed again.
  Reindex(index_.size());
  ++resets_;
}

const TextLineSlot* TextLinePages::Insert(const TextLineKey& key, int width, int height, ModernRenderer& renderer) {
  if (unavailable_ || width < 1 || height < 1 || width > pageSide || height > pageHeight) return nullptr;
  const uint64_t hash = key.Hash();
  // Another line with the same hash keeps its slot; this one stays glyph by glyph.
  if (indexed_ > 0 && Probe(hash).page != kNoPage) return nullptr;
  int x = 0;
  int y = 0;
  size_t chosen = pages_.size();
  // Only into the page being filled: lines that come in together stay on
  // one texture, so their quads join one run (leftover room on other pages
  // waits for them to be emptied).
  if (filling_ < pages_.size() && Place(pages_[filling_], width, height, x, y)) chosen = filling_;
  // One new page a frame: each costs its turn the zeroing of its memory.
  if (chosen == pages_.size() && pages_.size() < maxPages && newPageFrame_ != frame_) {
    Page page;
    glGenTextures(1, &page.texture);
    if (page.texture == 0) {
      unavailable_ = true;
      return nullptr;
    }
    glBindTexture(GL_TEXTURE_2D, page.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Lines are drawn on whole pixels: every pixel takes its own texel.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pageSide, pageHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Cleared now: a page that cannot be drawn into is known before any
    // frame names it.
    std::vector<TextLineFill> none;
    if (!renderer.DrawIntoPage(page.texture, pageSide, pageHeight, true, none)) {
      glDeleteTextures(1, &page.texture);
      unavailable_ = true;
      return nullptr;
    }
    page.clear = false;
    pages_.push_back(std::move(page));
    newPageFrame_ = frame_;
    chosen = pages_.size() - 1;
    // Cannot fail: the page is empty and the size was checked on entry.
    Place(pages_[chosen], width, height, x, y);
  }
  if (chosen == pages_.size()) {
    // The least recently used page that neither this frame nor the last drew from.
    uint64_t oldest = std::numeric_limits<uint64_t>::max();
    // In frame 10, a page used in frame 8 may go; one used in 9 or 10 stays.
    for (size_t index = 0; index < pages_.size(); ++index)
      if (pages_[index].used + 1 < frame_ && pages_[index].used < oldest) {
        oldest = pages_[index].used;
        chosen = index;
      }
    if (chosen == pages_.size()) return nullptr;
    Empty(chosen);
    if (!Place(pages_[chosen], width, height, x, y)) return nullptr;
  }
  filling_ = chosen;
  Page& page = pages_[chosen];
  page.used = frame_;
  Line line;
  // The key only views the caller's text, so the line keeps the page's own copy for later
  // comparing and hashing.
  line.text = page.texts.Keep(key.text);
  line.size = key.size;
  line.fractionX = key.fractionX;
  line.fractionY = key.fractionY;
  line.slot = {page.texture, x, y, width, height, pageSide, pageHeight};
  page.lines.push_back(line);
  AddToIndex(hash, chosen, page.lines.size() - 1);
  return &page.lines.back().slot;
}

void TextLinePages::AddFill(const TextLineFill& fill) { pages_[filling_].fills.push_back(fill); }

void TextLinePages::FrameCollected(ModernRenderer& renderer) {
  for (Page& page : pages_) {
    if (page.fills.empty() && !page.clear) continue;
    if (!renderer.DrawIntoPage(page.texture, pageSide, pageHeight, page.clear, page.fills)) unavailable_ = true;
    page.clear = false;
    page.fills.clear();
  }
  // This frame's hashes become the last frame's, and the older set is dropped.
  seenLast_.swap(seenNow_);
  seenNow_.clear();
  ++frame_;
}

void TextLinePages::Release() {
  for (const Page& page : pages_)
    if (page.texture) glDeleteTextures(1, &page.texture);
  pages_.clear();
  std::vector<Indexed>().swap(index_);
  indexed_ = 0;
  seenNow_.clear();
  seenLast_.clear();
  filling_ = 0;
}

// With the default size a page counts 2048 * 256 * 4 = 2097152 bytes.
size_t TextLinePages::Bytes() const { return pages_.size() * static_cast<size_t>(pageSide) * pageHeight * 4; }

std::vector<GLuint> TextLinePages::Textures() const {
  std::vector<GLuint> textures;
  for (const Page& page : pages_) textures.push_back(page.texture);
  return textures;
}
