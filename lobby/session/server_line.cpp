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

namespace {

struct TextCommand {
  size_t wordsBefore;
  bool needsText;
};

// The commands that end in a free text: the words before it, and whether
// the line needs a text to mean anything. The one table the line cut, the
// dispatch and the handlers read.
const TextCommand* FindTextCommand(std::string_view command) {
  static const std::unordered_map<std::string_view, TextCommand> table = {
      {"SAID", {2, true}},
      {"SAIDEX", {2, true}},
      {"SAIDPRIVATE", {1, true}},
      {"SAIDPRIVATEEX", {1, true}},
      {"SAYPRIVATE", {1, true}},
      {"SAIDBATTLE", {1, true}},
      {"SAIDBATTLEEX", {1, true}},
      {"SERVERMSG", {0, false}},
      {"SERVERMSGBOX", {0, true}},
      {"BROADCAST", {0, true}},
      {"CHANNELMESSAGE", {1, true}},
      {"FORCELEAVECHANNEL", {2, false}},
      {"FAILED", {0, false}},
      {"DENIED", {0, false}},
      {"REGISTRATIONDENIED", {0, false}},
      {"JOINFAILED", {1, false}},
      {"JOINBATTLEFAILED", {0, false}},
      {"OPENBATTLEFAILED", {0, false}},
  };
  const auto found = table.find(command);
  return found == table.end() ? nullptr : &found->second;
}

// Where the text of a line of `command` starts: past the command, the words
// before the text and the one separator after the last of them; nullopt when
// the words run to the end of `line`.
std::optional<size_t> TextStart(std::string_view line, const TextCommand& command) {
  size_t i = 0;
  NextAsciiWord(line, i);
  for (size_t word = 0; word < command.wordsBefore; ++word) NextAsciiWord(line, i);
  if (i >= line.size()) return std::nullopt;
  return i + 1;
}

}  // namespace

size_t LeastWordsOfTextCommand(std::string_view command) {
  const TextCommand* found = FindTextCommand(command);
  return found ? found->wordsBefore + (found->needsText ? 1 : 0) : 0;
}

std::string TextAfterWords(const ProtocolLine& line) {
  const TextCommand* command = FindTextCommand(line.command);
  if (!command) return std::string();
  const std::optional<size_t> start = TextStart(line.raw, *command);
  if (!start || *start >= line.raw.size()) return std::string();
  const std::string_view text = std::string_view(line.raw).substr(*start);
  return line.dropped > 0 ? CapLineText(text, text.size() + line.dropped) : std::string(text);
}

std::optional<size_t> KeptServerLineBytes(std::string_view line) {
  size_t i = 0;
  const std::string_view word = NextAsciiWord(line, i);
  // A command that runs to the end of what is given may still become one.
  if (i >= line.size()) return std::nullopt;
  const TextCommand* command = FindTextCommand(word);
  if (!command) return std::string::npos;
  const std::optional<size_t> start = TextStart(line, *command);
  if (!start) return std::nullopt;
  return *start + kChatLineBytes;
}

}  // namespace palvestrine
