#pragma once
// A list that grows in chunks of at most ChunkSize elements: adding to it
// never moves more than one chunk, so a list crossing a power of two (the
// 262,144th user of a login burst) costs a chunk, not a copy of everything at
// once. The first chunk grows as a vector does, so a short list stays small;
// every later one is made whole at once. Index access is constant time, and
// moving the list never throws (it may sit in a vector's elements).

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

namespace palvestrine {

namespace chunked_list_detail {
// A value no list has had before: the shape of a list just changed.
inline uint64_t NextShape() {
  static std::atomic<uint64_t> shapes{0};
  return shapes.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace chunked_list_detail

template <class T, size_t ChunkSize = 1024>
class ChunkedList {
 public:
  static_assert(ChunkSize > 0);

  ChunkedList() = default;
  explicit ChunkedList(size_t count) {
    for (size_t i = 0; i < count; ++i) push_back(T());
  }
  ChunkedList(std::initializer_list<T> values) {
    for (const T& value : values) push_back(value);
  }
  ChunkedList(const ChunkedList& other) : chunks_(other.chunks_), size_(other.size_) {}
  ChunkedList& operator=(const ChunkedList& other) {
    chunks_ = other.chunks_;
    size_ = other.size_;
    shape_ = chunked_list_detail::NextShape();
    return *this;
  }
  ChunkedList(ChunkedList&& other) noexcept : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {
    other.chunks_.clear();
    other.shape_ = chunked_list_detail::NextShape();
  }
  ChunkedList& operator=(ChunkedList&& other) noexcept {
    chunks_ = std::move(other.chunks_);
    size_ = std::exchange(other.size_, 0);
    other.chunks_.clear();
    shape_ = chunked_list_detail::NextShape();
    other.shape_ = chunked_list_detail::NextShape();
    return *this;
  }

  // Changes whenever elements are added, removed or the list is assigned, and
  // is never the same for two lists: an index of the list built at one shape
  // still holds at that shape (an element assigned in place is not a change).
  uint64_t Shape() const { return shape_; }

  // Positions in the list; one stays valid while the list is not shortened
  // below it.
  template <class List, class Elem>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Elem*;
    using reference = Elem&;
    Iter() = default;
    Iter(List* list, size_t at) : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    reference operator[](difference_type n) const { return (*list_)[at_ + n]; }
    Iter& operator++() { return ++at_, *this; }
    Iter& operator--() { return --at_, *this; }
    Iter operator++(int) { return Iter(list_, at_++); }
    Iter operator--(int) { return Iter(list_, at_--); }
    Iter& operator+=(difference_type n) { return at_ += n, *this; }
    Iter& operator-=(difference_type n) { return at_ -= n, *this; }
    Iter operator+(difference_type n) const { return Iter(list_, at_ + n); }
    friend Iter operator+(difference_type n, const Iter& it) { return it + n; }
    Iter operator-(difference_type n) const { return Iter(list_, at_ - n); }
    difference_type operator-(const Iter& other) const {
      return static_cast<difference_type>(at_) - static_cast<difference_type>(other.at_);
    }
    bool operator==(const Iter& other) const { return at_ == other.at_; }
    auto operator<=>(const Iter& other) const { return at_ <=> other.at_; }

   private:
    List* list_ = nullptr;
    size_t at_ = 0;
  };
  using iterator = Iter<ChunkedList, T>;
  using const_iterator = Iter<const ChunkedList, const T>;
  using value_type = T;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, size_); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  T& operator[](size_t i) { return chunks_[i / ChunkSize][i % ChunkSize]; }
  const T& operator[](size_t i) const { return chunks_[i / ChunkSize][i % ChunkSize]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[size_ - 1]; }
  const T& back() const { return (*this)[size_ - 1]; }

  void push_back(T value) {
    if (chunks_.empty() || chunks_.back().size() == ChunkSize) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(ChunkSize);
    }
    chunks_.back().push_back(std::move(value));
    ++size_;
    shape_ = chunked_list_detail::NextShape();
  }

  // Keeps the first `count` elements (never more than there are).
  void Shrink(size_t count) {
    if (size_ > count) shape_ = chunked_list_detail::NextShape();
    while (size_ > count) {
      chunks_.back().pop_back();
      if (chunks_.back().empty()) chunks_.pop_back();
      --size_;
    }
  }

  void pop_back() { Shrink(size_ - 1); }
  void resize(size_t count) {
    Shrink(count);
    while (size_ < count) push_back(T());
  }
  // Moves every later element down one place, as a vector does.
  iterator erase(iterator at) {
    const size_t from = static_cast<size_t>(at - begin());
    for (size_t i = from; i + 1 < size_; ++i) (*this)[i] = std::move((*this)[i + 1]);
    pop_back();
    return iterator(this, from);
  }

  void clear() {
    chunks_.clear();
    size_ = 0;
    shape_ = chunked_list_detail::NextShape();
  }

 private:
  std::vector<std::vector<T>> chunks_;
  size_t size_ = 0;
  uint64_t shape_ = chunked_list_detail::NextShape();
};

}  // namespace palvestrine
