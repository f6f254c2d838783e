#pragma once
// A chat list's messages wrapped into rows for one page, kept from frame to
// frame. The history numbers its lines as they arrive (ChatHistory::Appended
// never goes back): only the lines that arrived since the last update are
// wrapped, and the rows of the lines that left the history's front are
// dropped, whether a flood pushed them out or the chat's bound cut them.
// Another history, another list, another layout (width, font, anything else
// the rows depend on) wraps every message again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "lobby/session/chat_history.h"
#include "lobby/session/chat_message.h"

namespace palvestrine {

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
    if (same && appended == appended_ && count == count_) return;
    // The rows hold the lines numbered from appended_ - count_ up to
    // appended_; the history now those from appended - count up to appended.
    const uint64_t heldFrom = appended_ - count_;
    const uint64_t nowFrom = appended - count;
    const bool keeping = same && appended >= appended_ && nowFrom >= heldFrom;
    size_t from = 0;
    if (keeping) {
      for (uint64_t left = std::min<uint64_t>(nowFrom - heldFrom, count_); left > 0; --left) {
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(rowCounts_.front()));
        firstRowNumber_ += rowCounts_.front();
        rowCounts_.pop_front();
      }
      from = appended_ > nowFrom ? static_cast<size_t>(appended_ - nowFrom) : 0;
    } else {
      rows_.clear();
      rowCounts_.clear();
      firstRowNumber_ = 0;
      ++generation_;
    }
    history_ = messages.Id();
    list_ = list;
    layout_ = layout;
    appended_ = appended;
    count_ = count;
    valid_ = true;
    const size_t before = rows_.size();
    for (size_t i = from; i < count; ++i) rowCounts_.push_back(wrap(messages[i], rows_));
    lastWrapped_ = count - from;
    if (keeping) rowsAdded_ = rows_.size() - before;
  }

  const std::deque<Row>& Rows() const { return rows_; }
  std::deque<Row>& Rows() { return rows_; }
  // How many messages the last change wrapped.
  size_t LastWrapped() const { return lastWrapped_; }
  // How many messages the rows hold.
  size_t MessageCount() const { return rowCounts_.size(); }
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
  uint64_t history_ = 0;
  std::string list_;
  std::string layout_;
  uint64_t appended_ = 0;
  size_t count_ = 0;
  bool valid_ = false;
  std::deque<Row> rows_;
  // The number of rows of each message, oldest first.
  std::deque<size_t> rowCounts_;
  size_t lastWrapped_ = 0;
  size_t rowsAdded_ = 0;
  uint64_t firstRowNumber_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace palvestrine
