#pragma once
// Readers of what an autohost of the SPADS kind says about the room's
// settings: autobalance, true/false words of script tags, skill values,
// option numbers and the start-box split command. Pure text work; the lobby
// window applies the results. Phrases are matched on name keys
// (NormalizeName), anywhere in the key unless said otherwise.

#include <string>
#include <utility>
#include <vector>

#include "lobby/session/battle_info.h"
#include "lobby/session/lobby_state.h"

namespace palvestrine {

// "autobalance"/"autobalancing" with an on word ("enabled", "is on", ...) or a
// refusal ("cannot", "denied", ...): a refusal that names autobalance means it
// is on.
bool IsAutobalanceOnText(const std::string& text);
// "autobalance"/"autobalancing" with an off word. Test the on form first.
bool IsAutobalanceOffText(const std::string& text);

// The whole name key is one of "1", "on", "yes", "true", "enabled".
bool IsTrueWord(const std::string& text);
// The whole name key is one of "0", "no", "off", "false", "disabled".
bool IsFalseWord(const std::string& text);

// A skill as autohosts write it: "#1500", "(23.5)", "=17,", "~12 ]". False
// when no number starts the trimmed text or it is out of a double's range.
bool ParseSkillValue(const std::string& text, double& value);

// The integer tokens of the text in order: runs of digits, each optionally
// led by one '-' ("maxunits 500, start -20 and 5-3" -> 500, -20, 5, 3).
std::vector<std::string> ExtractIntegers(const std::string& text);

// An option word to look for in a text's name key; `atStart` when it counts
// only at the beginning of the key.
struct OptionPhrase {
  const char* key;
  bool atStart = false;
};

// The integer tokens of `text` that follow the earliest of `phrases` in the
// text's name key: the numbers that belong to that option word ("team 2 wants
// startmetal 2000" gives 2000 for "startmetal"). Empty when no phrase occurs.
std::vector<std::string> IntegersAfterPhrase(const std::string& text, const std::vector<OptionPhrase>& phrases);

// What an option command or its echo sets ("!bSet maxunits 500",
// "* Start resources set to 1000 and 2000"): the script tags with their new
// values in order (a later one wins), and whether it names a preset.
struct OptionCommand {
  std::vector<std::pair<std::string, std::string>> tags;
  bool preset = false;
};
// Reads the chat text (one leading "* " ignored) against the option phrases.
OptionCommand ReadOptionCommand(const std::string& chatText);

// Stores `value` under `key` in the battle's script tags. An empty value, or
// one equal to the stored tag, changes nothing. True when the tag changed.
bool SetBattleScriptTag(BattleInfo& battle, const std::string& key, const std::string& value);

// A start-box split command ("!split h 25", "split corners 80").
struct StartBoxSplit {
  std::string direction;  // lower-cased as typed
  int size = 20;          // clamped to 1..50
  std::vector<StartRect> boxes;
};

// Reads a split command: the first word without one leading '!' is "split"
// in any case, then a direction (h/horizontal, v/vertical, c/corner/corners)
// and an optional size (default 20; clamped to 1..50; the box depth is twice
// the size on the 0..200 scale). False for anything else.
bool ParseStartBoxSplit(const std::string& text, StartBoxSplit& split);

}  // namespace palvestrine
