#pragma once
// The newest lines of a chat or of the protocol log, oldest first. Once full,
// each new line takes the oldest line's slot: a long session or a flood keeps
// its memory flat, and a line copied in reuses the slot's string buffers
// instead of freeing and allocating per line. Its text is bounded as well:
// each line's text is capped (CapLineText), and while the lines hold more
// than kHistoryBytes the oldest go, so a flood of long lines keeps a few
// megabytes, not the line count times a server line.

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "lobby/session/chat_message.h"

namespace palvestrine {

// The newest lines kept of each channel's chat and of the protocol log.
constexpr size_t kHistoryLines = 10000;
// The most bytes the strings of one history's lines may hold (their
// capacities); ordinary chat reaches kHistoryLines first.
constexpr size_t kHistoryBytes = size_t{4} << 20;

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

  // Appends `message`, its text capped; when full, or past kHistoryBytes,
  // the oldest lines go.
  void push_back(const ChatMessage& message) { Append(message); }
  void push_back(ChatMessage&& message) { Append(std::move(message)); }
  // Forgets every line and gives their memory back.
  void clear() {
    chunks_.clear();
    size_ = 0;
    oldest_ = 0;
    slots_ = 0;
    bytes_ = 0;
  }
  // The bytes the strings of the lines held now take (their capacities).
  size_t Bytes() const { return bytes_; }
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
  // What a reused slot's buffers may hold beyond twice the new line's bytes.
  static constexpr size_t kReusedSlack = 256;

  size_t Slot(size_t i) const {
    const size_t slot = oldest_ + i;
    return slot < kHistoryLines ? slot : slot - kHistoryLines;
  }
  ChatMessage& At(size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
  const ChatMessage& At(size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
  static size_t BytesOf(const ChatMessage& m) {
    return m.channel.capacity() + m.author.capacity() + m.text.capacity() + m.time.capacity();
  }
  // Gives the line's string buffers back (assigning an empty line keeps them).
  static void Release(ChatMessage& line) {
    ChatMessage gone = std::move(line);
    line = ChatMessage{};
  }
  // The oldest line leaves; `release`: its strings' memory goes too (a slot
  // about to be written keeps it for the new line).
  void DropOldest(bool release) {
    ChatMessage& oldest = At(oldest_);
    bytes_ -= BytesOf(oldest);
    if (release) Release(oldest);
    oldest_ = oldest_ + 1 == kHistoryLines ? 0 : oldest_ + 1;
    --size_;
  }
  // An overlong text is cut before anything is copied.
  template <typename Message>
  void Append(Message&& message) {
    if (message.text.size() > kChatLineBytes) {
      Store(ChatMessage{message.channel, message.author, CapLineText(message.text), message.fromServer, message.time});
    } else {
      Store(std::forward<Message>(message));
    }
  }
  // Puts `message` in the slot after the newest line: a new slot until every
  // slot is made, then the slot the oldest line left.
  template <typename Message>
  void Store(Message&& message) {
    if (size_ == kHistoryLines) DropOldest(false);
    const size_t slot = Slot(size_);
    if (slot < slots_) {
      // Buffers far larger than the new line needs are not kept for it (a
      // line appended again from its own slot keeps its own).
      const size_t needs = message.channel.size() + message.author.size() + message.text.size() + message.time.size();
      if (&At(slot) != &message && BytesOf(At(slot)) > 2 * needs + kReusedSlack) Release(At(slot));
      At(slot) = std::forward<Message>(message);
    } else {
      if (chunks_.empty() || chunks_.back().size() == kChunk) {
        chunks_.emplace_back();
        if (chunks_.size() > 1) chunks_.back().reserve(kChunk);
      }
      // A vector's push_back copes with a line of this very history.
      chunks_.back().push_back(std::forward<Message>(message));
      ++slots_;
    }
    ++size_;
    bytes_ += BytesOf(At(slot));
    while (bytes_ > kHistoryBytes && size_ > 1) DropOldest(true);
  }

  std::vector<std::vector<ChatMessage>> chunks_;
  size_t size_ = 0;
  size_t oldest_ = 0;  // the slot of the oldest line
  size_t slots_ = 0;   // slots made: the lines occupy a run of them, wrapping at kHistoryLines
  size_t bytes_ = 0;   // BytesOf every line held
};

}  // namespace palvestrine
