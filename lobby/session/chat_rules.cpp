#include "lobby/session/chat_rules.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/core/ascii_text.h"

namespace palvestrine {
namespace {

bool IsWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '!';
}

bool IsRingWord(std::string_view word) {
  static constexpr std::array<std::string_view, 6> kRingWords{"ring", "rang", "rung", "ringing", "!ring", "rings"};
  for (const std::string_view ring : kRingWords) {
    if (word == ring) return true;
  }
  return false;
}

}  // namespace

bool IsBattleChatChannel(const std::string& channel) {
  return channel == "battle" || channel.rfind("__battle__", 0) == 0;
}

bool IsListedChatChannel(const std::string& channel) {
  return !IsBattleChatChannel(channel) && !(channel.size() > 3 && channel.rfind("pm:", 0) == 0);
}

bool IsRingMention(const std::string& text, const std::string& ownKey) {
  if (ownKey.empty()) return false;
  bool ringWord = false;
  bool ownWord = false;
  std::string word;
  std::string key;
  auto finish = [&]() {
    if (word.empty()) return;
    if (IsRingWord(word)) ringWord = true;
    key.clear();
    for (const char c : word) {
      if (c != '!') key.push_back(c);
    }
    if (key == ownKey) ownWord = true;
    word.clear();
  };
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (IsWordChar(u)) {
      word.push_back((u >= 'A' && u <= 'Z') ? static_cast<char>(u - 'A' + 'a') : c);
    } else {
      finish();
    }
  }
  finish();
  return ringWord && ownWord;
}

bool ReadSayRefusal(const std::string& failedText, std::string& reason) {
  std::string command;
  std::string message;
  bool tagged = false;
  size_t start = 0;
  while (start <= failedText.size()) {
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
  if (!tagged) {
    const std::string text = AsciiTrim(failedText);
    const size_t space = text.find_first_of(" \t");
    command = text.substr(0, space);
    message = space == std::string::npos ? std::string() : AsciiTrim(std::string_view(text).substr(space + 1));
  }
  if (AsciiCompareNoCase(command, "SAY") != 0) return false;
  reason = message;
  return true;
}

}  // namespace palvestrine
