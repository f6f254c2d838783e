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
  // `rows` (a Sink) and returns their number.
  template <typename Wrap>
  void Update(const std::string& list, const std::string& layout, const ChatHistory& messages, Wrap&& wrap) {
    const size_t count = messages.size();
    const uint64_t appended = messages.Appended();
    const bool same = valid_ && messages.Id() == history_ && list == list_ && layout == layout_;
    rowsAdded_ = 0;
    if (same && appended == appended_ && appended - count <= heldFrom_) return;
    // The rows hold the lines numbered from heldFrom_ up to appended_; the
    // history now those from appended - count up to appended.
    const uint64_t nowFrom = appended - count;
    const bool keeping = same && appended >= appended_;
    size_t from = 0;
    if (keeping) {
      while (!messages_.empty() && heldFrom_ < nowFrom) DropOldest();
      heldFrom_ = std::max(heldFrom_, nowFrom);
      from = static_cast<size_t>(std::max(appended_, nowFrom) - nowFrom);
    } else {
      rows_.clear();
      messages_.clear();
      texts_.Clear();
      heldBytes_ = 0;
      firstRowNumber_ = 0;
      heldFrom_ = nowFrom;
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
    // The newest message stays, whatever its rows hold.
    while (heldBytes_ > kMaxWrappedRowBytes && messages_.size() > 1) DropOldest();
    lastWrapped_ = count - from;
    if (keeping) rowsAdded_ = appendedRows;
  }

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
  // The number of the oldest line whose rows are held.
  uint64_t heldFrom_ = 0;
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
