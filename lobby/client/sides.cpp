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
  if (room.JoinedBattleId() >= 0) {
    for (const BattleInfo& battle : lobbyState.battles)
      if (battle.id == room.JoinedBattleId()) return &battle;
  }
  return SelectedBattle();
}

std::vector<std::string> LobbyClient::SideListForCurrentBattle() const {
  const BattleInfo* battle = CurrentBattle();
  const std::string game = battle ? battle->gameName : std::string();
  if (const std::vector<std::string>* cached = room.CachedSides(game)) return *cached;
  return room.CacheSides(game, SideListForGame(game, settings, localContent));
}

namespace {

// Any index, also a negative one, lands in 0..n-1.
int WrapSideIndex(int index, int n) { return (n + index % n) % n; }

}  // namespace

std::string LobbyClient::LocalSideLabel() const {
  if (room.SideChangePending() && !room.PendingSideLabel().empty()) return room.PendingSideLabel();
  const std::vector<std::string> sides = SideListForCurrentBattle();
  return sides[WrapSideIndex(room.LocalSide(), static_cast<int>(sides.size()))];
}

void LobbyClient::SetLocalSide(int index) {
  if (!RequireLoggedIn("faction edit")) return;
  const std::vector<std::string> sides = SideListForCurrentBattle();
  const int wrapped = WrapSideIndex(index, static_cast<int>(sides.size()));
  const std::string label = sides[static_cast<size_t>(wrapped)];
  room.BeginSideChange(wrapped, label);
  AppendLog("local side/faction set to " + label, false);
  const std::string own = OwnName();
  for (BattleMember& member : lobbyState.battleMembers) {
    if (member.name == own) {
      member.side = room.LocalSide();
      break;
    }
  }
  // Other clients learn the side's name, not only its index.
  if (!own.empty()) Send(BuildSetScriptTagsCommand("game/players/" + own + "/side", label));
  room.SendLocalBattleStatus();
}

void LobbyClient::CycleLocalSide(bool forward) {
  const int n = static_cast<int>(SideListForCurrentBattle().size());
  const int current =
      room.SideChangePending() && room.PendingSideIndex() >= 0 ? room.PendingSideIndex() : room.LocalSide();
  SetLocalSide(forward ? (current + 1) % n : (current + n - 1) % n);
}
