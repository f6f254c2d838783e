#pragma once
// The reading rules that every handler of server lines shares.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lobby/session/protocol.h"

namespace palvestrine {

// A decimal int as the standard string-to-int conversion reads it: leading
// white space and a sign allowed, reading stops at the first non-digit. False
// (and `value` untouched) for a word without digits or outside the int range.
bool ReadIntWord(const std::string& word, int& value);

// The least words after the command that a line of a command ending in a
// free text (chat, server messages, refusals) needs to be handled: the words
// before its text, and one more where the text is the point (chat; a refusal
// means something without a reason). 0 for any other command.
size_t LeastWordsOfTextCommand(std::string_view command);

// The free text of a line whose command ends in one: the raw line after the
// command and the words before the text (words as the parser parts them),
// and the one blank or tab that ends the last of them; everything from there
// on, blanks and tabs included. Empty for another command or when the raw
// line ends before that. Of a line the connection cut
// (ProtocolLine::dropped), the text is capped as a history caps it, with the
// length it had.
std::string TextAfterWords(const ProtocolLine& line);

// How much of a received line is worth keeping, given at least its first
// kChatLineBytes: a command that ends in a free text keeps its words and the
// kChatLineBytes of text its handlers keep at most; any other line is kept
// whole (std::string::npos). Nullopt while the line's words run to the end of
// what is given: the answer never depends on where the stream was cut.
std::optional<size_t> KeptServerLineBytes(std::string_view line);

}  // namespace palvestrine
