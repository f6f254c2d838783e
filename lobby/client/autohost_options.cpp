// What the autohost changes in the room: a refused team or ally edit undone,
// option values into the joined battle's script tags, the start-box split
// preview, and skills.

#include "lobby/session/autohost_options.h"
#include "lobby/client/lobby_client.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

void LobbyClient::RestoreRefusedEdit() {
  if (room.EditAwaitingHost()) {
    room.SetLocalTeam(room.EditPreviousTeam());
    room.SetLocalAlly(room.EditPreviousAlly());
    for (BattleMember& member : lobbyState.battleMembers) {
      if (IsSelf(member.name)) {
        member.team = room.LocalTeam();
        member.ally = room.LocalAlly();
        break;
      }
    }
  }
  room.SetEditAwaitingHost(false);
  AppendLog("team/ally edit rejected by host; local value restored", false);
}

void LobbyClient::ApplyAutohostOptionCommand(const std::string& chatText) {
  if (room.JoinedBattleId() < 0) return;
  const OptionCommand command = ReadOptionCommand(chatText);
  if (command.tags.empty() && !command.preset) return;
  BattleInfo* battle = FindListedBattle(room.JoinedBattleId());
  if (!battle) return;
  bool changed = false;
  for (const auto& [tag, value] : command.tags) changed |= SetBattleScriptTag(*battle, tag, value);
  if (command.preset) {
    AppendLog("SPADS preset command observed; option values will update from host feedback/script tags", false);
  }
  if (changed) listing.SyncBattleRow(room.JoinedBattleId());
}

void LobbyClient::ApplyStartBoxSplitCommand(const std::string& text) {
  StartBoxSplit split;
  if (!ParseStartBoxSplit(text, split)) return;
  room.SetStartRects(split.boxes);
  AppendLog("start boxes preview updated from split command: " + split.direction + " " + std::to_string(split.size),
            false);
}

void LobbyClient::ApplySkillToUsers(const std::string& userName, double skill) {
  // By name key through the indexes: a tag line may name thousands of players.
  const std::string key = NormalizeName(userName);
  for (const std::string& memberName : lobbyState.battleMembers.NamesWithKey(key)) {
    if (BattleMember* member = lobbyState.battleMembers.Find(memberName)) member->skill = skill;
  }
  room.SetSkill(userName, key, skill);
}
