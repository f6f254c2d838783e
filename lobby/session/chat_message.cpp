/*
 * Cuts overlong line text and appends a note of its full length.
 */
#include "lobby/session/chat_message.h"

#include <algorithm>

#include "framework/core/utf8_text.h"

namespace palvestrine {

std::string CapLineText(std::string_view text, size_t wholeBytes) {
  // A short `text` still gets the note when wholeBytes shows its tail was already dropped.
  if (wholeBytes <= kChatLineBytes && text.size() <= kChatLineBytes) return std::string(text);
  const std::string note =
      " ... [line cut: it was " + std::to_string(std::max(wholeBytes, text.size())) + " bytes long]";
  std::string kept(text.substr(0, utf8::FitPrefix(text, kChatLineBytes - note.size())));
  return kept + note;
}

}  // namespace palvestrine
