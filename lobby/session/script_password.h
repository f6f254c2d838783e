#pragma once
// Script passwords: what admits a client to a battle's engine host.

#include <string>

namespace palvestrine {

// A fresh script password for a battle room: 8 lower-case hexadecimal digits
// from the system's secure random source.
std::string MakeScriptPassword();

}  // namespace palvestrine
