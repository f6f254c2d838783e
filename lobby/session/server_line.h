#pragma once
// The reading rules that every handler of server lines shares.

#include <cstddef>
#include <string>
#include <string_view>

#include "lobby/session/protocol.h"

namespace palvestrine {

// A decimal int as the standard string-to-int conversion reads it: leading
// white space and a sign allowed, reading stops at the first non-digit. False
// (and `value` untouched) for a word without digits or outside the int range.
bool ReadIntWord(const std::string& word, int& value);

// The raw line after the command and its first k words, each counted with one
// separator: everything from there on, blanks and tabs included. Empty when
// the raw line ends before that position. Of a line the connection cut
// (ProtocolLine::dropped), the text is capped as a history caps it, with the
// length it had.
std::string TextAfterWords(const ProtocolLine& line, size_t k);

// How much of a received line is worth keeping, given at least its first
// kChatLineBytes: a command that ends in a free text its handlers keep at
// most kChatLineBytes of (chat, server messages, refusals) keeps its words
// and that much text; any other line is kept whole (std::string::npos).
size_t KeptServerLineBytes(std::string_view line);

}  // namespace palvestrine
