#pragma once
// The newest lines of a chat or of the protocol log, oldest first. Once full,
// each new line takes the oldest line's slot: a long session or a flood keeps
// its memory flat, and a line copied in reuses the slot's string buffers
// instead of freeing and allocating per line.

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

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The i-th line, oldest first.
  ChatMessage& operator[](size_t i) { return At(Slot(i)); }
  const ChatMessage& operator[](size_t i) const { return At(Slot(i)); }
  ChatMessage& front() { return (*this)[0]; }
  const ChatMessage& front() const { return (*this)[0]; }
  ChatMessage& back() { return (*this)[size_ - 1]; }
  const ChatMessage& back() const { return (*this)[size_ - 1]; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  // Appends `message`; when full the oldest line goes.
  void push_back(const ChatMessage& message) { Append(message); }
  void push_back(ChatMessage&& message) { Append(std::move(message)); }
  // Forgets every line and gives their memory back.
  void clear() {
    chunks_.clear();
    size_ = 0;
    oldest_ = 0;
  }
  // The lines there is room for without allocating.
  size_t capacity() const {
    size_t slots = 0;
    for (const std::vector<ChatMessage>& chunk : chunks_) slots += chunk.capacity();
    return slots;
  }

 private:
  // Slots come in chunks as the history grows, and growing moves no line but
  // those of the first chunk, which grows as a vector does: a flood of new
  // names or channels of a line or two each costs a line or two each.
  static constexpr size_t kChunk = 64;

  size_t Slot(size_t i) const {
    const size_t slot = oldest_ + i;
    return slot < kHistoryLines ? slot : slot - kHistoryLines;
  }
  ChatMessage& At(size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
  const ChatMessage& At(size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
  // Puts `message` in a new slot, or in the oldest line's when full.
  template <typename Message>
  void Append(Message&& message) {
    if (size_ == kHistoryLines) {
      At(oldest_) = std::forward<Message>(message);
      oldest_ = oldest_ + 1 == kHistoryLines ? 0 : oldest_ + 1;
      return;
    }
    if (chunks_.empty() || chunks_.back().size() == kChunk) {
      chunks_.emplace_back();
      if (chunks_.size() > 1) chunks_.back().reserve(kChunk);
    }
    // A vector's push_back copes with a line of this very history.
    chunks_.back().push_back(std::forward<Message>(message));
    ++size_;
  }

  std::vector<std::vector<ChatMessage>> chunks_;
  size_t size_ = 0;
  size_t oldest_ = 0;  // the slot of the oldest line (0 until full)
};

}  // namespace palvestrine
