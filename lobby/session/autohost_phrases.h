#pragma once
// What an autohost of the SPADS kind answers in battle chat to team edits,
// reconnect requests, start commands and votes. Each test takes the name key
// of a chat text (NormalizeName) and looks for phrases anywhere in it.

#include <string>

namespace palvestrine {

// A refusal ("unable to set", "denied", "not allowed", ...) of a team, ally
// or autobalance subject.
bool IsRejectedEditKey(const std::string& key);

enum class ReconnectReply {
  None,          // no answer to the request: the wait goes on
  AlreadyAdded,  // a spectator request: the user is already in the game
  Authorized,    // the autohost added the user
  Refused,
};

// The answer to a "!joinAs" request of the user whose name key is `ownKey`.
// Without an own key only a refusal can be recognised.
ReconnectReply ClassifyReconnectReply(const std::string& key, const std::string& ownKey, bool asSpectator);

enum class VoteFeedback { None, Closes, Opens };

// A vote or poll that ended, or one the user can vote in now.
VoteFeedback ClassifyVoteFeedback(const std::string& key);

enum class StartFeedback { None, Refused, Started };

// The autohost refused to start the game, or says it starts.
StartFeedback ClassifyStartFeedback(const std::string& key);

}  // namespace palvestrine
