#pragma once
// Lines as the log shows them: secrets in the lobby protocol's lines become
// "********".

#include <string>

#include "lobby/session/settings.h"

namespace palvestrine {

// A sent line as the log shows it: the password digest of LOGIN and REGISTER,
// the verification code and the battle script password become "********".
std::string MaskSentLine(const std::string& line, const Settings& settings);
// A received line as the log shows it: the script password of JOINEDBATTLE
// becomes "********".
std::string MaskReceivedLine(const std::string& line);

}  // namespace palvestrine
