#pragma once
// The newest lines of a chat or of the protocol log, oldest first. Once full,
// each new line takes the oldest line's slot: a long session or a flood keeps
// its memory flat, and a line copied in reuses the slot's string buffers
// instead of freeing and allocating per line.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "lobby/session/chat_message.h"

namespace palvestrine {

// The newest lines kept of each channel's chat and of the protocol log.
constexpr size_t kHistoryLines = 10000;

class ChatHistory {
  template <typename History, typename Message>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ChatMessage;
    using difference_type = std::ptrdiff_t;
    using pointer = Message*;
    using reference = Message&;

    Iterator() = default;
    Iterator(History* history, size_t index) : history_(history), index_(index) {}
    reference operator*() const { return (*history_)[index_]; }
    pointer operator->() const { return &(*history_)[index_]; }
    reference operator[](difference_type n) const { return (*history_)[Offset(n)]; }
    Iterator& operator++() { return *this += 1; }
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    Iterator& operator--() { return *this -= 1; }
    Iterator operator--(int) {
      Iterator was = *this;
      --*this;
      return was;
    }
    Iterator& operator+=(difference_type n) {
      index_ = Offset(n);
      return *this;
    }
    Iterator& operator-=(difference_type n) { return *this += -n; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    size_t Offset(difference_type n) const { return static_cast<size_t>(static_cast<difference_type>(index_) + n); }
    History* history_ = nullptr;
    size_t index_ = 0;
  };

 public:
  using value_type = ChatMessage;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = ChatMessage&;
  using const_reference = const ChatMessage&;
  using iterator = Iterator<ChatHistory, ChatMessage>;
  using const_iterator = Iterator<const ChatHistory, const ChatMessage>;

  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  // The i-th line, oldest first.
  ChatMessage& operator[](size_t i) { return slots_[Slot(i)]; }
  const ChatMessage& operator[](size_t i) const { return slots_[Slot(i)]; }
  ChatMessage& front() { return (*this)[0]; }
  const ChatMessage& front() const { return (*this)[0]; }
  ChatMessage& back() { return (*this)[size() - 1]; }
  const ChatMessage& back() const { return (*this)[size() - 1]; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Appends `message`; when full the oldest line goes.
  void push_back(const ChatMessage& message) {
    if (ChatMessage* oldest = OldestWhenFull()) {
      *oldest = message;
      return;
    }
    Grow();
    slots_.push_back(message);
  }
  void push_back(ChatMessage&& message) {
    if (ChatMessage* oldest = OldestWhenFull()) {
      *oldest = std::move(message);
      return;
    }
    Grow();
    slots_.push_back(std::move(message));
  }
  // Forgets every line and gives their memory back.
  void clear() {
    std::vector<ChatMessage>().swap(slots_);
    oldest_ = 0;
  }

 private:
  size_t Slot(size_t i) const {
    const size_t slot = oldest_ + i;
    return slot < slots_.size() ? slot : slot - slots_.size();
  }
  // The oldest line's slot, now the newest's, when the history is full.
  ChatMessage* OldestWhenFull() {
    if (slots_.size() < kHistoryLines) return nullptr;
    ChatMessage* slot = &slots_[oldest_];
    oldest_ = oldest_ + 1 == slots_.size() ? 0 : oldest_ + 1;
    return slot;
  }
  // Doubles as a vector does, but never past the history's size.
  void Grow() {
    if (slots_.size() == slots_.capacity()) slots_.reserve(std::min(kHistoryLines, std::max<size_t>(16, 2 * slots_.size())));
  }

  std::vector<ChatMessage> slots_;
  size_t oldest_ = 0;  // the slot of the oldest line (0 until full)
};

}  // namespace palvestrine
