// Room settings read from autohost chat and script tags: option values into
// the joined battle's script tags, the start-box split preview, and skills.

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

// Applies what chat text says about the room to the window's own state, without sending anything.
// Option commands need a joined, listed battle and change its script tags, with the row synced
// once after all tags and only if one changed; a preset alone is just logged. A split command
// replaces the start boxes, and a skill goes to current and remembered members alike.
void PalvestrineWindow::ApplyAutohostOptionCommand(const std::string& chatText) {
  if (joinedBattleId < 0) return;
  const OptionCommand command = ReadOptionCommand(chatText);
  if (command.tags.empty() && !command.preset) return;
  BattleInfo* battle = FindListedBattle(joinedBattleId);
  if (!battle) return;
  bool changed = false;
  for (const auto& [tag, value] : command.tags) changed |= SetBattleScriptTag(*battle, tag, value);
  if (command.preset) {
    AppendLog("SPADS preset command observed; option values will update from host feedback/script tags", false);
  }
  if (changed) SyncBattleRow(joinedBattleId);
}

// Text that does not parse leaves the present boxes alone; a parsed split replaces the whole set.
void PalvestrineWindow::ApplyStartBoxSplitCommand(const std::string& text) {
  StartBoxSplit split;
  if (!ParseStartBoxSplit(text, split)) return;
  startRects = split.boxes;
  AppendLog("start boxes preview updated from split command: " + split.direction + " " + std::to_string(split.size),
            false);
}

void PalvestrineWindow::ApplySkillToUsers(const std::string& userName, double skill) {
  // By name key through the indexes: a tag line may name thousands of players.
  const std::string key = NormalizeName(userName);
  // Several members may share one name key, and each of them gets the skill.
  for (const std::string& memberName : lobbyState.battleMembers.NamesWithKey(key)) {
    if (BattleMember* member = lobbyState.battleMembers.Find(memberName)) member->skill = skill;
  }
  bool matched = false;
  for (const std::string& knownName : lastMemberNames.NamesWithKey(key)) {
    const auto last = lastMemberByUser.find(knownName);
    if (last == lastMemberByUser.end()) continue;
    last->second.skill = skill;
    matched = true;
  }
  // The exact name is looked up too, which catches a remembered entry that the key index did not
  // yield.
  const auto exact = lastMemberByUser.find(userName);
  if (exact != lastMemberByUser.end()) {
    exact->second.skill = skill;
    matched = true;
  }
  if (matched) return;
  // The map entry and its name index are filled together, so that the next skill for this name
  // finds the entry by key.
  BattleMember added;
  added.name = userName;
  added.skill = skill;
  lastMemberByUser.emplace(userName, added);
  lastMemberNames.Add(userName);
}
