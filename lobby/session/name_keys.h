#pragma once
// Name keys: how user, map, game, side and option names are matched.

#include <string>

namespace palvestrine {

// The key used to match user, map, game, side and option names: ASCII letters
// and digits only, lower case. "[AB] Foo_Bar-2" and "abfoobar2" share a key.
std::string NormalizeName(const std::string& name);
std::string NormalizeUserName(const std::string& name);

}  // namespace palvestrine
