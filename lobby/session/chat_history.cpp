#include "lobby/session/chat_history.h"

#include <atomic>
#include <string>

#include "lobby/session/chat_budget.h"

namespace palvestrine {

namespace {

uint64_t NewHistoryId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

size_t HeapBytes(const std::string& s) {
  // A short string lives inside the object.
  static const size_t inside = std::string().capacity();
  return s.capacity() > inside ? s.capacity() + 1 : 0;
}

}  // namespace

ChatHistory::ChatHistory() : id_(NewHistoryId()) {}

ChatHistory::ChatHistory(const ChatHistory& other) : id_(NewHistoryId()) {
  for (const ChatMessage& line : other) push_back(line);
  appended_ = other.appended_;
}

ChatHistory& ChatHistory::operator=(const ChatHistory& other) {
  if (this == &other) return *this;
  clear();
  id_ = NewHistoryId();
  for (const ChatMessage& line : other) push_back(line);
  appended_ = other.appended_;
  return *this;
}

ChatHistory::ChatHistory(ChatHistory&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      head_(std::exchange(other.head_, 0)),
      size_(std::exchange(other.size_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      appended_(std::exchange(other.appended_, 0)),
      id_(std::exchange(other.id_, NewHistoryId())),
      budget_(std::exchange(other.budget_, nullptr)),
      budgetSlot_(other.budgetSlot_) {
  other.chunks_.clear();
  if (budget_) budget_->members_[budgetSlot_] = this;
}

ChatHistory& ChatHistory::operator=(ChatHistory&& other) noexcept {
  if (this == &other) return *this;
  LeaveBudget();
  chunks_ = std::move(other.chunks_);
  other.chunks_.clear();
  head_ = std::exchange(other.head_, 0);
  size_ = std::exchange(other.size_, 0);
  bytes_ = std::exchange(other.bytes_, 0);
  appended_ = std::exchange(other.appended_, 0);
  id_ = std::exchange(other.id_, NewHistoryId());
  budget_ = std::exchange(other.budget_, nullptr);
  budgetSlot_ = other.budgetSlot_;
  if (budget_) budget_->members_[budgetSlot_] = this;
  return *this;
}

ChatHistory::~ChatHistory() { LeaveBudget(); }

void ChatHistory::clear() {
  SubtractBytes(bytes_);
  std::vector<std::vector<ChatMessage>>().swap(chunks_);
  head_ = 0;
  size_ = 0;
}

void ChatHistory::DropOldest(size_t count) {
  for (; count > 0 && size_ > 0; --count) {
    ChatMessage& oldest = chunks_.front()[head_];
    SubtractBytes(StringBytes(oldest));
    {
      // Moved out and destroyed: the strings' buffers go now.
      ChatMessage gone = std::move(oldest);
    }
    ++head_;
    --size_;
    if (size_ == 0) {
      clear();
    } else if (head_ == kChunk) {
      SubtractBytes(chunks_.front().capacity() * sizeof(ChatMessage));
      chunks_.erase(chunks_.begin());
      head_ = 0;
    }
  }
}

size_t ChatHistory::capacity() const {
  size_t slots = 0;
  for (const std::vector<ChatMessage>& chunk : chunks_) slots += chunk.capacity();
  return slots;
}

void ChatHistory::JoinBudget(ChatBudget& budget) {
  if (budget_ == &budget) return;
  LeaveBudget();
  budget.Add(*this);
  budget.Keep(*this);
}

size_t ChatHistory::StringBytes(const ChatMessage& line) {
  return HeapBytes(line.channel) + HeapBytes(line.author) + HeapBytes(line.text) + HeapBytes(line.time);
}

size_t ChatHistory::LineBytes(const ChatMessage& line) { return sizeof(ChatMessage) + StringBytes(line); }

void ChatHistory::AddBytes(size_t bytes) {
  bytes_ += bytes;
  if (budget_) budget_->bytes_ += bytes;
}

void ChatHistory::SubtractBytes(size_t bytes) {
  bytes_ -= bytes;
  if (budget_) budget_->bytes_ -= bytes;
}

void ChatHistory::NewChunk() {
  chunks_.emplace_back();
  // Later chunks are made whole at once; the first grows line by line.
  if (chunks_.size() > 1) {
    chunks_.back().reserve(kChunk);
    AddBytes(kChunk * sizeof(ChatMessage));
  }
}

void ChatHistory::Trim() {
  if (size_ > kHistoryLines) DropOldest(size_ - kHistoryLines);
  while (bytes_ > kHistoryBytes && size_ > 1) DropOldest();
  if (budget_) budget_->Keep(*this);
}

void ChatHistory::LeaveBudget() {
  if (!budget_) return;
  budget_->Remove(*this);
  budget_ = nullptr;
}

}  // namespace palvestrine
