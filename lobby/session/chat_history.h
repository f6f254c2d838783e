#pragma once
// The newest lines of a chat or of the protocol log, oldest first. Lines sit
// in chunks of slots, and a chunk goes as soon as its last line leaves: a
// history holds about what its lines hold, whatever it once held. It is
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
  ChatMessage& operator[](size_t i) { return At(head_ + i); }
  const ChatMessage& operator[](size_t i) const { return At(head_ + i); }
  ChatMessage& front() { return (*this)[0]; }
  const ChatMessage& front() const { return (*this)[0]; }
  ChatMessage& back() { return (*this)[size_ - 1]; }
  const ChatMessage& back() const { return (*this)[size_ - 1]; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  // Appends `message`, its text capped; past kHistoryLines or kHistoryBytes
  // the oldest lines go, and then the budget's bound is kept.
  void push_back(const ChatMessage& message) { Append(message); }
  void push_back(ChatMessage&& message) { Append(std::move(message)); }
  // Forgets every line and gives their memory back.
  void clear();
  // The `count` oldest lines go (all when there are fewer).
  void DropOldest(size_t count = 1);

  // What the lines hold: their slots and their strings' buffers on the heap.
  size_t Bytes() const { return bytes_; }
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

  // What one line holds: its slot and its strings' heap buffers.
  static size_t LineBytes(const ChatMessage& line);

 private:
  friend class ChatBudget;
  // Slots come in chunks of kChunk; the first grows as a vector does until
  // it has kChunk, so a conversation of a line or two holds a line or two.
  // At most a chunk's slots lie unused before the oldest line.
  static constexpr size_t kChunk = 32;

  ChatMessage& At(size_t slot) { return chunks_[slot / kChunk][slot % kChunk]; }
  const ChatMessage& At(size_t slot) const { return chunks_[slot / kChunk][slot % kChunk]; }
  // The history's bytes and its budget's move together.
  void AddBytes(size_t bytes);
  void SubtractBytes(size_t bytes);
  // An overlong text is cut before anything is copied.
  template <typename Message>
  void Append(Message&& message) {
    if (message.text.size() > kChatLineBytes) {
      Store(ChatMessage{message.channel, message.author, CapLineText(message.text), message.fromServer, message.time});
    } else {
      Store(std::forward<Message>(message));
    }
  }
  template <typename Message>
  void Store(Message&& message) {
    if (chunks_.empty() || chunks_.back().size() == kChunk) NewChunk();
    std::vector<ChatMessage>& chunk = chunks_.back();
    const size_t slots = chunk.capacity();
    // A vector's push_back copes with a line of this very history.
    chunk.push_back(std::forward<Message>(message));
    ++size_;
    ++appended_;
    AddBytes((chunk.capacity() - slots) * sizeof(ChatMessage) + StringBytes(chunk.back()));
    Trim();
  }
  void NewChunk();
  // The heap buffers of a line's strings.
  static size_t StringBytes(const ChatMessage& line);
  // The history's own bounds, then its budget's.
  void Trim();
  // Leaves the budget, its bytes with it.
  void LeaveBudget();

  std::vector<std::vector<ChatMessage>> chunks_;
  size_t head_ = 0;  // the oldest line's slot in the first chunk
  size_t size_ = 0;
  size_t bytes_ = 0;
  uint64_t appended_ = 0;
  uint64_t id_ = 0;
  ChatBudget* budget_ = nullptr;
  size_t budgetSlot_ = 0;  // its place in the budget's list
};

}  // namespace palvestrine
