// The user's way into a battle room and out of it, the selection of the
// battle list by battle id, the user's own status choices (ready, spectator
// preference, colour) and hosting a battle.

#include <algorithm>

#include "lobby/client/colour_palette.h"
#include "lobby/client/lobby_client.h"
#include "lobby/content/map_name_keys.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/script_password.h"

using namespace palvestrine;

const BattleInfo* LobbyClient::SelectedBattle() const {
  // The list model mirrors the listed battles row for row, and its selected
  // row follows the selected battle's id whenever the list changes.
  const int row = battleList.selected;
  if (row < 0 || row >= static_cast<int>(lobbyState.battles.size())) return nullptr;
  return &lobbyState.battles[static_cast<size_t>(row)];
}

bool LobbyClient::SelectBattleById(int battleId) {
  ShowPage(LobbyTab::Battles);
  return battleList.SelectId(battleId);
}

bool LobbyClient::JoinBattleById(int battleId) {
  if (!SelectBattleById(battleId)) return false;
  JoinSelectedBattle();
  return true;
}

void LobbyClient::JoinSelectedBattle() {
  if (!RequireLoggedIn("join battle")) return;
  const BattleInfo* selected = SelectedBattle();
  if (!selected) {
    AppendLog("no selected battle to join", false);
    return;
  }
  const int battleId = selected->id;
  if (room.JoinedBattleId() >= 0 && room.JoinedBattleId() != battleId) {
    AppendLog("leaving current battle before joining " + std::to_string(battleId), false);
    Send(BuildLeaveBattleCommand());
    room.LeaveForJoin();
    lobbyState.battleMembers.clear();
    room.ClearStartRects();
    autohost.SetAutobalance(false);
    room.SetEditAwaitingHost(false);
  }
  room.SetPendingBattleId(battleId);
  room.SetLocalReady(settings.last_ready);
  room.SetLocalSpectator(settings.last_spectator);
  room.SetStatusRequestPending(true);
  lobbyState.battleMembers.clear();
  room.SetRejoinPending(false);

  // One script password per battle: a rejoin of the same battle keeps the
  // one the engine host already knows.
  if (battleId != settings.last_battle_id || settings.last_script_password.empty()) {
    settings.last_battle_id = battleId;
    settings.last_script_password = MakeScriptPassword();
    StoreSettings();
  }
  if (BattleInfo* battle = FindListedBattle(battleId)) {
    battle->scriptPassword = settings.last_script_password;
    SyncBattleRow(battleId);
  }
  Send(BuildJoinBattleCommand(battleId, std::string(), settings.last_script_password));
  ShowPage(LobbyTab::Room);
}

void LobbyClient::SetSpectatorPreference(bool spectator) {
  if (spectator != room.LocalSpectator()) return SetLocalBattleStatus(room.LocalReady(), spectator);
  if (spectator == settings.last_spectator) return;
  settings.last_spectator = spectator;
  StoreSettings();
}

void LobbyClient::SetLocalColour(int rgb) {
  room.SetLocalColour(std::max(rgb, 0));
  // The own rows change at once, also before the login (the choice is kept
  // for the next room).
  const std::string ownKey = NormalizeName(lobbyState.loginName);
  for (BattleMember& member : lobbyState.battleMembers) {
    if (NormalizeName(member.name) == ownKey) member.colour = room.LocalColour();
  }
  if (!RequireLoggedIn("battle color update")) return;
  room.SendLocalBattleStatus();
}

void LobbyClient::HostBattle() {
  if (!RequireLoggedIn("host battle")) return;
  BattleInfo battle;
  battle.id = -1;
  battle.founder = settings.username;
  battle.title = "Ostrel hosted battle";
  battle.engineName = "recoil";
  const LocalContentDatabase& local = localContent.Database();
  battle.engineVersion = local.engines.empty() ? "MissingEngine" : local.engines.front().version;
  battle.mapName = local.maps.empty() ? "MissingMap" : MapServerName(local.maps.front());
  battle.gameName = local.games.empty() ? "MissingGame" : local.games.front().name;
  battle.maxPlayers = 8;
  Send(BuildOpenBattleCommand(battle));
}

void LobbyClient::SetLocalTeam(int team) { room.RequestTeamOrAllyEdit(true, team); }

void LobbyClient::SetLocalAlly(int ally) { room.RequestTeamOrAllyEdit(false, ally); }

void LobbyClient::CycleLocalTeam() { SetLocalTeam((room.LocalTeam() + 1) % 16); }

void LobbyClient::CycleLocalAlly() { SetLocalAlly((room.LocalAlly() + 1) % 16); }

void LobbyClient::ToggleReady() { SetLocalBattleStatus(!room.LocalReady(), room.LocalSpectator()); }

void LobbyClient::ToggleSpectator() { SetLocalBattleStatus(room.LocalReady(), !room.LocalSpectator()); }

void LobbyClient::RecountJoinedBattle() { RecountBattlePlayers(room.JoinedBattleId()); }

void LobbyClient::ClearViewFactionIcons() {
  ClientNotice notice;
  notice.kind = ClientNotice::Kind::IconsStale;
  notices_.push_back(notice);
}

void LobbyClient::SetLocalBattleStatus(bool ready, bool spectator) {
  if (!RequireLoggedIn("battle status update")) return;
  const bool wasSpectator = room.LocalSpectator();
  room.SetLocalReady(ready);
  room.SetLocalSpectator(spectator);
  if (!spectator && wasSpectator) room.AssignFreePlayerSlot(true);
  settings.last_ready = room.LocalReady();
  settings.last_spectator = room.LocalSpectator();
  StoreSettings();
  room.PutLocalStatusInOwnRow();
  AppendLog(std::string("local battle status requested: ") + (room.LocalSpectator() ? "spectator" : "player") +
                (room.LocalReady() ? " ready" : " wait") + " team=" + std::to_string(room.LocalTeam() + 1) +
                " ally=" + std::to_string(room.LocalAlly() + 1),
            false);
  room.SendLocalBattleStatus();
}

void LobbyClient::LeaveBattle() {
  if (!RequireLoggedIn("leave battle")) return;
  Send(BuildLeaveBattleCommand());
  room.Reset();
  autohost.Reset();
  progress.Reset();
  lobbyState.battleMembers.clear();
  ShowPage(LobbyTab::Battles);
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
