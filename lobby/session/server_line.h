#pragma once
// The reading rules that every handler of server lines shares.

#include <cstddef>
#include <string>

#include "lobby/session/protocol.h"

namespace palvestrine {

// A decimal int as the standard string-to-int conversion reads it: leading
// white space and a sign allowed, reading stops at the first non-digit. False
// (and `value` untouched) for a word without digits or outside the int range.
bool ReadIntWord(const std::string& word, int& value);

// The raw line after the command and its first k words, each counted with one
// separator: everything from there on, blanks and tabs included. Empty when
// the raw line ends before that position.
std::string TextAfterWords(const ProtocolLine& line, size_t k);

}  // namespace palvestrine
