/*
 * Stores chat lines in chunked slots with their texts in shared blocks, and keeps a byte count
 * that the budget mirrors. Append copies the texts, takes a slot, counts the bytes and then trims,
 * first to the history's own bounds and then to the budget's. The budget holds a raw pointer to
 * each member, so moving and destroying a history must update that list.
 */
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

}  // namespace

ChatHistory::ChatHistory() : id_(NewHistoryId()) {}

ChatHistory::ChatHistory(const ChatHistory& other) : id_(NewHistoryId()) {
  for (const ChatLine& line : other) push_back(line);
  // push_back counted only the lines copied here. Taking the other's total keeps line numbers
  // equal: with 500 appended and 100 held, the oldest is still number 400.
  appended_ = other.appended_;
}

ChatHistory& ChatHistory::operator=(const ChatHistory& other) {
  if (this == &other) return *this;
  clear();
  // The old lines are gone, so a reader that remembers the former number must not take these for
  // them.
  id_ = NewHistoryId();
  for (const ChatLine& line : other) push_back(line);
  appended_ = other.appended_;
  return *this;
}

ChatHistory::ChatHistory(ChatHistory&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      texts_(std::move(other.texts_)),
      head_(std::exchange(other.head_, 0)),
      size_(std::exchange(other.size_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      appended_(std::exchange(other.appended_, 0)),
      id_(std::exchange(other.id_, NewHistoryId())),
      budget_(std::exchange(other.budget_, nullptr)),
      budgetSlot_(other.budgetSlot_) {
  other.chunks_.clear();
  // The budget's list still points at the moved-from object, so its entry is redirected here.
  if (budget_) budget_->members_[budgetSlot_] = this;
}

ChatHistory& ChatHistory::operator=(ChatHistory&& other) noexcept {
  if (this == &other) return *this;
  // This comes before bytes_ is overwritten, because the budget subtracts the bytes this history
  // holds now.
  LeaveBudget();
  chunks_ = std::move(other.chunks_);
  other.chunks_.clear();
  texts_ = std::move(other.texts_);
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
  std::vector<std::vector<ChatLine>>().swap(chunks_);
  texts_.Clear();
  head_ = 0;
  size_ = 0;
}

void ChatHistory::DropOldest(size_t count) {
  for (; count > 0 && size_ > 0; --count) {
    ChatLine& oldest = chunks_.front()[head_];
    // Both the count and the release read the line's views, so they precede the reset of the slot.
    SubtractBytes(TextBytes(oldest));
    for (const std::string_view text : {oldest.channel, oldest.author, oldest.text, oldest.time}) texts_.Release(text);
    oldest = ChatLine{};
    ++head_;
    --size_;
    if (size_ == 0) {
      clear();
    } else if (head_ == kChunk) {
      // Text bytes went line by line, but slots are counted until their chunk goes. Dropping the
      // line in slot 31 makes head_ 32, so the chunk is erased and head_ restarts at 0.
      SubtractBytes(chunks_.front().capacity() * sizeof(ChatLine));
      chunks_.erase(chunks_.begin());
      head_ = 0;
    }
  }
}

size_t ChatHistory::capacity() const {
  size_t slots = 0;
  for (const std::vector<ChatLine>& chunk : chunks_) slots += chunk.capacity();
  return slots;
}

void ChatHistory::JoinBudget(ChatBudget& budget) {
  if (budget_ == &budget) return;
  LeaveBudget();
  budget.Add(*this);
  budget.Keep(*this);
}

size_t ChatHistory::TextBytes(const ChatLine& line) {
  return line.channel.size() + line.author.size() + line.text.size() + line.time.size();
}

void ChatHistory::Append(const ChatLine& line) {
  // Copied before anything goes: the line may be one of this history's.
  const std::string capped = line.text.size() > kChatLineBytes ? CapLineText(line.text) : std::string();
  const ChatLine kept{texts_.Keep(line.channel), texts_.Keep(line.author),
                      texts_.Keep(capped.empty() ? line.text : capped), line.fromServer, texts_.Keep(line.time)};
  if (chunks_.empty() || chunks_.back().size() == kChunk) NewChunk();
  std::vector<ChatLine>& chunk = chunks_.back();
  const size_t slots = chunk.capacity();
  chunk.push_back(kept);
  ++size_;
  ++appended_;
  // Only newly gained slots are counted: growth from 4 to 8 adds four. In a later chunk the
  // difference is 0, since NewChunk already counted all 32.
  AddBytes((chunk.capacity() - slots) * sizeof(ChatLine) + TextBytes(kept));
  Trim();
}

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
    AddBytes(kChunk * sizeof(ChatLine));
  }
}

void ChatHistory::Trim() {
  // The byte bound below stops at one line, so the newest line survives it.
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
