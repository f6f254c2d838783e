// The list of open battles: announcements (with the host re-opening the
// user's room under a new id), closes and updates, each checked against the
// local content.

#include "lobby/client/battles/battle_listing.h"

#include <algorithm>

#include "lobby/client/chat/chat.h"
#include "lobby/client/content/content_downloads.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/client/room/room_rejoin.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/lobby_helpers.h"
#include "lobby/session/server_line.h"

using namespace palvestrine;

namespace {

// Whether an announced battle replaces a listed one: the same id, or the
// same founder (exact name; one founder has at most one listed battle).
bool MatchReplacedBattle(const BattleInfo& listed, const BattleInfo& announced) {
  if (announced.id >= 0 && listed.id == announced.id) return true;
  // Founders are told apart by their exact names: "[AB]Foo" and "ABFoo" are
  // two accounts, and one of them re-hosting must not close the other's room.
  return !announced.founder.empty() && listed.founder == announced.founder;
}

}  // namespace

BattleInfo* BattleListing::ListedBattle(int battleId) {
  return battleId < 0 ? nullptr : wiring_.session->FindBattle(battleId);
}

const BattleInfo* BattleListing::SelectedBattle() const {
  // The list model mirrors the listed battles row for row, and its selected
  // row follows the selected battle's id whenever the list changes.
  const int row = wiring_.model->selected;
  const BattleList& battles = wiring_.session->battles;
  if (row < 0 || row >= static_cast<int>(battles.size())) return nullptr;
  return &battles[static_cast<size_t>(row)];
}

const BattleInfo* BattleListing::CurrentBattle() const {
  const int joined = wiring_.room->JoinedBattleId();
  if (joined >= 0) {
    for (const BattleInfo& battle : wiring_.session->battles)
      if (battle.id == joined) return &battle;
  }
  return SelectedBattle();
}

bool BattleListing::CurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  if (!battle || battle->founder.empty()) return false;
  const LobbyUser* founder = wiring_.session->FindUser(battle->founder);
  return founder && founder->inGame;
}

bool BattleListing::IsOwnBattle(const BattleInfo& battle) const {
  const std::string own = wiring_.services->OwnName();
  return !own.empty() && battle.founder == own;
}

bool BattleListing::SelectBattle(int battleId) {
  wiring_.services->ShowPage(LobbyTab::Battles);
  return wiring_.model->SelectId(battleId);
}

void BattleListing::ApplyScriptTags(int battleId, const std::vector<std::pair<std::string, std::string>>& changed) {
  if (!wiring_.model->SetScriptTags(wiring_.session->BattlePosition(battleId), battleId, changed)) {
    SyncBattleRow(battleId);
  }
}

void BattleListing::ApplyOptionCommand(const std::string& chatText) {
  const int joined = wiring_.room->JoinedBattleId();
  if (joined < 0) return;
  const OptionCommand command = ReadOptionCommand(chatText);
  if (command.tags.empty() && !command.preset) return;
  BattleInfo* battle = ListedBattle(joined);
  if (!battle) return;
  bool changed = false;
  for (const auto& [tag, value] : command.tags) changed |= SetBattleScriptTag(*battle, tag, value);
  if (command.preset) {
    wiring_.services->Log("SPADS preset command observed; option values will update from host feedback/script tags");
  }
  if (changed) SyncBattleRow(joined);
}

void BattleListing::CheckBattlesAgain() {
  LobbyState& session = *wiring_.session;
  for (BattleInfo& battle : session.battles) battle = wiring_.downloads->CheckBattle(battle);
  wiring_.model->Assign(session.battles);
}

void BattleListing::HandleBattleOpened(const ProtocolLine& line) {
  BattleInfo battle = ParseBattleOpened(line);
  // Without an id the battle could never be joined, updated or closed, and
  // -1 means "no room" everywhere.
  if (battle.id < 0) return wiring_.room->IgnoreBattleLine(line);
  const RoomRejoin::Sighting sighting = wiring_.rejoin->Sight(battle);
  ListBattle(std::move(battle));
  wiring_.rejoin->Act(sighting);
}

