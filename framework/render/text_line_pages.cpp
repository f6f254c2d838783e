#include "framework/render/text_line_pages.h"

#include <functional>
#include <limits>

#include "framework/render/modern_renderer.h"

uint64_t TextLineKey::Hash() const {
  uint64_t hash = std::hash<std::string_view>{}(text);
  for (const int part : {size, fractionX, fractionY})
    hash = (hash ^ static_cast<uint64_t>(static_cast<uint32_t>(part))) * 0x100000001b3ull + (hash >> 29);
  return hash;
}

bool TextLinePages::Matches(const Line& line, const TextLineKey& key) const {
  return line.size == key.size && line.fractionX == key.fractionX && line.fractionY == key.fractionY &&
         line.text == key.text;
}

const TextLineSlot* TextLinePages::Find(const TextLineKey& key) {
  const auto found = lines_.find(key.Hash());
  if (found == lines_.end() || !Matches(found->second, key)) return nullptr;
  pages_[found->second.page].used = frame_;
  return &found->second.slot;
}

bool TextLinePages::Seen(const TextLineKey& key) {
  const uint64_t hash = key.Hash();
  seenNow_.insert(hash);
  return seenLast_.count(hash) != 0;
}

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
  for (auto it = lines_.begin(); it != lines_.end();) it = it->second.page == index ? lines_.erase(it) : std::next(it);
  ++resets_;
}

const TextLineSlot* TextLinePages::Insert(const TextLineKey& key, int width, int height, ModernRenderer& renderer) {
  if (unavailable_ || width < 1 || height < 1 || width > pageSide || height > pageHeight) return nullptr;
  const uint64_t hash = key.Hash();
  // Another line with the same hash keeps its slot; this one stays glyph by glyph.
  if (lines_.count(hash) != 0) return nullptr;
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
    Place(pages_[chosen], width, height, x, y);
  }
  if (chosen == pages_.size()) {
    // The least recently used page that neither this frame nor the last drew from.
    uint64_t oldest = std::numeric_limits<uint64_t>::max();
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
  line.text.assign(key.text);
  line.size = key.size;
  line.fractionX = key.fractionX;
  line.fractionY = key.fractionY;
  line.page = chosen;
  line.slot = {page.texture, x, y, width, height, pageSide, pageHeight};
  return &lines_.emplace(hash, std::move(line)).first->second.slot;
}

void TextLinePages::AddFill(const TextLineFill& fill) { pages_[filling_].fills.push_back(fill); }

void TextLinePages::FrameCollected(ModernRenderer& renderer) {
  for (Page& page : pages_) {
    if (page.fills.empty() && !page.clear) continue;
    if (!renderer.DrawIntoPage(page.texture, pageSide, pageHeight, page.clear, page.fills)) unavailable_ = true;
    page.clear = false;
    page.fills.clear();
  }
  seenLast_.swap(seenNow_);
  seenNow_.clear();
  ++frame_;
}

void TextLinePages::Release() {
  for (const Page& page : pages_)
    if (page.texture) glDeleteTextures(1, &page.texture);
  pages_.clear();
  lines_.clear();
  seenNow_.clear();
  seenLast_.clear();
  filling_ = 0;
}

size_t TextLinePages::Bytes() const { return pages_.size() * static_cast<size_t>(pageSide) * pageHeight * 4; }

std::vector<GLuint> TextLinePages::Textures() const {
  std::vector<GLuint> textures;
  for (const Page& page : pages_) textures.push_back(page.texture);
  return textures;
}
