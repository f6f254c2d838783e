// The current battle, and the room's side choice for the window.
#include <string>
#include <vector>

#include "lobby/client/lobby_client.h"

using namespace palvestrine;

// The joined room's battle comes first; a negative id means no room. When the joined id is not in
// the list, the selected battle answers instead, so a result need not be the joined one.
const BattleInfo* LobbyClient::CurrentBattle() const {
  if (room.JoinedBattleId() >= 0) {
    for (const BattleInfo& battle : lobbyState.battles)
      if (battle.id == room.JoinedBattleId()) return &battle;
  }
  return SelectedBattle();
}

std::vector<std::string> LobbyClient::SideListForCurrentBattle() const { return room.SideList(); }

std::string LobbyClient::LocalSideLabel() const { return room.LocalSideLabel(); }

void LobbyClient::SetLocalSide(int index) { room.ChooseSide(index); }

void LobbyClient::CycleLocalSide(bool forward) { room.CycleSide(forward); }
