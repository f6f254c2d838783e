// The chat history, the private conversations and their cap, and rings and
// mentions of the user's name with a ring word.

#include "lobby/client/chat/chat.h"

#include <utility>

#include "framework/core/ascii_text.h"
#include "lobby/session/chat_rules.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

std::string palvestrine::StripPmPrefix(const std::string& target) {
  if (target.size() <= 3 || !StartsWith(target, "pm:")) return {};
  return target.substr(3);
}

Chat::Chat(Wiring wiring) : wiring_(std::move(wiring)) { messages_.JoinBudget(wiring_.session->chatBudget); }

void Chat::Add(const ChatMessage& message) {
  messages_.push_back(message);
  wiring_.session->AppendChatMessage(message);
}

void Chat::Record(const ChatMessage& message) {
  Add(message);
  CheckRingMention(message);
}

void Chat::Forget() {
  // The count of lines appended goes on: a view wraps only what arrived.
  messages_.clear();
  lastRingTime_ = 0.0;
  clientsListChannel_.clear();
  askedJoins_.clear();
  wiring_.session->ForgetChat();
}

bool Chat::TakeRingSlot() {
  const double now = wiring_.services->Now();
  // 0 means no ring yet, whatever the clock reads.
  if (lastRingTime_ > 0 && now - lastRingTime_ < 2.0) return false;
  lastRingTime_ = now;
  return true;
}

void Chat::CheckRingMention(const ChatMessage& message) {
  const std::string own = wiring_.services->OwnName();
  if (own.empty() || message.author == own) return;
  const std::string ownKey = NormalizeName(own);
  if (ownKey.empty() || !IsRingMention(message.text, ownKey) || !TakeRingSlot()) return;
  wiring_.services->Post(ChimeNotice());
  const std::string shown = message.author + ": " + std::string(CutField(message.text, kShownChatLineBytes));
  wiring_.services->Log("ring notification from " + shown);
  wiring_.services->Notify(0, "Ring", shown);
}

void Chat::AddPrivateMessage(const ChatMessage& message, bool notify, bool sentHere) {
  if (!IsPrivateTarget(message.channel)) return;
  LobbyState& session = *wiring_.session;
  const bool onScreen = wiring_.services->ShownPage() == LobbyTab::Chat && session.currentChannel == message.channel;
  Add(message);
  // The player's own line brings its conversation on screen; the server's
  // lines never move the player.
  if (onScreen || sentHere) {
    session.currentChannel = message.channel;
    session.FindOrAddChannel(message.channel).opened = true;
    if (sentHere) wiring_.services->ShowPage(LobbyTab::Chat);
  }
  // A flood of new names must not keep a conversation each for good.
  if (const std::vector<std::string> dropped = session.DropOldPrivateConversations(); !dropped.empty()) {
    wiring_.services->Log(std::to_string(dropped.size()) +
                          " private conversations never opened were dropped (more than " +
                          std::to_string(kMaxPrivateConversations) + " kept), the oldest with " +
                          StripPmPrefix(dropped.front()) + ", the newest with " + StripPmPrefix(dropped.back()));
  }
  if (!notify) return;
  if (!onScreen) {
    wiring_.services->Post(FlashNotice(wiring_.services->Now() + 4.0));
    wiring_.services->Post(ChimeNotice());
  }
  wiring_.services->Notify(0, "Private message",
                           message.author + ": " + std::string(CutField(message.text, kShownChatLineBytes)));
}
