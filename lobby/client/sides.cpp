// The side (faction) of the local player in the battle room: the side list of
// the current battle's game (cached per game name until the next local
// content scan is taken over), its label, and choosing and cycling a side.
#include <string>
#include <vector>

#include "lobby/client/lobby_client.h"
#include "lobby/content/side_lists.h"
#include "lobby/session/protocol.h"

using namespace palvestrine;

const BattleInfo* LobbyClient::CurrentBattle() const {
  if (room.joinedBattleId >= 0) {
    for (const BattleInfo& battle : lobbyState.battles)
      if (battle.id == room.joinedBattleId) return &battle;
  }
  return SelectedBattle();
}

std::vector<std::string> LobbyClient::SideListForCurrentBattle() const {
  const BattleInfo* battle = CurrentBattle();
  const std::string game = battle ? battle->gameName : std::string();
  if (room.sideListCacheValid && room.sideListCacheKey == game) return room.sideListCache;
  room.sideListCache = SideListForGame(game, settings, localContent);
  room.sideListCacheKey = game;
  room.sideListCacheValid = true;
  return room.sideListCache;
}

namespace {

// Any index, also a negative one, lands in 0..n-1.
int WrapSideIndex(int index, int n) { return (n + index % n) % n; }

}  // namespace

std::string LobbyClient::LocalSideLabel() const {
  if (room.sideChangePending && !room.pendingSideLabel.empty()) return room.pendingSideLabel;
  const std::vector<std::string> sides = SideListForCurrentBattle();
  return sides[WrapSideIndex(room.localSide, static_cast<int>(sides.size()))];
}

void LobbyClient::SetLocalSide(int index) {
  if (!RequireLoggedIn("faction edit")) return;
  const std::vector<std::string> sides = SideListForCurrentBattle();
  room.localSide = WrapSideIndex(index, static_cast<int>(sides.size()));
  const std::string label = sides[room.localSide];
  room.sideChangePending = true;
  room.pendingSideIndex = room.localSide;
  room.pendingSideLabel = label;
  AppendLog("local side/faction set to " + label, false);
  const std::string own = OwnName();
  for (BattleMember& member : lobbyState.battleMembers) {
    if (member.name == own) {
      member.side = room.localSide;
      break;
    }
  }
  // Other clients learn the side's name, not only its index.
  if (!own.empty()) Send(BuildSetScriptTagsCommand("game/players/" + own + "/side", label));
  SendLocalBattleStatus();
}

void LobbyClient::CycleLocalSide(bool forward) {
  const int n = static_cast<int>(SideListForCurrentBattle().size());
  const int current = room.sideChangePending && room.pendingSideIndex >= 0 ? room.pendingSideIndex : room.localSide;
  SetLocalSide(forward ? (current + 1) % n : (current + n - 1) % n);
}
