/*
 * Reads server lines in two steps: a general split into a command and its words, then a closer
 * reading of a battle announcement. The second step works from the raw line, because its closing
 * texts may hold blanks and tabs that the split discards.
 */
#include <sstream>

#include "framework/core/ascii_text.h"
#include "lobby/session/protocol.h"

namespace palvestrine {
namespace {

// Reads one item with formatted input; the target changes only on success.
template <typename T>
bool ReadItem(std::istringstream& in, T& target) {
  // A failed numeric extraction can still write to its target, so the value lands in a temporary
  // first.
  T value{};
  if (!(in >> value)) return false;
  target = value;
  return true;
}

}  // namespace

ProtocolLine ParseProtocolLine(const std::string& line) {
  ProtocolLine out;
  out.raw = line;
  // The words counted first: one allocation for the arguments.
  size_t words = 0;
  // A word is counted at its first character: "A  b c" counts 3 and reserves 2.
  for (size_t k = 0; k < line.size(); ++k) words += !IsAsciiSpace(line[k]) && (k == 0 || IsAsciiSpace(line[k - 1]));
  if (words > 1) out.args.reserve(words - 1);
  size_t i = 0;
  for (std::string_view word; !(word = NextAsciiWord(line, i)).empty();) {
    if (out.command.empty()) {
      out.command = word;
    } else {
      out.args.emplace_back(word);
    }
  }
  return out;
}

BattleInfo ParseBattleOpened(const ProtocolLine& line) {
  BattleInfo battle;
  const size_t blank = line.raw.find(' ');
  if (blank == std::string::npos) return battle;
  std::istringstream in(line.raw.substr(blank + 1));

  std::string type;
  int passworded = 0;
  if (!ReadItem(in, battle.id) || !ReadItem(in, type) || !ReadItem(in, battle.natType) ||
      !ReadItem(in, battle.founder) || !ReadItem(in, battle.hostIp) || !ReadItem(in, battle.hostPort) ||
      !ReadItem(in, battle.maxPlayers) || !ReadItem(in, passworded)) {
    return battle;
  }
  // Any number but 0 or 1 ends the reading here, leaving the rank, map hash and texts at their
  // initial values.
  if (passworded != 0 && passworded != 1) return battle;
  battle.passworded = passworded == 1;
  if (!ReadItem(in, battle.rank) || !ReadItem(in, battle.mapHash)) return battle;

  std::string rest;
  std::getline(in, rest);
  // Only spaces are skipped: a tab here means an empty engine name.
  size_t pos = rest.find_first_not_of(' ');
  if (pos == std::string::npos) pos = rest.size();
  std::string* texts[] = {&battle.engineName, &battle.engineVersion, &battle.mapName, &battle.title, &battle.gameName};
  for (std::string* text : texts) {
    const size_t tab = rest.find('\t', pos);
    // The last text present takes all that remains: "e\tv\tm" fills the engine name, version and
    // map, and leaves the title and game untouched.
    if (tab == std::string::npos) {
      text->assign(rest, pos, std::string::npos);
      break;
    }
    text->assign(rest, pos, tab - pos);
    pos = tab + 1;
  }
  return battle;
}

}  // namespace palvestrine