void BattleListing::ListBattle(BattleInfo battle) {
  LobbyState& session = *wiring_.session;
  BattleListModel& model = *wiring_.model;
  BattleRoom& room = *wiring_.room;
  battle = wiring_.downloads->CheckBattle(std::move(battle));
  // The usual announcement is a new battle of a new founder: appended
  // without a walk over the list.
  if (!session.HasBattleOfIdOrFounder(battle.id, battle.founder)) {
    session.UpsertBattle(battle);
    SeatFounder(battle);
    // The new battle is the last one; its row is updated once, counted.
    return model.AssignChanged(session.battles, session.battles.size() - 1);
  }

  // The battles it replaces (of its id, of its founder) are found through
  // the list's index, not a walk over the list.
  std::vector<int> removedIds;
  bool rehost = false;
  std::string oldFounder;
  for (const bool byId : {true, false}) {
    const size_t position = byId ? session.BattlePosition(battle.id) : session.FounderBattlePosition(battle.founder);
    if (position >= session.battles.size()) continue;
    const BattleInfo& listed = session.battles[position];
    if (!MatchReplacedBattle(listed, battle)) continue;
    const int replacedId = listed.id;
    removedIds.push_back(replacedId);
    if (replacedId == room.JoinedBattleId() && room.JoinedBattleId() >= 0) {
      rehost = true;
      oldFounder = listed.founder;
    }
    model.Removed(session.battles, session.RemoveBattle(replacedId), replacedId);
  }
  session.UpsertBattle(battle);

  for (const int removedId : removedIds) {
    if (removedId != battle.id) room.UnmapBattle(removedId);
  }

  if (rehost) {
    room.Enter(battle.id);
    // The same host's room under a new id: its chat goes on.
    room.SetChatBattleId(battle.id);
    const std::string own = wiring_.services->OwnName();
    if (!own.empty()) room.MapUser(own, battle.id);
    if (!battle.founder.empty()) room.MapUser(battle.founder, battle.id);
    session.battleMembers.clear();
    room.ClearStartRects();
    room.RebuildRoomMembers();
    wiring_.services->EnterRoomPage();
    const std::string founder = battle.founder.empty() ? oldFounder : battle.founder;
    wiring_.services->Log("battle rehost detected for " + founder + ": switched room to battle " +
                          std::to_string(battle.id));
    const ChatMessage notice{"battle", "system", "battle rehosted by " + founder, true, ClockTimeText()};
    wiring_.chat->Add(notice);
  }
  SeatFounder(battle);
  // The new battle is the last one.
  model.AssignChanged(session.battles, session.battles.size() - 1);
}

void BattleListing::SeatFounder(const BattleInfo& battle) {
  // A server names the founder here and in the battle channel's member list
  // but sends no JOINEDBATTLE for it: it is in its room from the start.
  if (battle.founder.empty()) return;
  wiring_.room->MapUser(battle.founder, battle.id);
  CountBattlePlayers(battle.id);
}

void BattleListing::RecountBattlePlayers(int battleId) {
  if (CountBattlePlayers(battleId)) SyncBattleRow(battleId);
}

bool BattleListing::CountBattlePlayers(int battleId) {
  if (battleId < 0) return false;
  const BattleRoom& room = *wiring_.room;
  const UserBattleMap::Counts counts = room.BattleByUser().CountsIn(battleId);
  int players = counts.players;
  int spectators = counts.spectators;
  int unknown = counts.unknown;
  if (players + spectators == 0 && battleId == room.JoinedBattleId()) {
    unknown = 0;
    for (const BattleMember& member : wiring_.session->battleMembers) ++(member.spectator ? spectators : players);
  }
  if (players + spectators == 0) return false;
  BattleInfo* battle = ListedBattle(battleId);
  if (!battle) return false;
  if (unknown > 0) {
    // Users whose status was never heard here (the founder, the rooms the
    // user is not in) may be spectators, and the join notices seen may not
    // be all: the server's spectator count stands, and the players are the
    // rest of the users seen.
    const int total = players + spectators;
    spectators = std::max(battle->spectatorCount, spectators);
    players = std::max(players - unknown, total - spectators);
  }
  battle->playerCount = players;
  battle->spectatorCount = spectators;
  return true;
}

void BattleListing::SyncBattleRow(int battleId) {
  LobbyState& session = *wiring_.session;
  const size_t i = session.BattlePosition(battleId);
  if (i < session.battles.size()) return wiring_.model->AssignChanged(session.battles, i);
  wiring_.model->Assign(session.battles);
}

void BattleListing::HandleBattleClosed(const ProtocolLine& line) {
  LobbyState& session = *wiring_.session;
  BattleRoom& room = *wiring_.room;
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  const size_t position = session.RemoveBattle(battleId);
  // Nobody stays in a closed battle (the own room ends with its own lines).
  if (battleId >= 0 && battleId != room.JoinedBattleId()) room.UnmapBattle(battleId);
  if (position != LobbyState::kNotListed) wiring_.model->Removed(session.battles, position, battleId);
}

void BattleListing::HandleUpdateBattleInfo(const ProtocolLine& line) {
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  if (BattleInfo* listed = ListedBattle(battleId)) {
    // Moved, not copied: the joined battle carries its script tags.
    BattleInfo updated = std::move(*listed);
    int spectators = 0;
    if (ReadIntWord(line.args[1], spectators)) updated.spectatorCount = spectators;
    updated.locked = line.args[2] != "0";
    updated.mapHash = line.args[3];
    std::string map;
    for (size_t i = 4; i < line.args.size(); ++i) map += (i > 4 ? " " : "") + line.args[i];
    updated.mapName = std::move(map);
    *listed = wiring_.downloads->CheckBattle(std::move(updated));
  }
  // The server's spectator count also settles the players among those
  // whose status is not heard here; the row is then updated once.
  CountBattlePlayers(battleId);
  SyncBattleRow(battleId);
  // Another map may be one the user has, or lacks.
  if (battleId == wiring_.room->JoinedBattleId()) wiring_.room->ResendSyncIfChanged();
}
