#include "lobby/session/line_masking.h"

#include <sstream>
#include <vector>

#include "framework/core/ascii_text.h"

namespace {

std::vector<std::string> SplitBlanks(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

}  // namespace

namespace palvestrine {

std::string MaskSentLine(const std::string& line, const Settings& settings) {
  if (StartsWith(line, "LOGIN ")) {
    const size_t second = line.find(' ', 6);
    const std::string name = second == std::string::npos ? settings.username : line.substr(6, second - 6);
    return "> LOGIN " + name + " ******** 0 *";
  }
  if (StartsWith(line, "REGISTER ")) {
    const std::vector<std::string> words = SplitBlanks(line);
    const std::string name = words.size() > 1 ? words[1] : settings.username;
    const std::string email = words.size() > 3 ? words[3] : settings.registration_email;
    return "> REGISTER " + name + " ******** " + email;
  }
  if (StartsWith(line, "CONFIRMAGREEMENT")) {
    return line.size() > 16 ? "> CONFIRMAGREEMENT ********" : "> CONFIRMAGREEMENT";
  }
  if (StartsWith(line, "JOINBATTLE ")) {
    const std::vector<std::string> words = SplitBlanks(line);
    if (words.size() > 3) return "> JOINBATTLE " + words[1] + " " + words[2] + " ********";
  }
  return "> " + line;
}

std::string MaskReceivedLine(const std::string& line) {
  // JOINEDBATTLE carries the script password that admits its user to the
  // game host.
  if (StartsWith(line, "JOINEDBATTLE ")) {
    const std::vector<std::string> words = SplitBlanks(line);
    if (words.size() > 3) return "< JOINEDBATTLE " + words[1] + " " + words[2] + " ********";
  }
  return "< " + line;
}

}  // namespace palvestrine
