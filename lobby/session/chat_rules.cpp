/*
 * Sorts chat channels by name, spots ring mentions and reads server notices about lines that were
 * not passed on. The ring test walks the text word by word and needs both a ring word and the
 * user's own name. The refusal reader takes either tagged or plain text and matches its command
 * against the same names that SayCommandOf gives for sending.
 */
#include "lobby/session/chat_rules.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/core/ascii_text.h"

namespace palvestrine {
namespace {

bool IsWordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '!';
}

bool IsRingWord(std::string_view word) {
  static constexpr std::array<std::string_view, 6> kRingWords{"ring", "rang", "rung", "ringing", "!ring", "rings"};
  for (const std::string_view ring : kRingWords) {
    if (AsciiCompareNoCase(word, ring) == 0) return true;
  }
  return false;
}

// The word lowered and without its '!' equals the name key.
bool IsOwnWord(std::string_view word, std::string_view ownKey) {
  size_t k = 0;
  for (const char c : word) {
    if (c == '!') continue;
    // The length test comes first, so ownKey is never read past its end. With key "bob", "!Bob"
    // matches, while "bobby" fails at its fourth letter.
    if (k == ownKey.size() || AsciiLowerChar(c) != ownKey[k]) return false;
    ++k;
  }
  return k == ownKey.size();
}

}  // namespace

bool IsBattleChatChannel(const std::string& channel) {
  return channel == "battle" || channel.rfind("__battle__", 0) == 0;
}

bool IsPrivateChannel(const std::string& channel) { return channel.size() > 3 && channel.rfind("pm:", 0) == 0; }

bool IsListedChatChannel(const std::string& channel) {
  return !IsBattleChatChannel(channel) && !IsPrivateChannel(channel);
}

bool IsRingMention(const std::string& text, const std::string& ownKey) {
  // An empty key would match a word made only of '!'.
  if (ownKey.empty()) return false;
  // Read in place: every chat line passes here.
  bool ringWord = false;
  bool ownWord = false;
  for (size_t i = 0; i < text.size();) {
    if (!IsWordChar(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && IsWordChar(text[i])) ++i;
    const std::string_view word(text.data() + start, i - start);
    // The two findings are kept across words, so the ring word and the name may stand apart and in
    // either order.
    ringWord = ringWord || IsRingWord(word);
    ownWord = ownWord || IsOwnWord(word, ownKey);
    if (ringWord && ownWord) return true;
  }
  return false;
}

const char* SayCommandOf(LineRoute route) {
  switch (route) {
    case LineRoute::Channel: return "SAY";
    case LineRoute::Room: return "SAYBATTLE";
    case LineRoute::Private: return "SAYPRIVATE";
  }
  return "SAY";
}

bool ReadSayRefusal(const std::string& failedText, LineRoute& route, std::string& reason) {
  std::string command;
  std::string message;
  bool tagged = false;
  size_t start = 0;
  while (start <= failedText.size()) {
    // Without another tab the end is the text's size, so the last tag is read whole and the next
    // start lies past the end, which finishes the loop.
    const size_t end = std::min(failedText.find('\t', start), failedText.size());
    const std::string_view tag = std::string_view(failedText).substr(start, end - start);
    if (StartsWith(tag, "cmd=")) {
      command = AsciiTrim(tag.substr(4));
      tagged = true;
    } else if (StartsWith(tag, "msg=")) {
      message = AsciiTrim(tag.substr(4));
      tagged = true;
    }
    start = end + 1;
  }
  // With neither tag found, the first word is the command and the rest the reason: "SAY Not
  // present in channel" gives "SAY" and "Not present in channel". A lone word leaves the reason
  // empty.
  if (!tagged) {
    const std::string text = AsciiTrim(failedText);
    const size_t space = text.find_first_of(" \t");
    command = text.substr(0, space);
    message = space == std::string::npos ? std::string() : AsciiTrim(std::string_view(text).substr(space + 1));
  }
  for (const LineRoute each : kLineRoutes) {
    // The whole command is compared, so "SAYBATTLE" is not taken for "SAY". The outputs are
    // written only on a match.
    if (AsciiCompareNoCase(command, SayCommandOf(each)) != 0) continue;
    route = each;
    reason = message;
    return true;
  }
  return false;
}

bool IsOwnMuteNotice(const std::string& text) {
  const std::string lower = AsciiLower(AsciiTrim(text));
  // Only the beginning is tested, so whatever follows, such as a duration, does not matter.
  return StartsWith(lower, "you are muted") || StartsWith(lower, "you're muted");
}

}  // namespace palvestrine
