#include "lobby/session/server_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>

#include "framework/core/ascii_text.h"
#include "lobby/session/chat_message.h"

namespace palvestrine {

bool ReadIntWord(const std::string& word, int& value) {
  const char* begin = word.c_str();
  char* end = nullptr;
  errno = 0;
  const long read = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || read < INT_MIN || read > INT_MAX) return false;
  value = static_cast<int>(read);
  return true;
}

std::string TextAfterWords(const ProtocolLine& line, size_t k) {
  size_t position = line.command.size() + k + 1;
  for (size_t i = 0; i < k && i < line.args.size(); ++i) position += line.args[i].size();
  if (position >= line.raw.size()) return std::string();
  const std::string_view text = std::string_view(line.raw).substr(position);
  return line.dropped > 0 ? CapLineText(text, text.size() + line.dropped) : std::string(text);
}

size_t KeptServerLineBytes(std::string_view line) {
  // The words before the text of each such command.
  static const std::unordered_map<std::string_view, size_t> wordsBeforeText = {
      {"SAID", 2},       {"SAIDEX", 2},           {"SAIDPRIVATE", 1},      {"SAIDPRIVATEEX", 1},
      {"SAIDBATTLE", 1}, {"SAIDBATTLEEX", 1},     {"SERVERMSG", 0},        {"FAILED", 0},
      {"JOINFAILED", 1}, {"JOINBATTLEFAILED", 0}, {"OPENBATTLEFAILED", 0},
  };
  size_t i = 0;
  const auto found = wordsBeforeText.find(NextAsciiWord(line, i));
  if (found == wordsBeforeText.end()) return std::string::npos;
  for (size_t word = 0; word < found->second; ++word) NextAsciiWord(line, i);
  // Words that run past what is given: nothing is cut.
  if (i >= line.size()) return std::string::npos;
  return i + 1 + kChatLineBytes;
}

}  // namespace palvestrine
