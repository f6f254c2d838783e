#pragma once
// Lines made from the table of secret words, each secret a value of its own
// that no log may show: for every command in its own case and in lower case,
// and with "*" in the secrets' places (the protocol's "none", shown as it is)
// or the line ending before them.

#include <string>
#include <vector>

#include "framework/core/ascii_text.h"
#include "lobby/session/line_masking.h"

namespace test {

struct SecretLine {
  std::string name;
  palvestrine::LineDirection direction;
  // As on the wire, and as the logs show it ("> " or "< " first).
  std::string line;
  std::string shown;
  std::vector<std::string> secrets;
};

inline std::vector<SecretLine> SecretLines() {
  using palvestrine::LineDirection;
  std::vector<SecretLine> lines;
  int rowNumber = 0;
  for (const palvestrine::SecretWords& row : palvestrine::kSecretWords) {
    ++rowNumber;
    int last = 0;
    for (int word = 1; word < 32; ++word)
      if (row.words >> word & 1u) last = word;
    const std::string prefix = row.direction == LineDirection::Sent ? "> " : "< ";
    // LOGIN and REGISTER are logged in a short form of their own, which
    // leaves no room for these.
    const bool shortForm = row.command == "LOGIN" || row.command == "REGISTER";
    enum Variant { Secrets, LowerCase, Stars, Cut };
    for (const Variant variant : {Secrets, LowerCase, Stars, Cut}) {
      if (shortForm && (variant == Stars || variant == Cut)) continue;
      SecretLine made{
          .name = std::string(row.command), .direction = row.direction, .line = {}, .shown = {}, .secrets = {}};
      std::string command(row.command);
      if (variant == LowerCase) command = AsciiLower(command);
      made.line = command;
      made.shown = prefix + command;
      // One plain word after the last secret, which stays.
      for (int word = 1; word <= last + 1; ++word) {
        const bool secret = (row.words >> word & 1u) != 0;
        if (variant == Cut && secret) break;
        std::string value = "w" + std::to_string(word);
        std::string shown = value;
        if (secret && variant == Stars) {
          value = shown = "*";
        } else if (secret) {
          value = "S3cret" + std::to_string(rowNumber) + "x" + std::to_string(word);
          shown = std::string(palvestrine::kMaskedWord);
          made.secrets.push_back(value);
        }
        made.line += " " + value;
        made.shown += " " + shown;
      }
      // Only as sent, in upper case.
      if (variant == Secrets && row.command == "LOGIN") made.shown = "> LOGIN w1 ******** 0 *";
      if (variant == Secrets && row.command == "REGISTER") made.shown = "> REGISTER w1 ******** w3";
      made.name += std::string(variant == LowerCase ? " in lower case"
                               : variant == Stars   ? " with *"
                               : variant == Cut     ? " cut before its secrets"
                                                    : "");
      lines.push_back(made);
    }
  }
  return lines;
}

}  // namespace test
