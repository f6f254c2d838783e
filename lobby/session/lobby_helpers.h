#pragma once
// Small helpers every lobby subsystem shares: the Windows-conventions switch,
// name keys, ASCII case and trimming, script passwords and battle options.

#include <string>
#include <vector>

namespace palvestrine {

struct BattleInfo;

// Process-wide switch for Windows conventions (user folders, ".exe" engines,
// the unitsync file name). Written once at start-up before any background work
// starts; read from any thread afterwards.
void SetWindowsPlatform(bool on);
bool IsWindowsPlatform();

// The key used to match user, map, game, side and option names: ASCII letters
// and digits only, lower case. "[AB] Foo_Bar-2" and "abfoobar2" share a key.
std::string NormalizeName(const std::string& name);
std::string NormalizeUserName(const std::string& name);

std::string ToLowerAscii(std::string text);
std::string TrimWhitespace(const std::string& text);

// A fresh script password for a battle room: 8 lower-case hexadecimal digits
// from the system's secure random source.
std::string MakeScriptPassword();

// The value of the first candidate found among the battle's script tags, keys
// compared by name key; empty when none matches.
std::string FindBattleOption(const BattleInfo& battle, const std::vector<const char*>& candidates);

}  // namespace palvestrine
