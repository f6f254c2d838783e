#include "lobby/session/server_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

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
  return position < line.raw.size() ? line.raw.substr(position) : std::string();
}

}  // namespace palvestrine
