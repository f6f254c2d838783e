// What the autohost changes in the room: a refused team or ally edit undone,
// the start-box split preview, and skills.

#include "lobby/client/room/battle_room.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

void BattleRoom::RestoreRefusedEdit() {
  if (EditAwaitingHost()) {
    SetLocalTeam(EditPreviousTeam());
    SetLocalAlly(EditPreviousAlly());
    for (BattleMember& member : wiring_.session->battleMembers) {
      if (wiring_.services->IsSelf(member.name)) {
        member.team = LocalTeam();
        member.ally = LocalAlly();
        break;
      }
    }
  }
  SetEditAwaitingHost(false);
  wiring_.services->Log("team/ally edit rejected by host; local value restored");
}

void BattleRoom::ApplyStartBoxSplit(const std::string& text) {
  StartBoxSplit split;
  if (!ParseStartBoxSplit(text, split)) return;
  SetStartRects(split.boxes);
  wiring_.services->Log("start boxes preview updated from split command: " + split.direction + " " +
                        std::to_string(split.size));
}

void BattleRoom::ApplySkill(const std::string& userName, double skill) {
  // By name key through the indexes: a tag line may name thousands of players.
  const std::string key = NormalizeName(userName);
  for (const std::string& memberName : wiring_.session->battleMembers.NamesWithKey(key)) {
    if (BattleMember* member = wiring_.session->battleMembers.Find(memberName)) member->skill = skill;
  }
  if (!SetSkill(userName, key, skill, wiring_.session->battleMembers.Contains(userName)))
    LogUserNotKept("SETSCRIPTTAGS", userName);
}
