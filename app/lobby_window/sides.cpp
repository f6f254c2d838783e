// The side (faction) of the local player in the battle room: the side list of
// the current battle's game (cached per game name until the next local
// content scan is taken over), its label, and choosing and cycling a side.
#include <string>
#include <vector>

#include "app/lobby_window/palvestrine_window.h"
#include "lobby/content/side_lists.h"
#include "lobby/session/protocol.h"

using namespace palvestrine;

const BattleInfo* PalvestrineWindow::CurrentBattle() const {
  if (client.room.joinedBattleId >= 0) {
    for (const BattleInfo& battle : client.lobbyState.battles)
      if (battle.id == client.room.joinedBattleId) return &battle;
  }
  return SelectedBattle();
}

std::vector<std::string> PalvestrineWindow::SideListForCurrentBattle() {
  const BattleInfo* battle = CurrentBattle();
  const std::string game = battle ? battle->gameName : std::string();
  if (client.room.sideListCacheValid && client.room.sideListCacheKey == game) return client.room.sideListCache;
  client.room.sideListCache = SideListForGame(game, client.settings, client.localContent);
  client.room.sideListCacheKey = game;
  client.room.sideListCacheValid = true;
  return client.room.sideListCache;
}

namespace {

// Any index, also a negative one, lands in 0..n-1.
int WrapSideIndex(int index, int n) { return (n + index % n) % n; }

}  // namespace

std::string PalvestrineWindow::LocalSideLabel() {
  if (client.room.sideChangePending && !client.room.pendingSideLabel.empty()) return client.room.pendingSideLabel;
  const std::vector<std::string> sides = SideListForCurrentBattle();
  return sides[WrapSideIndex(client.room.localSide, static_cast<int>(sides.size()))];
}

void PalvestrineWindow::SetLocalSide(int index) {
  if (!RequireLoggedIn("faction edit")) return;
  const std::vector<std::string> sides = SideListForCurrentBattle();
  client.room.localSide = WrapSideIndex(index, static_cast<int>(sides.size()));
  const std::string label = sides[client.room.localSide];
  client.room.sideChangePending = true;
  client.room.pendingSideIndex = client.room.localSide;
  client.room.pendingSideLabel = label;
  AppendLog("local side/faction set to " + label, false);
  const std::string own = OwnName();
  for (BattleMember& member : client.lobbyState.battleMembers) {
    if (member.name == own) {
      member.side = client.room.localSide;
      break;
    }
  }
  // Other clients learn the side's name, not only its index.
  if (!own.empty()) Send(BuildSetScriptTagsCommand("game/players/" + own + "/side", label));
  SendLocalBattleStatus();
}

void PalvestrineWindow::CycleLocalSide(bool forward) {
  const int n = static_cast<int>(SideListForCurrentBattle().size());
  const int current = client.room.sideChangePending && client.room.pendingSideIndex >= 0 ? client.room.pendingSideIndex : client.room.localSide;
  SetLocalSide(forward ? (current + 1) % n : (current + n - 1) % n);
}
