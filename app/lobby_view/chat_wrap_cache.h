#pragma once
// A chat list's messages wrapped into rows for one page, kept from frame to
// frame. The history numbers its lines as they arrive (ChatHistory::Appended
// never goes back): only the lines that arrived since the last update are
// wrapped, and the rows of the lines that left the history's front are
// dropped, whether a flood pushed them out or the chat's bound cut them.
// Another history, another list, another layout (width, font, anything else
// the rows depend on) wraps every message again. The rows hold at most
// kMaxWrappedRowBytes (RowHeldBytes of each): past it the oldest messages'
// rows go, as if the history had let those lines go.
//
// The rows sit in a ring and their texts in blocks (text_blocks.h) that go
// back whole, not in allocations of their own: a long chat's rows do not
// scatter through the heap. A row type names its texts with a function
// RowTexts(const Row*) found beside it, giving its std::string members, and
// what it holds with RowHeldBytes(const Row&); a row read back is a copy
// with its texts.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "framework/core/ring_buffer.h"
#include "framework/core/text_blocks.h"
#include "lobby/session/chat_history.h"
#include "lobby/session/chat_message.h"

namespace palvestrine {

// Of one cache's rows: a history's 4 MiB of lines wrapped at the narrowest
// width fit in it.
inline constexpr size_t kMaxWrappedRowBytes = size_t{16} << 20;

template <typename Row>
class ChatWrapCache {
  static constexpr auto kTexts = RowTexts(static_cast<const Row*>(nullptr));
  // A row kept: its texts empty, what they held in the blocks.
  struct Kept {
    Row row;
    std::array<std::string_view, kTexts.size()> texts;
  };
  // One message's rows: their number and what they hold.
  struct Message {
    size_t rows = 0;
    size_t bytes = 0;
  };

 public:
  // Where a wrap appends a message's rows.
  class Sink {
   public:
    void push_back(Row row) {
      bytes_ += RowHeldBytes(row);
      cache_.Keep(std::move(row));
    }

   private:
    friend class ChatWrapCache;
    explicit Sink(ChatWrapCache& cache) : cache_(cache) {}
    ChatWrapCache& cache_;
    size_t bytes_ = 0;
  };
  // The rows, oldest first, read by index or in turn.
  class RowList {
   public:
    class Iterator {
     public:
      Row operator*() const { return list_[index_]; }
      Iterator& operator++() {
        ++index_;
        return *this;
      }
      bool operator==(const Iterator& other) const { return index_ == other.index_; }

     private:
      friend class RowList;
      Iterator(const RowList& list, size_t index) : list_(list), index_(index) {}
      const RowList& list_;
      size_t index_;
    };
    Iterator begin() const { return {*this, 0}; }
    Iterator end() const { return {*this, size()}; }
    size_t size() const { return cache_.rows_.size(); }
    bool empty() const { return cache_.rows_.empty(); }
    Row operator[](size_t i) const { return cache_.Copy(cache_.rows_[i]); }
    Row front() const { return (*this)[0]; }
    Row back() const { return (*this)[size() - 1]; }

   private:
    friend class ChatWrapCache;
    explicit RowList(const ChatWrapCache& cache) : cache_(cache) {}
    const ChatWrapCache& cache_;
  };

  ChatWrapCache() = default;
  ChatWrapCache(const ChatWrapCache&) = delete;
  ChatWrapCache& operator=(const ChatWrapCache&) = delete;

  // `list` names the chat list and `layout` what the rows depend on besides
  // the messages. `wrap(message, rows)` appends one message's rows to
  // `rows` (a Sink) and returns their number. At most `atMost` messages are
  // wrapped in one update: the newest first, so a page shown for the first
  // time over a full history costs what a later frame costs; the older ones
  // are wrapped in the updates after it and come in above (Pending).
  template <typename Wrap>
  void Update(const std::string& list, const std::string& layout, const ChatHistory& messages, Wrap&& wrap,
              size_t atMost = static_cast<size_t>(-1)) {
    const size_t count = messages.size();
    const uint64_t appended = messages.Appended();
    const bool same = valid_ && messages.Id() == history_ && list == list_ && layout == layout_;
    rowsAdded_ = 0;
    // The rows hold the lines numbered from heldFrom_ up to appended_, and
    // those from pendingFrom_ up to heldFrom_ wait to be wrapped; the history
    // now holds those from appended - count up to appended.
    const uint64_t nowFrom = appended - count;
    // Lines that left the history's front are no longer waited for.
    if (same && nowFrom > pendingFrom_) pendingFrom_ = std::min(nowFrom, heldFrom_);
    if (same && appended == appended_ && nowFrom <= heldFrom_ && std::max(pendingFrom_, nowFrom) >= heldFrom_) return;
    // More arrived than one update wraps: the newest are wrapped afresh.
    const bool keeping = same && appended >= appended_ && appended - std::max(appended_, nowFrom) <= atMost;
    size_t from = 0;
    if (keeping) {
      while (!messages_.empty() && heldFrom_ < nowFrom) DropOldest();
      heldFrom_ = std::max(heldFrom_, nowFrom);
      pendingFrom_ = std::min(std::max(pendingFrom_, nowFrom), heldFrom_);
      from = static_cast<size_t>(std::max(appended_, nowFrom) - nowFrom);
    } else {
      rows_.clear();
      messages_.clear();
      texts_.Clear();
      heldBytes_ = 0;
      from = count - std::min(count, atMost);
      // Rows that come in above take the numbers below the first.
      firstRowNumber_ = from > 0 ? kBackfillNumbers : 0;
      pendingFrom_ = nowFrom;
      heldFrom_ = nowFrom + from;
      ++generation_;
    }
    history_ = messages.Id();
    list_ = list;
    layout_ = layout;
    appended_ = appended;
    valid_ = true;
    size_t appendedRows = 0;
    Sink sink(*this);
    for (size_t i = from; i < count; ++i) {
      sink.bytes_ = 0;
      const size_t added = wrap(messages[i], sink);
      appendedRows += added;
      messages_.push_back({added, sink.bytes_});
      heldBytes_ += sink.bytes_;
    }
    lastWrapped_ = count - from;
    // The newest message stays, whatever its rows hold; the older ones that
    // wait go with the ones dropped.
    bool dropped = false;
    for (; heldBytes_ > kMaxWrappedRowBytes && messages_.size() > 1; dropped = true) DropOldest();
    if (dropped) pendingFrom_ = heldFrom_;
    if (keeping) rowsAdded_ = appendedRows;
    if (lastWrapped_ < atMost) WrapOlder(messages, nowFrom, atMost - lastWrapped_, wrap);
  }

