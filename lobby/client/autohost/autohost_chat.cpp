// What the room's autohost says in battle chat: autobalance, refused team
// edits, answers to a reconnect request, team balancing, votes and starts.
//
// Only the battle's founder speaks for the autohost. Any player can type
// "game started" or "Bob added", so lines from anybody else never launch the
// engine, authorise a reconnect or open a vote prompt. The user's own echoed
// lines still count where they are the user's own settings commands
// (autobalance, balance, options, start-box split), as when they are typed.

#include <utility>

#include "lobby/client/autohost/autohost_talk.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/autohost_phrases.h"
#include "lobby/session/field_bounds.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {

void AutohostTalk::HandleRoomChat(const ChatMessage& message, const std::string& host) {
  const std::string own = wiring_.services->OwnName();
  const bool fromHost = !host.empty() && message.author == host;
  const bool fromSelf = !own.empty() && message.author == own;
  if (!fromHost && !fromSelf) return;
  const std::string key = NormalizeName(message.text);
  const std::string ownKey = NormalizeName(own);

  // 1. Autobalance.
  if (IsAutobalanceOnText(message.text)) {
    autobalanceOn_ = true;
  } else if (IsAutobalanceOffText(message.text)) {
    autobalanceOn_ = false;
  }

  // 2. A refused team or ally edit.
  if (fromHost && IsRejectedEditKey(key)) wiring_.editRefused();

  // 3. The answer to a reconnect request.
  if (fromHost && reconnectPending_) HandleReconnectReply(message, key, ownKey);

  // 4. Team balancing: the server has updated the own row.
  if (message.text.find("!balance") != std::string::npos || message.text.find("Balancing") != std::string::npos) {
    wiring_.teamsBalanced();
  }

  // 5, 6. Votes; the user's own lines never open the prompt.
  if (fromHost && (ownKey.empty() || NormalizeName(message.author) != ownKey)) HandleVoteFeedback(key);

  // 7, 8. Option commands and the start-box split.
  wiring_.optionLine(message.text);
  const bool action = message.text.size() > 2 && message.text[0] == '*';
  wiring_.startBoxLine(action ? message.text.substr(2) : message.text);

  // 9. Start refusals and confirmations.
  if (fromHost) HandleStartFeedback(message, key);
}

void AutohostTalk::HandleVoteFeedback(const std::string& key) {
  const double now = wiring_.services->Now();
  switch (ClassifyVoteFeedback(key)) {
    case VoteFeedback::Closes:
      CloseVotePrompt();
      voteCooldownUntil_ = 0.0;
      break;
    case VoteFeedback::Opens:
      if (voteCooldownUntil_ <= now && !votePromptOpen_) OpenVotePrompt(now + kVotePromptSeconds);
      break;
    case VoteFeedback::None: break;
  }
}

void AutohostTalk::HandleStartFeedback(const ChatMessage& message, const std::string& key) {
  switch (ClassifyStartFeedback(key)) {
    case StartFeedback::Refused:
      if (startRequested_)
        wiring_.services->Log("SPADS did not start the game: " + std::string(CutField(message.text, 100)));
      startRequested_ = false;
      break;
    case StartFeedback::Started: {
      if (!startRequested_ && !autoLaunchOnStart_) break;
      wiring_.gameStarted(std::exchange(startRequested_, false), message.text);
      break;
    }
    case StartFeedback::None: break;
  }
}

void AutohostTalk::HandleReconnectReply(const ChatMessage& message, const std::string& key, const std::string& ownKey) {
  switch (ClassifyReconnectReply(key, ownKey, reconnectAsSpectator_)) {
    case ReconnectReply::AlreadyAdded:
      EndReconnectRequest(true);
      wiring_.services->Log("SPADS says you are already added in-game; launching locally with existing authorization");
      wiring_.reconnectLaunch();
      break;
    case ReconnectReply::Authorized:
      if (reconnectAsSpectator_) wiring_.spectatorAuthorized();
      EndReconnectRequest(true);
      wiring_.services->Log("SPADS reconnect authorized; launching locally");
      wiring_.reconnectLaunch();
      break;
    case ReconnectReply::Refused:
      EndReconnectRequest(false);
      wiring_.services->Log("SPADS reconnect rejected: " + std::string(CutField(message.text, 120)));
      break;
    case ReconnectReply::None: break;
  }
}

}  // namespace palvestrine
