// Room settings read from autohost chat and script tags: option values into
// the joined battle's script tags, the start-box split preview, and skills.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

namespace {

// Sets the tag to the first number that follows one of the option's words.
bool SetScriptTagFromNumber(BattleInfo& battle, const char* tag, const std::string& text,
                            const std::vector<OptionPhrase>& phrases) {
  const std::vector<std::string> numbers = IntegersAfterPhrase(text, phrases);
  return SetBattleScriptTag(battle, tag, numbers.empty() ? std::string() : numbers[0]);
}

bool Contains(const std::string& key, const char* phrase) { return key.find(phrase) != std::string::npos; }

}  // namespace

void PalvestrineWindow::ApplyAutohostOptionCommand(const std::string& chatText) {
  if (joinedBattleId < 0) return;
  const std::string text = chatText.size() > 2 && chatText.compare(0, 2, "* ") == 0 ? chatText.substr(2) : chatText;
  const std::string key = NormalizeName(text);
  if (key.empty()) return;
  BattleInfo* battle = FindListedBattle(joinedBattleId);
  if (!battle) return;

  bool changed = false;
  if (Contains(key, "maxunits") || Contains(key, "maximumunits")) {
    changed |= SetScriptTagFromNumber(*battle, "game/modoptions/maxunits", text, {{"maxunits"}, {"maximumunits"}});
  }
  if (Contains(key, "startenergy") || Contains(key, "startingenergy")) {
    changed |=
        SetScriptTagFromNumber(*battle, "game/modoptions/startenergy", text, {{"startenergy"}, {"startingenergy"}});
  }
  if (Contains(key, "startmetal") || Contains(key, "startingmetal")) {
    changed |= SetScriptTagFromNumber(*battle, "game/modoptions/startmetal", text, {{"startmetal"}, {"startingmetal"}});
  }
  if (key.compare(0, 2, "rc") == 0 || Contains(key, "resource")) {
    const std::vector<std::string> numbers = IntegersAfterPhrase(text, {{"rc", true}, {"resource"}});
    if (!numbers.empty()) changed |= SetBattleScriptTag(*battle, "game/modoptions/startmetal", numbers[0]);
    if (numbers.size() > 1) changed |= SetBattleScriptTag(*battle, "game/modoptions/startenergy", numbers[1]);
  }
  if (key.compare(0, 6, "preset") == 0) {
    AppendLog("SPADS preset command observed; option values will update from host feedback/script tags", false);
  }
  if (changed) SyncBattleRow(joinedBattleId);
}

void PalvestrineWindow::ApplyStartBoxSplitCommand(const std::string& text) {
  StartBoxSplit split;
  if (!ParseStartBoxSplit(text, split)) return;
  startRects = split.boxes;
  AppendLog("start boxes preview updated from split command: " + split.direction + " " + std::to_string(split.size),
            false);
}

void PalvestrineWindow::ApplySkillToUsers(const std::string& userName, double skill) {
  const std::string key = NormalizeName(userName);
  for (BattleMember& member : lobbyState.battleMembers) {
    if (NormalizeName(member.name) == key) member.skill = skill;
  }
  bool matched = false;
  for (auto& [memberName, member] : lastMemberByUser) {
    if (NormalizeName(memberName) != key) continue;
    member.skill = skill;
    matched = true;
  }
  if (matched) return;
  BattleMember added;
  added.name = userName;
  added.skill = skill;
  lastMemberByUser.emplace(userName, added);
}
