#include "lobby/session/chat_budget.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "lobby/session/chat_history.h"

namespace palvestrine {

ChatBudget::~ChatBudget() {
  for (ChatHistory* history : members_) history->budget_ = nullptr;
}

void ChatBudget::Add(ChatHistory& history) {
  history.budget_ = this;
  history.budgetSlot_ = members_.size();
  members_.push_back(&history);
  bytes_ += history.bytes_;
}

void ChatBudget::Remove(ChatHistory& history) {
  bytes_ -= history.bytes_;
  ChatHistory* last = members_.back();
  members_[history.budgetSlot_] = last;
  last->budgetSlot_ = history.budgetSlot_;
  members_.pop_back();
}

void ChatBudget::Keep(ChatHistory& grown) {
  if (bytes_ <= limit_) return;
  const size_t target = limit_ - limit_ / 8;
  // The histories by what they hold, the most first.
  std::vector<std::pair<size_t, ChatHistory*>> held;
  held.reserve(members_.size());
  for (ChatHistory* history : members_) held.emplace_back(history->Bytes(), history);
  std::sort(held.begin(), held.end(), std::greater<>());
  // The common size: the `cut` largest come down to it, and the others,
  // each holding no more, together with them hold `target`.
  size_t rest = bytes_;
  size_t level = 0;
  for (size_t cut = 1; cut <= held.size(); ++cut) {
    rest -= held[cut - 1].first;
    if (rest > target) continue;
    level = (target - rest) / cut;
    if (cut == held.size() || level >= held[cut].first) break;
  }
  // Every history above the level comes down to it, oldest lines first.
  for (const auto& [bytes, history] : held) {
    if (bytes <= level) break;
    const size_t keep = history == &grown ? 1 : 0;
    while (history->Bytes() > level && history->size() > keep) history->DropOldest();
  }
}

}  // namespace palvestrine
