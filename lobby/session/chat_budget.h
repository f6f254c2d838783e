#pragma once
// One bound over many chat histories together: a session's channels,
// private conversations and room, its chat list and its protocol log. Each
// history keeps its own caps, yet a server decides how many histories there
// are; once they hold more than the budget together, the histories holding
// the most give up their oldest lines, cut to one common size, until all of
// them hold seven eighths of it. A flood in one channel so cuts that channel
// and leaves a quiet conversation its lines, and a thousand busy histories
// share the budget evenly. The history that just took a line keeps it.

#include <cstddef>
#include <vector>

namespace palvestrine {

class ChatHistory;

// The bytes (ChatHistory::Bytes) all the chat of a session holds at most.
constexpr size_t kChatBytes = size_t{32} << 20;

class ChatBudget {
 public:
  explicit ChatBudget(size_t limit = kChatBytes) : limit_(limit) {}
  ChatBudget(const ChatBudget&) = delete;
  ChatBudget& operator=(const ChatBudget&) = delete;
  // The histories still in it leave it.
  ~ChatBudget();

  // What its histories hold together.
  size_t Bytes() const { return bytes_; }
  size_t Limit() const { return limit_; }
  size_t Histories() const { return members_.size(); }

 private:
  friend class ChatHistory;
  void Add(ChatHistory& history);
  void Remove(ChatHistory& history);
  // After `grown` took a line: when over the limit, cuts.
  void Keep(ChatHistory& grown);

  std::vector<ChatHistory*> members_;
  size_t bytes_ = 0;
  size_t limit_;
};

}  // namespace palvestrine
