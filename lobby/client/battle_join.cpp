// The listed battle of an id, the selection of the battle list by battle id,
// the current battle and whether it or the user is in game.

#include "lobby/client/lobby_client.h"
#include "lobby/session/lobby_helpers.h"

using namespace palvestrine;

BattleInfo* LobbyClient::FindListedBattle(int battleId) {
  return battleId < 0 ? nullptr : lobbyState.FindBattle(battleId);
}

const BattleInfo* LobbyClient::SelectedBattle() const {
  // The list model mirrors the listed battles row for row, and its selected
  // row follows the selected battle's id whenever the list changes.
  const int row = battleList.selected;
  if (row < 0 || row >= static_cast<int>(lobbyState.battles.size())) return nullptr;
  return &lobbyState.battles[static_cast<size_t>(row)];
}

const BattleInfo* LobbyClient::CurrentBattle() const {
  if (room.JoinedBattleId() >= 0) {
    for (const BattleInfo& battle : lobbyState.battles)
      if (battle.id == room.JoinedBattleId()) return &battle;
  }
  return SelectedBattle();
}

bool LobbyClient::SelectBattleById(int battleId) {
  ShowPage(LobbyTab::Battles);
  return battleList.SelectId(battleId);
}

void LobbyClient::ClearViewFactionIcons() {
  ClientNotice notice;
  notice.kind = ClientNotice::Kind::IconsStale;
  notices_.push_back(notice);
}

bool LobbyClient::IsOwnClientInGame() const {
  const std::string own = OwnName();
  if (own.empty()) return false;
  const LobbyUser* user = lobbyState.FindUser(own);
  return user && user->inGame;
}

bool LobbyClient::IsCurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->founder.empty()) return false;
  const LobbyUser* founder = lobbyState.FindUser(battle->founder);
  return founder && founder->inGame;
}

bool LobbyClient::IsOwnBattle(const BattleInfo& battle) const {
  const std::string own = OwnName();
  return !own.empty() && battle.founder == own;
}
