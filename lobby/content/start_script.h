#pragma once
// The start script that tells the engine which host to join, as whom and with
// which script password: script-battle-<id>.txt in the script folder.

#include <filesystem>
#include <string>
#include <string_view>

namespace palvestrine {

struct BattleInfo;
struct Settings;

// The script's text. The values are written as they stand: check them first
// (IsScriptSafeValue, IsValidHostAddress).
std::string BattleScriptText(const std::string& hostIp, int hostPort, const std::string& playerName,
                             const std::string& scriptPassword);

// True when the value cannot change the script's structure: none of
// ';', '{', '}', '=' and no control character. Brackets stay allowed: the
// engine reads a value up to its ';', and player names carry clan tags such
// as "[AB]Name".
bool IsScriptSafeValue(std::string_view value);

// A numeric IPv4 or IPv6 address, or a host name of letters, digits and
// hyphens in dot-separated labels.
bool IsValidHostAddress(std::string_view host);

class StartScriptWriter {
 public:
  // Writes the battle's start script and returns its absolute path; an empty
  // path with `error` set when the folder cannot be made, the battle lacks a
  // usable host address or port, a value would break the script, or the file
  // cannot be written. An earlier script of the battle is replaced.
  std::filesystem::path WriteBattleScript(const BattleInfo& battle, const Settings& settings, std::string& error) const;
};

}  // namespace palvestrine
