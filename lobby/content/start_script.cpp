/*
 * Builds the small text file that tells the engine which host to join and under which name, and
 * stores it in the launch folder. WriteBattleScript drives the rest: it prepares the folder,
 * checks the address, port, player name and script password in turn, and only then has
 * BattleScriptText paste them in. That function escapes nothing, so the checks must stay ahead of
 * it. Nothing is kept between calls, and a failure at any step returns an empty path with the
 * reason in `error`.
 */
#include "lobby/content/start_script.h"

#include "framework/core/atomic_file.h"
#include "lobby/content/launch_folders.h"
#include "lobby/session/battle_info.h"
#include "lobby/session/settings.h"
#include "platform/socket.h"

namespace palvestrine {
namespace {

const char* const kUnsafeNote =
    " holds a character a start script cannot carry (';', '{', '}', '=' or a control character)";

// The limits are those of DNS: 1 to 63 characters and no hyphen at either end. The empty test has
// to come first, since front() and back() need at least one character.
bool IsHostNameLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string BattleScriptText(const std::string& hostIp, int hostPort, const std::string& playerName,
                             const std::string& scriptPassword) {
  std::string text = "[GAME]\n{\n";
  text += "\tHostIP=" + hostIp + ";\n";
  text += "\tHostPort=" + std::to_string(hostPort) + ";\n";
  text += "\tMyPlayerName=" + playerName + ";\n";
  if (!scriptPassword.empty()) text += "\tMyPasswd=" + scriptPassword + ";\n";
  text += "\tIsHost=0;\n";
  text += "\tCamMode=1;\n";
  text += "}\n";
  return text;
}

bool IsScriptSafeValue(std::string_view value) {
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // the cast lets UTF-8 names pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
    switch (c) {
      case ';':
      case '{':
      case '}':
      case '=': return false;
      default: break;
    }
  }
  return true;
}

bool IsValidHostAddress(std::string_view host) {
  if (host.empty()) return false;
  // Numeric addresses are settled first: the colons of an IPv6 address would fail as label
  // characters, and an IPv4 address ends in an all-digit label, which is refused below.
  if (platform::IsNumericIpAddress(std::string(host))) return true;
  if (host.size() > 253) return false;
  // A name whose last label is all digits would be a mistyped IPv4 address.
  bool lastAllDigits = true;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
    // An empty label fails too, so "a..b", ".a" and "host." are all refused.
    if (!IsHostNameLabel(label)) return false;
    lastAllDigits = label.find_first_not_of("0123456789") == std::string_view::npos;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return !lastAllDigits;
}

std::filesystem::path StartScriptWriter::WriteBattleScript(const BattleInfo& battle, const Settings& settings,
                                                           std::string& error) const {
  std::filesystem::path folder;
  std::string reason;
  if (!PrepareLaunchFolder(settings.script_directory, folder, reason)) {
    error = "failed to create script directory: " + reason;
    return {};
  }
  const std::filesystem::path file = folder / ("script-battle-" + std::to_string(battle.id) + ".txt");
  const std::string blocked = "battle launch blocked: ";
  const std::string ofBattle = " of battle " + std::to_string(battle.id);
  if (battle.hostIp.empty() || battle.hostPort <= 0) {
    error = blocked + "missing host IP/port for battle " + std::to_string(battle.id);
    return {};
  }
  // What the server sends must not be able to add keys or sections.
  if (!IsValidHostAddress(battle.hostIp)) {
    error = blocked + "the host address" + ofBattle + " is not a valid address";
    return {};
  }
  if (battle.hostPort > 65535) {
    error = blocked + "the host port" + ofBattle + " (" + std::to_string(battle.hostPort) + ") is out of range";
    return {};
  }
  // IsScriptSafeValue accepts an empty string, so an empty name needs its own test. An empty
  // script password is allowed: its line is then left out.
  if (settings.username.empty()) {
    error = blocked + "the player name is empty";
    return {};
  }
  if (!IsScriptSafeValue(settings.username)) {
    error = blocked + "the player name" + kUnsafeNote;
    return {};
  }
  if (!IsScriptSafeValue(battle.scriptPassword)) {
    error = blocked + "the script password" + ofBattle + kUnsafeNote;
    return {};
  }
  const std::string text = BattleScriptText(battle.hostIp, battle.hostPort, settings.username, battle.scriptPassword);
  // Replaced through a new file: a link planted at the name is replaced, never
  // written through. Owner-only, as it holds the script password.
  if (!WriteFileAtomic(file.string(), text, &reason, 0600)) {
    error = "failed to write " + file.string() + " (" + reason + ")";
    return {};
  }
  return file;
}

}  // namespace palvestrine
