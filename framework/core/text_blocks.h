#pragma once
// Texts kept side by side in blocks: a store of many lines (a chat history,
// the log, a page's wrapped rows, a text page's lines) makes one allocation
// for hundreds of its texts rather than one or more a line, and hands a
// block back whole once it keeps none of its texts. Lines allocated one by
// one over a long session land in the holes the GL driver's per-frame buffers
// leave in the heap and keep them from being used again: the heap grew with
// every line while what it held stayed the same.
//
// A block holds texts of a store that came in together, so a store that
// lets its oldest texts go (a history, a ring of rows) frees its blocks in
// turn. Blocks grow with what the store keeps, from a few hundred bytes to
// kLargestBlock: a store of two lines holds a small block.

#include <cstddef>
#include <string_view>
#include <vector>

class TextBlocks {
 public:
  static constexpr size_t kSmallestBlock = 256;
  static constexpr size_t kLargestBlock = size_t{64} << 10;

  TextBlocks() = default;
  TextBlocks(const TextBlocks&) = delete;
  TextBlocks& operator=(const TextBlocks&) = delete;
  // The texts kept stay where they are: the blocks change hands, not places.
  TextBlocks(TextBlocks&& other) noexcept;
  TextBlocks& operator=(TextBlocks&& other) noexcept;
  ~TextBlocks();

  // A copy of `text` that stays in place until it is released or the blocks
  // are cleared. An empty text takes no room (and needs no release).
  std::string_view Keep(std::string_view text);
  // Gives back a text Keep returned; its block goes once none of its texts
  // is kept (the newest block stays, to take the next texts).
  void Release(std::string_view kept);
  // Every text and block goes.
  void Clear();

  // The bytes of the texts kept and of the blocks holding them.
  size_t KeptBytes() const { return keptBytes_; }
  size_t BlockBytes() const { return blockBytes_; }
  size_t Blocks() const { return blocks_.size(); }

 private:
  struct Block {
    char* bytes = nullptr;
    size_t size = 0;
    size_t used = 0;
    size_t texts = 0;
  };
  // A new newest block for a text of `bytes`.
  void AddBlock(size_t bytes);
  void FreeBlock(size_t index);

  // Oldest first; texts go into the last.
  std::vector<Block> blocks_;
  size_t keptBytes_ = 0;
  size_t blockBytes_ = 0;
};
