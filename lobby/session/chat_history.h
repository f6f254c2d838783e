#pragma once
// The newest lines of a chat or of the protocol log, oldest first. Lines sit
// in chunks of slots, and a chunk goes as soon as its last line leaves: a
// history holds about what its lines hold, whatever it once held. Their
// texts lie side by side in blocks (text_blocks.h) that go back whole, not
// in allocations of their own: a day's chat no longer leaves the heap
// holding a day's lines. It is
// bounded on its own: each line's text is capped (CapLineText), and while it
// holds more than kHistoryLines lines or kHistoryBytes bytes its oldest lines
// go, so a flood of long lines keeps a few megabytes, not the line count
// times a server line. A history may also be one of the many that a
// ChatBudget bounds together (chat_budget.h).

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/core/text_blocks.h"
#include "lobby/session/chat_message.h"

namespace palvestrine {

class ChatBudget;

// The newest lines kept of each channel's chat and of the protocol log.
constexpr size_t kHistoryLines = 10000;
// The most bytes one history may hold (Bytes); ordinary chat reaches
// kHistoryLines first.
constexpr size_t kHistoryBytes = size_t{4} << 20;

class ChatHistory {
  template <typename History, typename Message>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = ChatLine;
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
  using value_type = ChatLine;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const ChatLine&;
  using const_reference = const ChatLine&;
  using iterator = Iterator<const ChatHistory, const ChatLine>;
  using const_iterator = iterator;

  ChatHistory();
  // A copy holds the same lines as a history of its own, in no budget.
  ChatHistory(const ChatHistory& other);
  // Takes the other's lines; the history keeps its own budget.
  ChatHistory& operator=(const ChatHistory& other);
  // The moved history goes on as this one: its lines, its number, its
  // appended count and its place in a budget. The other is left empty.
  ChatHistory(ChatHistory&& other) noexcept;
  ChatHistory& operator=(ChatHistory&& other) noexcept;
  ~ChatHistory();

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The i-th line, oldest first.
  const ChatLine& operator[](size_t i) const { return At(head_ + i); }
  const ChatLine& front() const { return (*this)[0]; }
  const ChatLine& back() const { return (*this)[size_ - 1]; }
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size_}; }

  // Appends a copy of the line, its text capped; past kHistoryLines or
  // kHistoryBytes the oldest lines go, and then the budget's bound is kept.
  void push_back(const ChatMessage& message) {
    Append({message.channel, message.author, message.text, message.fromServer, message.time});
  }
  void push_back(const ChatLine& line) { Append(line); }
  // Forgets every line and gives their memory back.
  void clear();
  // The `count` oldest lines go (all when there are fewer).
  void DropOldest(size_t count = 1);

  // What the lines hold: their slots and their texts.
  size_t Bytes() const { return bytes_; }
  // The bytes of the blocks holding the texts (a block goes once none of
  // its texts is kept).
  size_t TextBlockBytes() const { return texts_.BlockBytes(); }
  // The slots held, used or not.
  size_t capacity() const;
  // Every line ever appended, never reset: the oldest line held is number
  // Appended() - size(), counting from 0.
  uint64_t Appended() const { return appended_; }
  // A number no other history of the program has had (a moved history
  // keeps it): a reader that kept something of a history knows it by it.
  uint64_t Id() const { return id_; }

  // The history is one of the budget's from now on (and leaves any other).
  void JoinBudget(ChatBudget& budget);
  const ChatBudget* Budget() const { return budget_; }

 private:
  friend class ChatBudget;
  // Slots come in chunks of kChunk; the first grows as a vector does until
  // it has kChunk, so a conversation of a line or two holds a line or two.
  // At most a chunk's slots lie unused before the oldest line.
  static constexpr size_t kChunk = 32;

  const ChatLine& At(size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
  // The history's bytes and its budget's move together.
  void AddBytes(size_t bytes);
  void SubtractBytes(size_t bytes);
  // Copies the line's texts into the blocks (an overlong text is cut first)
  // and stores it.
  void Append(const ChatLine& line);
  void NewChunk();
  // The bytes of a line's texts.
  static size_t TextBytes(const ChatLine& line);
  // The history's own bounds, then its budget's.
  void Trim();
  // Leaves the budget, its bytes with it.
  void LeaveBudget();

  std::vector<std::vector<ChatLine>> chunks_;
  TextBlocks texts_;
  size_t head_ = 0;  // the oldest line's slot in the first chunk
  size_t size_ = 0;
  size_t bytes_ = 0;
  uint64_t appended_ = 0;
  uint64_t id_ = 0;
  ChatBudget* budget_ = nullptr;
  size_t budgetSlot_ = 0;  // its place in the budget's list
};

}  // namespace palvestrine
