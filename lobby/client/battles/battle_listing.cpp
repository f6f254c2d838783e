// The list of open battles: announcements (with the host re-opening the
// user's room under a new id), closes and updates, each checked against the
// local content.

#include "lobby/client/battles/battle_listing.h"

#include <algorithm>
#include <utility>

#include "lobby/client/content/local_content.h"
#include "lobby/client/room/battle_room.h"
#include "lobby/session/autohost_options.h"
#include "lobby/session/field_bounds.h"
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

void BattleListing::BoundPassed(size_t which, const std::string& why) {
  if (!std::exchange(boundsLogged_[which], true)) wiring_.services->Log(why);
}

bool BattleListing::Admit(BattleInfo& battle) {
  for (const std::string* text : {&battle.mapName, &battle.gameName, &battle.engineName, &battle.engineVersion}) {
    if (text->size() <= kMaxBattleTextBytes) continue;
    BoundPassed(0, "a battle names its map, game or engine by a text of more than " +
                       std::to_string(kMaxBattleTextBytes) + " bytes; such lines are not read");
    return false;
  }
  if (battle.title.size() > kMaxBattleTextBytes) battle.title = CutField(battle.title, kMaxBattleTextBytes);
  if (wiring_.session->battles.size() < kMaxBattles || wiring_.session->FindBattle(battle.id)) return true;
  BoundPassed(1, "the server lists more than " + std::to_string(kMaxBattles) + " battles; the others are not listed");
  return false;
}

BattleInfo* BattleListing::ListedBattle(int battleId) { return wiring_.session->FindBattle(battleId); }

const BattleInfo* BattleListing::SelectedBattle() const {
  // The list model's selected row follows the selected battle's id whenever
  // the list changes.
  return wiring_.model->SelectedIn(*wiring_.session);
}

const BattleInfo* BattleListing::CurrentBattle() const { return wiring_.room->CurrentBattle(); }

bool BattleListing::CurrentBattleRunning() const {
  const BattleInfo* battle = CurrentBattle();
  return battle && Running(*battle);
}

bool BattleListing::Running(const BattleInfo& battle) const {
  if (battle.founder.empty()) return false;
  const LobbyUser* founder = wiring_.session->FindUser(battle.founder);
  return founder && founder->inGame;
}

bool BattleListing::MayJoinSelected() const {
  const LobbyState& session = *wiring_.session;
  return session.connected && session.loggedIn && SelectedBattle();
}

bool BattleListing::IsOwnBattle(const BattleInfo& battle) const {
  const std::string own = wiring_.services->OwnName();
  return !own.empty() && battle.founder == own;
}

bool BattleListing::SelectBattle(int battleId) {
  wiring_.services->ShowPage(LobbyTab::Battles);
  return wiring_.model->SelectId(battleId);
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
  for (BattleInfo& battle : session.battles) battle = wiring_.content->CheckBattle(battle);
  wiring_.model->Assign(session.battles);
}

void BattleListing::ListBattle(BattleInfo battle) {
  LobbyState& session = *wiring_.session;
  BattleListModel& model = *wiring_.model;
  BattleRoom& room = *wiring_.room;
  battle = wiring_.content->CheckBattle(std::move(battle));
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
    if (replacedId == room.HeardRoomId() && replacedId >= 0) {
      rehost = true;
      oldFounder = listed.founder;
    }
    model.Removed(session.battles, session.RemoveBattle(replacedId), replacedId);
  }
  session.UpsertBattle(battle);

  for (const int removedId : removedIds) {
    if (removedId != battle.id) room.UnmapBattle(removedId);
  }

  if (rehost) room.FollowRehost(battle, oldFounder);
  SeatFounder(battle);
  // The new battle is the last one.
  model.AssignChanged(session.battles, session.battles.size() - 1);
}

void BattleListing::SeatFounder(const BattleInfo& battle) {
  // A server names the founder here and in the battle channel's member list
  // but sends no JOINEDBATTLE for it: it is in its room from the start.
  if (battle.founder.empty()) return;
  wiring_.room->MapUser(battle.founder, battle.id, UserBattleMap::Bound::None);
  wiring_.room->CountBattlePlayers(battle.id);
}

void BattleListing::SyncBattleRow(int battleId) { wiring_.model->FollowBattle(*wiring_.session, battleId); }

void BattleListing::HandleBattleClosed(const ProtocolLine& line) {
  LobbyState& session = *wiring_.session;
  BattleRoom& room = *wiring_.room;
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  // The room of that battle ends first, told by its title while it is listed.
  room.EndClosedRoom(battleId, session.FindBattle(battleId));
  const size_t position = session.RemoveBattle(battleId);
  // Nobody stays in a closed battle.
  if (battleId >= 0) room.UnmapBattle(battleId);
  if (position != LobbyState::kNotListed) wiring_.model->Removed(session.battles, position, battleId);
}

void BattleListing::HandleUpdateBattleInfo(const ProtocolLine& line) {
  std::string map;
  for (size_t i = 4; i < line.args.size() && map.size() <= kMaxBattleTextBytes; ++i)
    map += (i > 4 ? " " : "") + line.args[i];
  if (map.size() > kMaxBattleTextBytes) {
    return BoundPassed(0, "a battle names its map by a text of more than " + std::to_string(kMaxBattleTextBytes) +
                              " bytes; such lines are not read");
  }
  int battleId = -1;
  if (!ReadIntWord(line.args[0], battleId)) battleId = -1;
  if (BattleInfo* listed = ListedBattle(battleId)) {
    // Moved, not copied: the joined battle carries its script tags.
    BattleInfo updated = std::move(*listed);
    int spectators = 0;
    if (ReadIntWord(line.args[1], spectators)) updated.spectatorCount = spectators;
    updated.locked = line.args[2] != "0";
    updated.mapHash = line.args[3];
    updated.mapName = std::move(map);
    *listed = wiring_.content->CheckBattle(std::move(updated));
  }
  // The server's spectator count also settles the players among those
  // whose status is not heard here; the row is then updated once.
  wiring_.room->CountBattlePlayers(battleId);
  SyncBattleRow(battleId);
  // Another map may be one the user has, or lacks.
  if (battleId == wiring_.room->JoinedBattleId()) wiring_.room->ResendSyncIfChanged();
}
