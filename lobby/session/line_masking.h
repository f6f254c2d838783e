#pragma once
// Lines as the logs show them (the Log page and the session log alike): every
// secret word of the lobby protocol's lines becomes "********". The one home
// of which words are secret is kSecretWords.

#include <cstdint>
#include <string>
#include <string_view>

#include "lobby/session/settings.h"

namespace palvestrine {

enum class LineDirection { Sent, Received };

struct SecretWords {
  std::string_view command;
  LineDirection direction;
  // Bit n: word n is secret, the command being word 0.
  uint32_t words;
};

// Every line that carries a secret, and where. "*" in a secret's place is the
// protocol's "none" and is shown as it is.
inline constexpr SecretWords kSecretWords[] = {
    {"LOGIN", LineDirection::Sent, 1u << 2},                     // password digest
    {"REGISTER", LineDirection::Sent, 1u << 2},                  // password digest
    {"CHANGEPASSWORD", LineDirection::Sent, 1u << 1 | 1u << 2},  // old and new password
    {"RESETPASSWORD", LineDirection::Sent, 1u << 2},             // the mailed code
    {"CHANGEEMAIL", LineDirection::Sent, 1u << 2},               // the mailed code
    {"CONFIRMAGREEMENT", LineDirection::Sent, 1u << 1},          // verification code
    {"JOIN", LineDirection::Sent, 1u << 2},                      // channel key
    {"OPENBATTLE", LineDirection::Sent, 1u << 3},                // room password
    {"JOINBATTLE", LineDirection::Sent, 1u << 2 | 1u << 3},      // room and script password
    {"JOINEDBATTLE", LineDirection::Received, 1u << 3},          // script password
    {"FORCEJOINBATTLE", LineDirection::Received, 1u << 2},       // room password
};

inline constexpr std::string_view kMaskedWord = "********";

// The line with its secret words masked, every other byte as it is.
std::string MaskSecretWords(std::string_view line, LineDirection direction);
// A sent line as the log shows it: LOGIN as "> LOGIN <name> ******** 0 *",
// REGISTER as "> REGISTER <name> ******** <e-mail>" (each missing word from
// the settings), any other with its secrets masked.
std::string MaskSentLine(const std::string& line, const Settings& settings);
// A received line as the log shows it, its secrets masked.
std::string MaskReceivedLine(const std::string& line);

}  // namespace palvestrine
