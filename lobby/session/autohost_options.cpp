/*
 * Turns autohost chat and script-tag values into on/off answers, skill numbers, option tags and
 * start boxes. Yes/no tests look for phrases in a name key, while option numbers are cut from the
 * raw text, because the key runs words and digits together. ReadOptionCommand tests the key first,
 * then IntegersAfterPhrase maps the phrase back to its place in the raw text and ExtractIntegers
 * splits what follows. Nothing is kept between calls, and the skill and split parsers write their
 * output parameter only on success.
 */
#include "lobby/session/autohost_options.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "framework/core/ascii_text.h"
#include "lobby/session/lobby_helpers.h"

namespace palvestrine {
namespace {

bool ContainsAny(const std::string& key, std::initializer_list<const char*> phrases) {
  for (const char* phrase : phrases) {
    if (Contains(key, phrase)) return true;
  }
  return false;
}

// Neither spelling contains the other, so both have to be listed.
bool MentionsAutobalance(const std::string& key) { return ContainsAny(key, {"autobalance", "autobalancing"}); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The name key of `text` with, for each key character, its position in the
// text.
std::string KeyWithPositions(const std::string& text, std::vector<size_t>& positions) {
  // `positions` is only appended to, so it must arrive empty; then key[n] comes from
  // text[positions[n]]. In "max units" the 'u' is key index 3 but text index 4.
  std::string key;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!IsAsciiAlnum(text[i])) continue;
    key.push_back(static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]));
    positions.push_back(i);
  }
  return key;
}

