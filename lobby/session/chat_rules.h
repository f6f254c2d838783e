#pragma once
// How chat lines are classified: battle-room channels and ring mentions.

#include <string>

#include "lobby/session/lobby_state.h"

namespace palvestrine {

// "battle" itself, or a channel whose name begins with "__battle__".
bool IsBattleChatChannel(const std::string& channel);
// A private conversation: "pm:" and at least one more byte.
bool IsPrivateChannel(const std::string& channel);
// A channel the chat lists offer: not a private conversation nor a battle
// room's channel.
bool IsListedChatChannel(const std::string& channel);

// True when the text holds a ring word ("ring", "rang", "rung", "ringing",
// "!ring", "rings") and a word whose name key is `ownKey`. Words are runs of
// ASCII letters, digits and '!', lower-cased; the '!' is dropped only for the
// name comparison, so "ring!" is not a ring word. One word can be both only
// when the own key is itself a ring word.
bool IsRingMention(const std::string& text, const std::string& ownKey);

// The command a route's line goes out by: "SAY", "SAYBATTLE", "SAYPRIVATE".
const char* SayCommandOf(LineRoute route);

// Reads the text after FAILED: true when it refuses the command of one of
// the routes, with that route and the server's reason. Servers send tags
// ("msg=Not present in channel<TAB>cmd=SAY", in any order) or the command
// and the reason ("SAY Not present in channel").
bool ReadSayRefusal(const std::string& failedText, LineRoute& route, std::string& reason);

// True when a channel's notice from the server tells the user that the user
// is muted there ("You are muted for 9 minutes."): the server's answer to a
// line it did not pass on.
bool IsOwnMuteNotice(const std::string& text);

}  // namespace palvestrine
