#include "lobby/session/chat_message.h"

#include "framework/core/utf8_text.h"

namespace palvestrine {

std::string CapLineText(std::string_view text) {
  if (text.size() <= kChatLineBytes) return std::string(text);
  const std::string note = " ... [line cut: it was " + std::to_string(text.size()) + " bytes long]";
  std::string kept(text.substr(0, utf8::FitPrefix(text, kChatLineBytes - note.size())));
  return kept + note;
}

}  // namespace palvestrine