// A decimal integer as formatted stream input reads it into an int: digits
// after an optional sign, out-of-range values at the nearest int limit, 0
// when the word does not begin with a number.
int ReadSizeWord(const std::string& word) {
  const char* begin = word.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old ERANGE would pass for an
  // overflow of this word.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  if (end == begin) return 0;
  if (errno == ERANGE || value > INT_MAX) return value < 0 ? INT_MIN : INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

// A text such as "autobalance has disabled team selection" holds the off word "disabled" too and
// passes both tests, which is why this one has to be asked first. "disabled" does not contain
// "enabled", so plain off texts are not caught by that word.
bool IsAutobalanceOnText(const std::string& text) {
  const std::string key = NormalizeName(text);
  return MentionsAutobalance(key) &&
         ContainsAny(key, {"enabled", "cannot", "cant", "denied", "disabledteamselection", "ison", "turnedon",
                           "settoon", "autobalanceon", "autobalancingon", "autobalance1"});
}

bool IsAutobalanceOffText(const std::string& text) {
  const std::string key = NormalizeName(text);
  return MentionsAutobalance(key) && ContainsAny(key, {"disabled", "isoff", "turnedoff", "settooff", "autobalanceoff",
                                                       "autobalancingoff", "autobalance0"});
}

// Compares the whole key, since short words such as "on" or "1" turn up inside longer ones. A word
// in neither this list nor that of IsFalseWord fails both tests, so false here does not mean that
// the setting is off.
bool IsTrueWord(const std::string& text) {
  const std::string key = NormalizeName(text);
  return key == "1" || key == "on" || key == "yes" || key == "true" || key == "enabled";
}

bool IsFalseWord(const std::string& text) {
  const std::string key = NormalizeName(text);
  return key == "0" || key == "no" || key == "off" || key == "false" || key == "disabled";
}

bool ParseSkillValue(const std::string& text, double& value) {
  std::string t = AsciiTrim(text);
  if (t.empty()) return false;
  const std::string leading = "#(:=[~";
  const std::string trailing = "#),;]";
  size_t begin = 0;
  while (begin < t.size() && leading.find(t[begin]) != std::string::npos) ++begin;
  size_t end = t.size();
  while (end > begin && trailing.find(t[end - 1]) != std::string::npos) --end;
  // Removing the marks can lay bare a blank: "~12 ]" is "12 " before this trim. Text made of marks
  // alone becomes empty and fails below.
  t = AsciiTrim(t.substr(begin, end - begin));
  if (t.empty()) return false;
  char* stop = nullptr;
  errno = 0;
  const double read = std::strtod(t.c_str(), &stop);
  if (stop == t.c_str()) return false;
  // ERANGE can also report underflow, where the result is a tiny number or 0 and is accepted; only
  // overflow to infinity is refused.
  if (errno == ERANGE && std::isinf(read)) return false;
  // strtod also reads "inf" and "nan"; neither is a skill.
  if (!std::isfinite(read)) return false;
  value = read;
  return true;
}

std::vector<std::string> ExtractIntegers(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (const char c : text) {
    // A '-' counts only at the start of a token. In "5-3" it ends the 5 and is dropped, which
    // gives 5 and 3.
    if (IsDigit(c) || (c == '-' && token.empty())) {
      token.push_back(c);
    } else if (!token.empty()) {
      tokens.push_back(std::move(token));
      // A moved-from string has unspecified contents, so it is emptied before the next token.
      token.clear();
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

std::vector<std::string> IntegersAfterPhrase(const std::string& text, const std::vector<OptionPhrase>& phrases) {
  std::vector<size_t> positions;
  const std::string key = KeyWithPositions(text, positions);
  size_t best = std::string::npos;
  size_t bestEnd = 0;
  for (const OptionPhrase& phrase : phrases) {
    const std::string p = phrase.key;
    if (p.empty()) continue;
    const size_t at = phrase.atStart ? (key.compare(0, p.size(), p) == 0 ? 0 : std::string::npos) : key.find(p);
    // The earliest match wins whatever the order of the phrases; on a tie the one listed first
    // stays.
    if (at == std::string::npos || at >= best) continue;
    best = at;
    bestEnd = at + p.size();
  }
  if (best == std::string::npos) return {};
  // The text after the phrase's last character.
  return ExtractIntegers(text.substr(positions[bestEnd - 1] + 1));
}

bool SetBattleScriptTag(BattleInfo& battle, const std::string& key, const std::string& value) {
  if (value.empty()) return false;
  // A new key gets an empty entry here, which the non-empty value differs from, so it is stored
  // and reported as a change.
  std::string& stored = battle.scriptTags[key];
  if (stored == value) return false;
  stored = value;
  return true;
}

bool ParseStartBoxSplit(const std::string& text, StartBoxSplit& split) {
  std::istringstream in(text);
  std::string word;
  if (!(in >> word)) return false;
  if (!word.empty() && word[0] == '!') word.erase(0, 1);
  if (AsciiLower(word) != "split") return false;
  std::string direction;
  if (!(in >> direction)) return false;
  int size = 20;
  std::string sizeWord;
  // Without a third word the size stays 20, but a word that is no number reads as 0 and the clamp
  // raises it to 1.
  if (in >> sizeWord) size = ReadSizeWord(sizeWord);
  direction = AsciiLower(direction);
  // The cap of 50 keeps s within 100, half of the scale, so opposite boxes may touch but not
  // overlap. Size 25 gives s = 50 and horizontal bands 0..50 and 150..200; size 80 becomes 50, and
  // corners then fill four quarters.
  size = std::clamp(size, 1, 50);
  const int s = size * 2;
  std::vector<StartRect> boxes;
  if (direction == "horizontal" || direction == "h") {
    boxes = {{0, 0, 0, 200, s}, {1, 0, 200 - s, 200, 200}};
  } else if (direction == "vertical" || direction == "v") {
    boxes = {{0, 0, 0, s, 200}, {1, 200 - s, 0, 200, 200}};
  } else if (direction == "c" || direction == "corner" || direction == "corners") {
    boxes = {{0, 0, 0, s, s}, {1, 200 - s, 200 - s, 200, 200}, {2, 200 - s, 0, 200, s}, {3, 0, 200 - s, s, 200}};
  } else {
    return false;
  }
  split.direction = direction;
  split.size = size;
  split.boxes = std::move(boxes);
  return true;
}

OptionCommand ReadOptionCommand(const std::string& chatText) {
  OptionCommand command;
  const std::string text = chatText.size() > 2 && chatText.compare(0, 2, "* ") == 0 ? chatText.substr(2) : chatText;
  const std::string key = NormalizeName(text);
  if (key.empty()) return command;
  const auto contains = [&key](const char* phrase) { return Contains(key, phrase); };
  // The tag takes the first number after one of the option's words.
  const auto fromNumber = [&](const char* tag, const std::vector<OptionPhrase>& phrases) {
    // An option word with no number after it adds no tag.
    const std::vector<std::string> numbers = IntegersAfterPhrase(text, phrases);
    if (!numbers.empty()) command.tags.emplace_back(tag, numbers[0]);
  };
  if (contains("maxunits") || contains("maximumunits")) {
    fromNumber("game/modoptions/maxunits", {{"maxunits"}, {"maximumunits"}});
  }
  if (contains("startenergy") || contains("startingenergy")) {
    fromNumber("game/modoptions/startenergy", {{"startenergy"}, {"startingenergy"}});
  }
  if (contains("startmetal") || contains("startingmetal")) {
    fromNumber("game/modoptions/startmetal", {{"startmetal"}, {"startingmetal"}});
  }
  // Start resources: metal, then energy.
  if (key.compare(0, 2, "rc") == 0 || contains("resource")) {
    // "rc" counts only at the start of the key, as two letters could fall inside other words. With
    // "resources set to 1000 and 2000" metal becomes 1000 and energy 2000; a single number sets
    // metal alone.
    const std::vector<std::string> numbers = IntegersAfterPhrase(text, {{"rc", true}, {"resource"}});
    if (!numbers.empty()) command.tags.emplace_back("game/modoptions/startmetal", numbers[0]);
    if (numbers.size() > 1) command.tags.emplace_back("game/modoptions/startenergy", numbers[1]);
  }
  command.preset = key.compare(0, 6, "preset") == 0;
  return command;
}

}  // namespace palvestrine
