/*
 * Assembles the client's outgoing command lines from their arguments and the settings, keeping no
 * state between calls. Builders that take free strings test them for line breaks before joining
 * anything, so a refused argument never yields a partial line. The open-battle builder cleans its
 * texts instead and so always returns a line. Login and registration choose their digest in one
 * shared place, so the same settings give both the same one.
 */
#include <initializer_list>

#include "lobby/session/password_digest.h"
#include "lobby/session/protocol.h"
#include "lobby/session/settings.h"
#include "lobby/session/status_words.h"

namespace palvestrine {
namespace {

bool AnyLineBreak(std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) {
    if (HasLineBreak(part)) return true;
  }
  return false;
}

// What LOGIN and REGISTER send: the stored digest, or that of the empty
// password when none is stored.
std::string WireDigest(const Settings& settings) {
  return settings.password_digest.empty() ? PasswordDigest("") : settings.password_digest;
}

// The fallback stands in only for an empty text. Tabs become spaces because a tab separates the
// texts in OPENBATTLE: one left inside "My\tMap" would push every later text along by a field.
// Line breaks are replaced here too, which is why the builder needs no check of its own.
std::string OpenBattleText(const std::string& text, const char* fallback) {
  std::string out = text.empty() ? std::string(fallback) : text;
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string BuildLoginCommand(const Settings& settings) {
  const std::string digest = WireDigest(settings);
  // The digest is checked as well, since a stored one is taken from the settings as it stands.
  if (AnyLineBreak({settings.username, digest})) return {};
  return "LOGIN " + settings.username + " " + digest + " 0 * Marvolund 0.1\t0\tu sp";
}

std::string BuildRegisterCommand(const Settings& settings) {
  const std::string digest = WireDigest(settings);
  if (AnyLineBreak({settings.username, digest, settings.registration_email})) return {};
  std::string line = "REGISTER " + settings.username + " " + digest;
  // Without an address the line ends at the digest, with no trailing blank.
  if (!settings.registration_email.empty()) line += " " + settings.registration_email;
  return line;
}

std::string BuildConfirmAgreementCommand(const std::string& code) {
  if (HasLineBreak(code)) return {};
  return code.empty() ? "CONFIRMAGREEMENT" : "CONFIRMAGREEMENT " + code;
}

std::string BuildJoinCommand(const std::string& channel) {
  if (HasLineBreak(channel)) return {};
  return "JOIN " + channel;
}

std::string BuildSayCommand(const std::string& channel, const std::string& text) {
  if (AnyLineBreak({channel, text})) return {};
  return "SAY " + channel + " " + text;
}

std::string BuildSayPrivateCommand(const std::string& user, const std::string& text) {
  if (AnyLineBreak({user, text})) return {};
  return "SAYPRIVATE " + user + " " + text;
}

std::string BuildSayBattleCommand(const std::string& text) {
  if (HasLineBreak(text)) return {};
  return "SAYBATTLE " + text;
}

std::string BuildJoinBattleCommand(int battleId, const std::string& roomPassword, const std::string& scriptPassword) {
  if (AnyLineBreak({roomPassword, scriptPassword})) return {};
  std::string line = "JOINBATTLE " + std::to_string(battleId);
  // The words are told apart by position, so "*" fills the room password's place when only a
  // script password is given: battle 7 with "ab12" gives "JOINBATTLE 7 * ab12", and with neither
  // just "JOINBATTLE 7".
  if (!roomPassword.empty()) {
    line += " " + roomPassword;
  } else if (!scriptPassword.empty()) {
    line += " *";
  }
  if (!scriptPassword.empty()) line += " " + scriptPassword;
  return line;
}

std::string BuildLeaveBattleCommand() { return "LEAVEBATTLE"; }

std::string BuildMyBattleStatusCommand(bool ready, bool spectator, int team, int ally, int side, int colour, int sync) {
  BattleStatus status;
  status.ready = ready;
  status.team = team;
  status.ally = ally;
  // The status word records being a player, the opposite of the argument.
  status.player = !spectator;
  status.sync = sync;
  status.side = side;
  return "MYBATTLESTATUS " + std::to_string(status.ToWord()) + " " +
         std::to_string(colour > 0 ? ColourToWire(colour) : 0);
}

std::string BuildSetScriptTagsCommand(const std::string& key, const std::string& value) {
  if (AnyLineBreak({key, value})) return {};
  return "SETSCRIPTTAGS " + key + "=" + value;
}

std::string BuildOpenBattleCommand(const BattleInfo& battle) {
  // A count below 1 goes out as 8. Of the battle, only this count and the five texts are read.
  const int32_t maxPlayers = battle.maxPlayers < 1 ? 8 : battle.maxPlayers;
  return "OPENBATTLE 0 0 * 8452 " + std::to_string(maxPlayers) + " 1 0 0 " +
         OpenBattleText(battle.engineName, "recoil") + "\t" + OpenBattleText(battle.engineVersion, "unknown") + "\t" +
         OpenBattleText(battle.mapName, "UnknownMap") + "\t" + OpenBattleText(battle.title, "Marvolund hosted battle") +
         "\t" + OpenBattleText(battle.gameName, "UnknownGame");
}

}  // namespace palvestrine
