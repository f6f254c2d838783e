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

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "lobby/session/chat_history.h"
#include "lobby/session/chat_message.h"

namespace palvestrine {

// Of one cache's rows: a history's 4 MiB of lines wrapped at the narrowest
// width fit in it.
inline constexpr size_t kMaxWrappedRowBytes = size_t{16} << 20;

// What a row holds, for the bound (each row type has its own).
inline size_t RowHeldBytes(const std::string& row) { return sizeof row + row.size(); }

template <typename Row>
class ChatWrapCache {
 public:
  // `list` names the chat list and `layout` what the rows depend on besides
  // the messages. `wrap(message, rows)` appends one message's rows to
  // `rows` and returns their number.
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
      while (!rowCounts_.empty() && heldFrom_ < nowFrom) DropOldest();
      heldFrom_ = std::max(heldFrom_, nowFrom);
      from = static_cast<size_t>(std::max(appended_, nowFrom) - nowFrom);
    } else {
      rows_.clear();
      rowCounts_.clear();
      rowBytes_.clear();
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
    for (size_t i = from; i < count; ++i) {
      const size_t added = wrap(messages[i], rows_);
      appendedRows += added;
      size_t bytes = 0;
      for (size_t r = rows_.size() - added; r < rows_.size(); ++r) bytes += RowHeldBytes(rows_[r]);
      rowCounts_.push_back(added);
      rowBytes_.push_back(bytes);
      heldBytes_ += bytes;
    }
    // The newest message stays, whatever its rows hold.
    while (heldBytes_ > kMaxWrappedRowBytes && rowCounts_.size() > 1) DropOldest();
    lastWrapped_ = count - from;
    if (keeping) rowsAdded_ = appendedRows;
  }

  const std::deque<Row>& Rows() const { return rows_; }
  std::deque<Row>& Rows() { return rows_; }
  // How many messages the last change wrapped.
  size_t LastWrapped() const { return lastWrapped_; }
  // How many messages the rows hold, and what they hold.
  size_t MessageCount() const { return rowCounts_.size(); }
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
    rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rowCounts_.front()));
    firstRowNumber_ += rowCounts_.front();
    heldBytes_ -= rowBytes_.front();
    rowCounts_.pop_front();
    rowBytes_.pop_front();
    ++heldFrom_;
  }

  uint64_t history_ = 0;
  std::string list_;
  std::string layout_;
  uint64_t appended_ = 0;
  // The number of the oldest line whose rows are held.
  uint64_t heldFrom_ = 0;
  bool valid_ = false;
  std::deque<Row> rows_;
  // The number of rows of each message and what they hold, oldest first.
  std::deque<size_t> rowCounts_;
  std::deque<size_t> rowBytes_;
  size_t heldBytes_ = 0;
  size_t lastWrapped_ = 0;
  size_t rowsAdded_ = 0;
  uint64_t firstRowNumber_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace palvestrine
