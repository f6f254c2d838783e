#pragma once
// A first-in first-out list in one allocation: items are appended at the
// back and leave from the front, and the slots are used round and round.
// It grows by doubling when full and gives its memory back only when
// cleared: a store of lines that comes and goes (a log's newest entries, a
// page's wrapped rows) makes no allocation a line, as a std::deque does for
// every few of them.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <typename T>
class RingBuffer {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The slots held, used or not.
  size_t capacity() const { return slots_.size(); }
  // The i-th item, oldest first.
  T& operator[](size_t i) { return slots_[(head_ + i) % slots_.size()]; }
  const T& operator[](size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[count_ - 1]; }
  const T& back() const { return (*this)[count_ - 1]; }

  void push_back(T item) {
    if (count_ == slots_.size()) {
      // Oldest first again, then twice the slots.
      std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(head_), slots_.end());
      head_ = 0;
      slots_.resize(std::max<size_t>(8, 2 * slots_.size()));
    }
    (*this)[count_] = std::move(item);
    ++count_;
  }
  // The `n` oldest items leave (all when there are fewer); their slots are
  // emptied, so what they held goes now.
  void pop_front(size_t n = 1) {
    for (n = std::min(n, count_); n > 0; --n) {
      slots_[head_] = T{};
      head_ = (head_ + 1) % slots_.size();
      --count_;
    }
  }
  // Every item and slot goes.
  void clear() {
    std::vector<T>().swap(slots_);
    head_ = 0;
    count_ = 0;
  }

 private:
  std::vector<T> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};
