#pragma once
// A list that grows in chunks of at most ChunkSize elements: adding to it
// never moves more than one chunk, so a list crossing a power of two (the
// 262,144th user of a login burst) costs a chunk, not a copy of everything at
// once. The first chunk grows as a vector does, so a short list stays small;
// every later one is made whole at once. Index access is constant time, and
// moving the list never throws (it may sit in a vector's elements).

#include <cstddef>
#include <utility>
#include <vector>

namespace palvestrine {

template <class T, size_t ChunkSize = 1024>
class ChunkedList {
 public:
  static_assert(ChunkSize > 0);

  ChunkedList() = default;
  ChunkedList(const ChunkedList&) = default;
  ChunkedList& operator=(const ChunkedList&) = default;
  ChunkedList(ChunkedList&& other) noexcept : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
  }
  ChunkedList& operator=(ChunkedList&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    other.chunks_.clear();
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](size_t i) { return chunks_[i / ChunkSize][i % ChunkSize]; }
  const T& operator[](size_t i) const { return chunks_[i / ChunkSize][i % ChunkSize]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(T value) {
    if (chunks_.empty() || chunks_.back().size() == ChunkSize) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(ChunkSize);
    }
    chunks_.back().push_back(std::move(value));
    ++size_;
  }

  // Keeps the first `count` elements (never more than there are).
  void Shrink(size_t count) {
    while (size_ > count) {
      chunks_.back().pop_back();
      if (chunks_.back().empty()) chunks_.pop_back();
      --size_;
    }
  }

  void clear() {
    chunks_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::vector<T>> chunks_;
  size_t size_ = 0;
};

}  // namespace palvestrine
