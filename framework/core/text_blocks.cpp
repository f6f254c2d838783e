/*
 * Packs many short texts into shared heap blocks and hands out views into them. Keep appends to
 * the newest block and calls AddBlock when its tail is too short; Release counts a block's texts
 * down and frees or rewinds it at zero. Room inside a block is not reused text by text.
 */
#include "framework/core/text_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// Emptying the source matters: its destructor also runs Clear and would otherwise delete the
// blocks taken over here.
TextBlocks::TextBlocks(TextBlocks&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})),
      keptBytes_(std::exchange(other.keptBytes_, 0)),
      blockBytes_(std::exchange(other.blockBytes_, 0)) {}

TextBlocks& TextBlocks::operator=(TextBlocks&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  blocks_ = std::exchange(other.blocks_, {});
  keptBytes_ = std::exchange(other.keptBytes_, 0);
  blockBytes_ = std::exchange(other.blockBytes_, 0);
  return *this;
}

TextBlocks::~TextBlocks() { Clear(); }

void TextBlocks::AddBlock(size_t bytes) {
  // An eighth of what is kept: a store's blocks grow and shrink with it, and
  // a text longer than the largest block has one of its own.
  const size_t wanted = std::bit_ceil(std::max({bytes, keptBytes_ / 8, kSmallestBlock}));
  // With 10000 bytes kept, a 40-byte text asks for 1250, rounded up to a 2048-byte block. A
  // 70000-byte text is past the largest block and gets exactly 70000.
  const size_t size = std::max(bytes, std::min(wanted, kLargestBlock));
  blocks_.push_back({new char[size], size, 0, 0});
  blockBytes_ += size;
}

std::string_view TextBlocks::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < text.size()) AddBlock(text.size());
  Block& block = blocks_.back();
  char* at = block.bytes + block.used;
  std::memcpy(at, text.data(), text.size());
  block.used += text.size();
  ++block.texts;
  keptBytes_ += text.size();
  return {at, text.size()};
}

void TextBlocks::Release(std::string_view kept) {
  if (kept.empty()) return;
  // Stores let their oldest texts go first: look from the oldest block.
  const auto holds = [&](const Block& block) {
    // The views may point into unrelated allocations, where a plain < on pointers has no
    // guaranteed order; std::less gives one.
    return std::less_equal<const char*>()(block.bytes, kept.data()) &&
           std::less<const char*>()(kept.data(), block.bytes + block.used);
  };
  const auto it = std::find_if(blocks_.begin(), blocks_.end(), holds);
  if (it == blocks_.end()) return;
  keptBytes_ -= kept.size();
  if (--it->texts > 0) return;
  if (it + 1 == blocks_.end()) {
    // The newest block is rewound rather than freed, so a store that empties and refills does not
    // allocate each time.
    it->used = 0;
  } else {
    FreeBlock(static_cast<size_t>(it - blocks_.begin()));
  }
}

void TextBlocks::FreeBlock(size_t index) {
  blockBytes_ -= blocks_[index].size;
  delete[] blocks_[index].bytes;
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TextBlocks::Clear() {
  for (const Block& block : blocks_) delete[] block.bytes;
  std::vector<Block>().swap(blocks_);
  keptBytes_ = 0;
  blockBytes_ = 0;
}