  // Older messages wait to be wrapped: the next updates bring them in.
  bool Pending() const { return valid_ && pendingFrom_ < heldFrom_; }

  RowList Rows() const { return RowList(*this); }
  // How many messages the last change wrapped.
  size_t LastWrapped() const { return lastWrapped_; }
  // How many messages the rows hold, and what they hold.
  size_t MessageCount() const { return messages_.size(); }
  size_t RowBytes() const { return heldBytes_; }
  // The next update wraps every message again.
  void Invalidate() { valid_ = false; }
  // The rows the last update appended for arrived messages (0 when it
  // wrapped everything again or nothing changed).
  size_t RowsAdded() const { return rowsAdded_; }
  // A row's number that stays with its text while rows arrive and leave:
  // the number of Rows()[0] plus its index. Numbers restart, and the
  // generation changes, whenever everything is wrapped again.
  uint64_t FirstRowNumber() const { return firstRowNumber_; }
  uint64_t Generation() const { return generation_; }

 private:
  // Row numbers a cache that wraps the newest messages first gives its
  // first row: the older messages' rows take those below it.
  static constexpr uint64_t kBackfillNumbers = uint64_t{1} << 30;

  // Wraps up to `budget` of the messages that wait, the newest of them
  // first, and puts their rows before the held ones.
  template <typename Wrap>
  void WrapOlder(const ChatHistory& messages, uint64_t nowFrom, size_t budget, Wrap& wrap) {
    if (pendingFrom_ >= heldFrom_ || budget == 0) return;
    const uint64_t begin = std::max(pendingFrom_, heldFrom_ - std::min<uint64_t>(heldFrom_ - pendingFrom_, budget));
    // Wrapped in reading order at the back, then moved before the held rows.
    const size_t heldRows = rows_.size();
    const size_t heldMessages = messages_.size();
    Sink sink(*this);
    for (uint64_t line = begin; line < heldFrom_; ++line) {
      sink.bytes_ = 0;
      const size_t added = wrap(messages[static_cast<size_t>(line - nowFrom)], sink);
      messages_.push_back({added, sink.bytes_});
      heldBytes_ += sink.bytes_;
      firstRowNumber_ -= added;
    }
    const size_t newRows = rows_.size() - heldRows;
    const size_t newMessages = messages_.size() - heldMessages;
    for (size_t i = 0; i < newRows; ++i) {
      Kept kept = std::move(rows_.back());
      rows_.pop_back();
      rows_.push_front(std::move(kept));
    }
    for (size_t i = 0; i < newMessages; ++i) {
      const Message message = messages_.back();
      messages_.pop_back();
      messages_.push_front(message);
    }
    lastWrapped_ += newMessages;
    heldFrom_ = begin;
    // Past the bound the oldest go, as if the history had let them go.
    if (heldBytes_ > kMaxWrappedRowBytes) {
      while (heldBytes_ > kMaxWrappedRowBytes && messages_.size() > 1) DropOldest();
      pendingFrom_ = heldFrom_;
    }
  }

  // The oldest message's rows go.
  void DropOldest() {
    const Message oldest = messages_.front();
    for (size_t row = 0; row < oldest.rows; ++row)
      for (const std::string_view text : rows_[row].texts) texts_.Release(text);
    rows_.pop_front(oldest.rows);
    firstRowNumber_ += oldest.rows;
    heldBytes_ -= oldest.bytes;
    messages_.pop_front();
    ++heldFrom_;
  }
  void Keep(Row row) {
    Kept kept;
    for (size_t k = 0; k < kTexts.size(); ++k) {
      kept.texts[k] = texts_.Keep(row.*kTexts[k]);
      // Emptied whole: what it held on the heap goes now.
      std::string().swap(row.*kTexts[k]);
    }
    kept.row = std::move(row);
    rows_.push_back(std::move(kept));
  }
  Row Copy(const Kept& kept) const {
    Row row = kept.row;
    for (size_t k = 0; k < kTexts.size(); ++k) row.*kTexts[k] = std::string(kept.texts[k]);
    return row;
  }

  uint64_t history_ = 0;
  std::string list_;
  std::string layout_;
  uint64_t appended_ = 0;
  // The number of the oldest line whose rows are held, and of the oldest
  // that waits to be wrapped (heldFrom_ when none waits).
  uint64_t heldFrom_ = 0;
  uint64_t pendingFrom_ = 0;
  bool valid_ = false;
  RingBuffer<Kept> rows_;
  // Each message's rows, oldest first.
  RingBuffer<Message> messages_;
  TextBlocks texts_;
  size_t heldBytes_ = 0;
  size_t lastWrapped_ = 0;
  size_t rowsAdded_ = 0;
  uint64_t firstRowNumber_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace palvestrine
