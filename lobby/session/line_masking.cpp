/*
 * Turns protocol lines into the text the logs show. MaskSecretWords does the masking for both
 * directions, and the two wrappers add "> " or "< " in front. Sent LOGIN and REGISTER lines are
 * then rebuilt from their masked words, with settings filling in for missing ones.
 */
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

namespace palvestrine {

std::string MaskSecretWords(std::string_view line, LineDirection direction) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  // Matched whatever its case, so a line the server may take is never shown.
  const std::string command = AsciiLower(std::string(line.substr(start, end - start)));
  uint32_t secret = 0;
  // Both the direction and the command must match: a received JOINBATTLE finds no row and comes
  // back unchanged.
  for (const SecretWords& row : kSecretWords)
    if (row.direction == direction && AsciiLower(std::string(row.command)) == command) secret = row.words;
  if (secret == 0) return std::string(line);
  std::string shown(line.substr(0, end));
  // Each pass copies the blanks before a word as they stand, then the word or its mask. For a sent
  // "LOGIN bob abc 0 *" the mask is 4, so only word 2, "abc", is replaced.
  for (uint32_t word = 1; end < line.size(); ++word) {
    start = end;
    while (start < line.size() && IsBlank(line[start])) ++start;
    shown.append(line.substr(end, start - end));
    end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view text = line.substr(start, end - start);
    // Shifting a 32-bit value by 32 or more is undefined, hence the bound on word. The text is
    // empty when the line ends in blanks, and no mask may appear there.
    const bool masked = word < 32 && (secret >> word & 1u) != 0 && text != "*" && !text.empty();
    shown.append(masked ? kMaskedWord : text);
  }
  return shown;
}

std::string MaskSentLine(const std::string& line, const Settings& settings) {
  const std::string masked = MaskSecretWords(line, LineDirection::Sent);
  if (StartsWith(masked, "LOGIN ")) {
    const size_t second = masked.find_first_of(" \t", 6);
    const std::string name = second == std::string::npos ? settings.username : masked.substr(6, second - 6);
    return "> LOGIN " + name + " " + std::string(kMaskedWord) + " 0 *";
  }
  if (StartsWith(masked, "REGISTER ")) {
    // Splitting after masking keeps the password out of these words: index 1 is the name, 2 the
    // mask, 3 the e-mail.
    const std::vector<std::string> words = SplitBlanks(masked);
    const std::string name = words.size() > 1 ? words[1] : settings.username;
    const std::string email = words.size() > 3 ? words[3] : settings.registration_email;
    return "> REGISTER " + name + " " + std::string(kMaskedWord) + " " + email;
  }
  return "> " + masked;
}

std::string MaskReceivedLine(const std::string& line) { return "< " + MaskSecretWords(line, LineDirection::Received); }

}  // namespace palvestrine
